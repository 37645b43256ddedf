#include "errorhandler/ReportText.h"

#include <chrono>
#include <climits>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace brisel3 {
namespace {

CallStack StackOf(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> entries)
{
    CallStack stack;
    for (const auto& [module, procedure] : entries) stack.Append(module, procedure);
    return stack;
}

TEST(ReportText, ListsEntriesInPushOrderAfterTheErrorLines)
{
    const CallStack stack = StackOf({{L"modA", L"Inner"}, {L"modB", L"Middle"}, {L"modC", L"Outer"}});
    EXPECT_EQ(ComposeReportText({53, L"Proj.modA", L"client", L"File not found"}, stack),
              L"Error number: 53\r\n"
              L"Source: Proj.modA (client)\r\n"
              L"Description: File not found\r\n"
              L"Call stack:\r\n"
              L"     modA Inner\r\n"
              L"     modB Middle\r\n"
              L"     modC Outer");
}

TEST(ReportText, EdgeCases)
{
    struct Case {
        const char* name;
        ReportedError error;
        CallStack stack;
        std::wstring expected;
    };
    const Case cases[] = {
        {"empty stack ends with the heading", {5, L"s", L"e", L"d"}, {},
         L"Error number: 5\r\nSource: s (e)\r\nDescription: d\r\nCall stack:"},
        {"negative number keeps its sign", {-2147221503, L"s", L"e", L"d"}, {},
         L"Error number: -2147221503\r\nSource: s (e)\r\nDescription: d\r\nCall stack:"},
        {"smallest number", {LONG_MIN, L"", L"", L""}, {},
         L"Error number: " + std::to_wstring(LONG_MIN) + L"\r\nSource:  ()\r\nDescription: \r\nCall stack:"},
        {"no error held", {0, L"", L"", L""}, {}, L"Error number: 0\r\nSource:  ()\r\nDescription: \r\nCall stack:"},
        {"empty module and procedure still give a line", {1, L"s", L"e", L"d"}, StackOf({{L"", L""}}),
         L"Error number: 1\r\nSource: s (e)\r\nDescription: d\r\nCall stack:\r\n      "},
        {"texts are not trimmed or changed", {7, L" a\r\nb ", L"x y", L"\x00e9\x4e2d"}, StackOf({{L" m ", L"p\tq"}}),
         L"Error number: 7\r\nSource:  a\r\nb  (x y)\r\nDescription: \x00e9\x4e2d\r\nCall stack:\r\n      m  p\tq"},
    };
    for (const Case& c : cases) EXPECT_EQ(ComposeReportText(c.error, c.stack), c.expected) << c.name;
}

TEST(ReportText, LargestStackIsComposedInLinearTime)
{
    CallStack stack;
    for (std::size_t i = 0; i < kMaxReportedStackEntries; ++i) stack.Append(L"Module" + std::to_wstring(i), L"Procedure");
    const auto start = std::chrono::steady_clock::now();
    const std::wstring text = ComposeReportText({9, L"s", L"e", L"d"}, stack);
    const auto elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_LT(elapsed, std::chrono::milliseconds(500));
    EXPECT_TRUE(text.ends_with(L"\r\n     Module32766 Procedure"));
    std::size_t lines = 0;
    for (std::size_t at = text.find(L"\r\n     "); at != std::wstring::npos; at = text.find(L"\r\n     ", at + 1)) ++lines;
    EXPECT_EQ(lines, kMaxReportedStackEntries);
}

TEST(LogEntry, HeaderThenReport)
{
    struct Case {
        LocalDateTime when;
        std::wstring project;
        std::wstring expected;
    };
    const Case cases[] = {
        {{2026, 12, 22, 14, 5, 9}, L"Payroll", L"\r\nDate: 12-22-2026 14:05:09\r\nProject: Payroll\r\nREPORT"},
        {{2027, 1, 2, 0, 0, 0}, L"", L"\r\nDate: 01-02-2027 00:00:00\r\nProject: \r\nREPORT"},
        {{999, 9, 30, 23, 59, 59}, L"P", L"\r\nDate: 09-30-0999 23:59:59\r\nProject: P\r\nREPORT"},
    };
    for (const Case& c : cases) EXPECT_EQ(ComposeLogEntry(c.when, c.project, L"REPORT"), c.expected);
}

TEST(LogEntry, YearHasAtLeastFourDigitsAndKeepsEveryDigit)
{
    struct Case {
        int year;
        std::wstring_view text;
    };
    const Case cases[] = {
        {0, L"0000"},
        {7, L"0007"},
        {999, L"0999"},
        {2026, L"2026"},
        {9999, L"9999"},
        {10000, L"10000"},
        {65535, L"65535"},  // the largest year a SYSTEMTIME holds
        {-1, L"-0001"},
        {-12345, L"-12345"},
        {std::numeric_limits<int>::max(), L"2147483647"},
        {std::numeric_limits<int>::min(), L"-2147483648"},
    };
    for (const Case& c : cases) {
        const std::wstring expected = L"\r\nDate: 03-04-" + std::wstring(c.text) + L" 05:06:07\r\nProject: P\r\nR";
        EXPECT_EQ(ComposeLogEntry({c.year, 3, 4, 5, 6, 7}, L"P", L"R"), expected) << c.year;
    }
}

}  // namespace
}  // namespace brisel3
