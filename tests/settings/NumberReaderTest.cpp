#include "settings/NumberReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace brisel3::settings {

using limits = std::numeric_limits<double>;
using namespace std::string_view_literals;

TEST(ReadLeadingNumber, Cases)
{
    struct Case {
        std::wstring_view text;
        double value;
    };
    const Case cases[] = {
        {L"1.5", 1.5},
        {L"  -2 ", -2},
        {L"+7", 7},
        {L"00012", 12},
        // Blanks, tabs and line feeds are skipped wherever they stand; nothing else is.
        {L"1 2 3", 123},
        {L"\t1\n.\n5", 1.5},
        {L"- 7", -7},
        {L"1\r5", 1},
        {L"1\x00A0" L"5", 1},
        // The number ends at the first character that cannot continue it.
        {L"12abc", 12},
        {L"1.2.3", 1.2},
        {L"1.234.5", 1.234},
        {L"1,5", 1},
        {L".5", 0.5},
        {L"5.", 5},
        {L"-.5", -0.5},
        {L"2.5E-3x", 0.0025},
        // Exponents: E or e, optional sign, at least one digit.
        {L"1e3", 1000},
        {L"1E3", 1000},
        {L"1e+3", 1000},
        {L"1e-3", 0.001},
        {L"1 e 3", 1000},
        {L"1e", 1},
        {L"1e+", 1},
        {L"1ex", 1},
        {L"1d3", 1},
        // No number at the start.
        {L"", 0},
        {L"   ", 0},
        {L".", 0},
        {L"-", 0},
        {L"abc", 0},
        {L"x12", 0},
        {L"e5", 0},
        {L"True", 0},
        {L"\u0661", 0},
        {L"\0" L"5"sv, 0},
        // Hexadecimal and octal integers.
        {L"&HFF", 255},
        {L"&hff", 255},
        {L"&H1G", 1},
        {L"& H 1 0", 16},
        {L"&HFFFFFFFFFF", 1099511627775.0},
        {L"&H", 0},
        {L"&O17", 15},
        {L"&o777", 511},
        {L"&O8", 0},
        {L"&17", 0},
        {L"-&H10", 0},
        // Beyond the range of a double: saturated, or zero.
        {L"1e400", limits::max()},
        {L"-1e400", limits::lowest()},
        {L"1e99999999999999999999", limits::max()},
        {L"1.79769313486232E+308", limits::max()},
        {L"1.7976931348623157E+308", limits::max()},
        {L"4.94065645841247E-324", limits::denorm_min()},
        {L"1e-400", 0},
        {L"0e999999999999", 0},
        {L"0.0001e-99999999999", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadLeadingNumber(c.text), c.value) << "\"" << std::wstring(c.text) << "\"";
}

// Integers past 2^53 are rounded once, to the nearest double, ties to even. Each of these
// comes out one unit in the last place off when the digits are summed in doubles one by one.
TEST(ReadLeadingNumber, HexAndOctalIntegersRoundOnce)
{
    struct Case {
        std::wstring text;
        double value;
    };
    const std::wstring zeros50(50, L'0');
    const Case cases[] = {
        // Below 2^53 every integer is exact.
        {L"&H1FFFFFFFFFFFFF", 9007199254740991.0},
        {L"&O377777777777777777", 9007199254740991.0},
        {L"&H20000000000001", 0x1p+53},  // 2^53 + 1: a tie, to even
        {L"&H20000000000003", 0x1.0000000000002p+53},
        // 2^57 + 17 and 2^57 + 23: above the halfway point to 2^57 + 32.
        {L"&H200000000000011", 0x1.0000000000001p+57},
        {L"&O10000000000000000027", 0x1.0000000000001p+57},
        {L"&H699FC1F7CD5BB2E", 0x1.a67f07df356edp+58},
        {L"&H728B93E8319002D3", 0x1.ca2e4fa0c6401p+62},
        {L"&H2E7CDC5AE4F63DD39", 0x1.73e6e2d727b1fp+65},
        {L"&H87C06E007865946898E5", 0x1.0f80dc00f0cb3p+79},
        {L"&O4234335141715364052", 0x1.138dd30f35e83p+56},
        {L"&O72151222254142320532", 0x1.d1a524ac31343p+59},
        {L"&O736543015234445271162", 0x1.deb183539255dp+62},
        // Longer than 64 bits: a tie, and one bit far below it that decides the rounding.
        {L"&H20000000000001" + zeros50 + L"0", 0x1p+257},
        {L"&H20000000000001" + zeros50 + L"1", 0x1.0000000000001p+257},
        {L"&O1000000000000000002" + zeros50 + L"0", 0x1p+207},
        {L"&O1000000000000000002" + zeros50 + L"1", 0x1.0000000000001p+207},
        // Leading zeros count for nothing; the digits end at the first that does not belong.
        {L"&H" + std::wstring(300, L'0') + L"200000000000011", 0x1.0000000000001p+57},
        {L"&H200000000000011G1", 0x1.0000000000001p+57},
        {L"&O100000000000000000278", 0x1.0000000000001p+57},
        // The largest double, and the first value that would round past it.
        {L"&HFFFFFFFFFFFFF8" + std::wstring(242, L'0'), limits::max()},
        {L"&HFFFFFFFFFFFFFBFF" + std::wstring(240, L'0'), limits::max()},
        {L"&HFFFFFFFFFFFFFC" + std::wstring(242, L'0'), limits::max()},
        {L"&H1" + std::wstring(256, L'0'), limits::max()},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadLeadingNumber(c.text), c.value) << "\"" << c.text << "\"";
}

// Past 64 bits, an exact tie at the rounding bit whose later dropped digits are not all zero
// lies above the halfway point: it rounds up, even where the kept bits are even. The set bit
// stands first, in the middle or among the trailing zeros, and as each bit of an octal or
// hexadecimal digit, so that no one digit (the first dropped, the last) decides alone.
TEST(ReadLeadingNumber, TieWithASetBitFarBelowRoundsUp)
{
    struct Case {
        std::wstring text;
        double value;
    };
    // 2^53 + 1 and 2^54 + 2 with the digits that fill the leading 62 or 64 bits: the bit below
    // the 53 kept ones is 1, every leading bit below it 0, and the kept bits are even.
    const std::wstring hexTie = L"&H20000000000001" L"00";
    const std::wstring octalTie = L"&O1000000000000000002" L"000";
    auto zeros = [](std::size_t n) { return std::wstring(n, L'0'); };
    const Case cases[] = {
        {hexTie + L"8" + zeros(48), 0x1.0000000000001p+257},
        {hexTie + L"1" + zeros(48), 0x1.0000000000001p+257},
        {hexTie + L"2" + zeros(48), 0x1.0000000000001p+257},
        {hexTie + zeros(24) + L"4" + zeros(24), 0x1.0000000000001p+257},
        {hexTie + zeros(47) + L"1" + L"0", 0x1.0000000000001p+257},
        {octalTie + L"4" + zeros(47), 0x1.0000000000001p+207},
        {octalTie + L"1" + zeros(47), 0x1.0000000000001p+207},
        {octalTie + zeros(24) + L"2" + zeros(23), 0x1.0000000000001p+207},
        {octalTie + zeros(46) + L"1" + L"0", 0x1.0000000000001p+207},
        // The same ties with nothing set below them go to even, down.
        {hexTie + zeros(49), 0x1p+257},
        {octalTie + zeros(48), 0x1p+207},
        // A digit that ends the number is no dropped digit.
        {hexTie + zeros(49) + L"G1", 0x1p+257},
        {octalTie + zeros(48) + L"81", 0x1p+207},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadLeadingNumber(c.text), c.value) << "\"" << c.text << "\"";
}

TEST(ReadLeadingNumber, KeepsTheSignOfZeroAndOfTinyValues)
{
    EXPECT_TRUE(std::signbit(ReadLeadingNumber(L"-0")));
    EXPECT_TRUE(std::signbit(ReadLeadingNumber(L"-1e-400")));
    EXPECT_FALSE(std::signbit(ReadLeadingNumber(L"1e-400")));
    EXPECT_FALSE(std::signbit(ReadLeadingNumber(L"-")));
}

TEST(ReadLeadingNumber, LongMantissas)
{
    EXPECT_EQ(ReadLeadingNumber(std::wstring(5000, L'0') + L"1.5"), 1.5);
    EXPECT_EQ(ReadLeadingNumber(L"0." + std::wstring(5000, L'0') + L"1e5001"), 1.0);
    EXPECT_EQ(ReadLeadingNumber(L"1" + std::wstring(400, L'0')), limits::max());
    EXPECT_EQ(ReadLeadingNumber(L"&H" + std::wstring(400, L'F')), limits::max());
}

}  // namespace brisel3::settings
