#include "errorhandler/ReportText.h"

#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "ReportTextCases.h"

namespace brisel3::errorhandler {
namespace {

// Every case of the shared table, composed directly.
TEST(ReportText, ComposesEachCase)
{
    for (const test::ReportTextCase& c : test::ReportTextCases()) {
        CallStack stack;
        for (const auto& [module, procedure] : c.entries) stack.Append(module, procedure);
        EXPECT_EQ(ComposeReportText({c.number, c.source, c.exeName, c.description}, stack), c.expected) << c.name;
    }
}

TEST(ReportText, LargestStackListsEveryEntry)
{
    CallStack stack;
    for (std::size_t i = 0; i < kMaxReportedStackEntries; ++i) stack.Append(L"Module" + std::to_wstring(i), L"Procedure");
    const std::wstring text = ComposeReportText({9, L"s", L"e", L"d"}, stack);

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

// The event's string: the project line, then the report; cut to what the event log takes.
TEST(EventText, ProjectLineThenReportCutToTheEventLogsLimit)
{
    const std::wstring marker = kEventTextCutMarker;
    const std::wstring fits(kMaxEventTextLength - 11, L'r');  // with "Project: " and CR LF exactly at the limit
    struct Case {
        const char* name;
        std::wstring project, report, expected;
    };
    const Case cases[] = {
        {"short", L"Payroll", L"Error number: 53\r\nCall stack:", L"Project: Payroll\r\nError number: 53\r\nCall stack:"},
        {"no project", L"", L"r", L"Project: \r\nr"},
        {"exactly the limit", L"", fits, L"Project: \r\n" + fits},
        {"one over", L"", fits + L"x", L"Project: \r\n" + fits.substr(0, fits.size() - marker.size()) + marker},
        {"cut before a surrogate pair", L"", std::wstring(kMaxEventTextLength - 11 - marker.size() - 1, L'r') + L"\xD83D\xDE00" + std::wstring(100, L't'),
         L"Project: \r\n" + std::wstring(kMaxEventTextLength - 11 - marker.size() - 1, L'r') + marker},
        {"a project longer than the limit", std::wstring(kMaxEventTextLength, L'p'), L"r",
         L"Project: " + std::wstring(kMaxEventTextLength - 9 - marker.size(), L'p') + marker},
    };
    for (const Case& c : cases) {
        const std::wstring text = ComposeEventText(c.project, c.report);
        EXPECT_EQ(text, c.expected) << c.name;
        EXPECT_LE(text.size(), kMaxEventTextLength) << c.name;
    }
}

// The event log's limit as a number: 31 839 characters are kept whole, one more is cut to
// exactly 31 839, ending in the marker.
TEST(EventText, CutAtThirtyOneThousandEightHundredThirtyNineCharacters)
{
    const std::wstring marker = L"\r\n(shortened: the whole report is in the log file)";
    struct Case {
        std::size_t whole;  // the text's length uncut, "Project: " and CR LF included
        std::wstring expected;
    };
    const Case cases[] = {
        {31838, L"Project: \r\n" + std::wstring(31838 - 11, L'r')},
        {31839, L"Project: \r\n" + std::wstring(31839 - 11, L'r')},
        {31840, L"Project: \r\n" + std::wstring(31839 - 11 - marker.size(), L'r') + marker},
        {64000, L"Project: \r\n" + std::wstring(31839 - 11 - marker.size(), L'r') + marker},
    };
    for (const Case& c : cases) {
        const std::wstring text = ComposeEventText(L"", std::wstring(c.whole - 11, L'r'));
        EXPECT_EQ(text.size(), c.expected.size()) << c.whole;
        EXPECT_EQ(text, c.expected) << c.whole;
    }
}

}  // namespace
}  // namespace brisel3::errorhandler
