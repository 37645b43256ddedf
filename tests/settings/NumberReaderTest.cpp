#include "settings/NumberReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using brisel3::ReadLeadingNumber;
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
