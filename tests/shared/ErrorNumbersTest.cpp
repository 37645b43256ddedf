/*
 * Checks the conversion between error numbers and HRESULT codes in both directions, and the texts
 * that belong to the numbers. Two tables pin each direction at the edges of its range, and a round
 * trip then joins them, so that a change to one direction that the other does not follow shows up.
 * The last table compares descriptions, including the empty ones.
 */
#include "shared/ErrorNumbers.h"

#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace brisel3 {
namespace {

// Literals from 0x80000000 up are unsigned, and braces refuse to narrow them to int32_t, so the
// cast is explicit; it keeps the bits, and 0x80040201 becomes -2147220991.
constexpr std::int32_t Code(std::uint32_t bits) { return static_cast<std::int32_t>(bits); }

// Numbers 1..65535 leave as 0x800A0000 + N; 0, 65536 and beyond, and every negative number
// (vbObjectError + 513 among them) leave as the number itself.
TEST(ErrorNumbers, NumberToHresultAtTheBorders)
{
    struct Case {
        std::int32_t number;
        std::int32_t code;
    };
    // 53 is 0x35 and so gives 0x800A0035, while 65536 no longer fits in the low 16 bits and passes
    // through.
    const Case cases[] = {
        {0, 0},
        {1, Code(0x800A0001)},
        {53, Code(0x800A0035)},
        {440, Code(0x800A01B8)},
        {65535, Code(0x800AFFFF)},
        {65536, 0x00010000},
        {65537, 0x00010001},
        {-1, Code(0xFFFFFFFF)},
        {Code(0x80040201), Code(0x80040201)},
        {Code(0x800A0035), Code(0x800A0035)},
        {std::numeric_limits<std::int32_t>::max(), 0x7FFFFFFF},
        {std::numeric_limits<std::int32_t>::min(), Code(0x80000000)},
    };
    for (const Case& c : cases) EXPECT_EQ(ErrorNumberToHresult(c.number), c.code) << c.number;
}

// A client reads N back from 0x800A0000 + N, and any other code as the number itself.
TEST(ErrorNumbers, HresultToNumberAtTheBorders)
{
    struct Case {
        std::int32_t code;
        std::int32_t number;
    };
    // All 16 low bits count: 0x800A10AA gives 0x10AA, which is 4266. The codes just outside the
    // range, 0x8009FFFF and 0x800B0000, stay whole.
    const Case cases[] = {
        {0, 0},
        {Code(0x800A0000), 0},
        {Code(0x800A0001), 1},
        {Code(0x800A00AA), 170},
        {Code(0x800A10AA), 4266},
        {Code(0x800AFFFF), 65535},
        {Code(0x8009FFFF), Code(0x8009FFFF)},
        {Code(0x800B0000), Code(0x800B0000)},
        {0x000A0035, 0x000A0035},  // FACILITY_CONTROL without the severity bit
        {Code(0xC00A0035), Code(0xC00A0035)},
        {0x00010000, 65536},
        {Code(0xFFFFFFFF), -1},
        {Code(0x80040201), -2147220991},
        {Code(0x80000000), std::numeric_limits<std::int32_t>::min()},
    };
    for (const Case& c : cases) EXPECT_EQ(HresultToErrorNumber(c.code), c.number) << std::hex << c.code;
}

TEST(ErrorNumbers, EveryNumberReadsBackAsItselfExceptTheFacilityControlCodes)
{
    // These values sit on both sides of each border; none of the negative ones lies in 0x800A0000
    // to 0x800AFFFF, where the round trip loses the upper bits.
    for (const std::int32_t n : {0, 1, 2, 65534, 65535, 65536, -1, -65535, Code(0x80040201), Code(0x8009FFFF),
                                 Code(0x800B0000), std::numeric_limits<std::int32_t>::max(),
                                 std::numeric_limits<std::int32_t>::min()})
        EXPECT_EQ(HresultToErrorNumber(ErrorNumberToHresult(n)), n) << n;
    // ASSERT ends the test at the first mismatch, where EXPECT could print up to 65535 failures.
    for (std::int32_t n = 1; n <= 65535; ++n) ASSERT_EQ(HresultToErrorNumber(ErrorNumberToHresult(n)), n) << n;
    // A negative number that is itself such a code comes back as its low 16 bits.
    EXPECT_EQ(HresultToErrorNumber(ErrorNumberToHresult(Code(0x800A0035))), 53);
}

TEST(ErrorNumbers, TextsOfThePlatformNumbers)
{
    struct Case {
        long number;
        std::wstring_view text;
    };
    // 439 lies between two numbers that have texts, so a lookup that picks the nearest entry would
    // fail here.
    const Case cases[] = {
        {5, L"Invalid procedure call or argument"},
        {6, L"Overflow"},
        {7, L"Out of memory"},
        {9, L"Subscript out of range"},
        {13, L"Type mismatch"},
        {52, L"Bad file name or number"},
        {53, L"File not found"},
        {57, L"Device I/O error"},
        {61, L"Disk full"},
        {67, L"Too many files"},
        {70, L"Permission denied"},
        {75, L"Path/File access error"},
        {76, L"Path not found"},
        {91, L"Object variable or With block variable not set"},
        {438, L"Object doesn't support this property or method"},
        {440, L"Automation error"},
        // Numbers the library never raises have no text.
        {0, L""},
        {1, L""},
        {439, L""},
        {65535, L""},
        {-1, L""},
    };
    for (const Case& c : cases) EXPECT_EQ(ErrorDescription(c.number), c.text) << c.number;
}

}  // namespace
}  // namespace brisel3
