// The event's seven strings: the whole text first, then the fields in their documented order,
// all together within what one string of the event log may hold.
#include "errorhandler/EventStrings.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace brisel3::errorhandler {
namespace {

std::vector<std::wstring> Strings(const EventStrings& strings)
{
    std::vector<std::wstring> out;
    for (const wchar_t* string : strings.Pointers()) out.emplace_back(string);
    return out;
}

CallStack StackOf(const std::vector<std::pair<std::wstring, std::wstring>>& entries)
{
    CallStack stack;
    for (const auto& [module, procedure] : entries) stack.Append(module, procedure);
    return stack;
}

TEST(EventStrings, TextThenProjectNumberSourceDescriptionExeAndStackWithinOneStringsRoom)
{
    const CallStack stack = StackOf({{L"modFiles", L"OpenInput"}, {L"frmMain", L"Form_Load"}});
    const std::wstring report = L"Error number: 53\r\nSource: Payroll.modFiles (Payroll)\r\nDescription: File not found"
                                L"\r\nCall stack:\r\n     modFiles OpenInput\r\n     frmMain Form_Load";
    const ReportedError error{53, L"Payroll.modFiles", L"Payroll", L"File not found"};
    const std::wstring marker = kEventTextCutMarker;
    // A report text that leaves the fields `room` characters: "Project: P" and CR LF take 12.
    auto leaving = [](std::size_t room) { return std::wstring(31839 - 12 - room, L'r'); };

    struct Case {
        const char* name;
        std::wstring project;
        ReportedError error;
        std::wstring report;
        std::vector<std::wstring> expected;
    };
    const Case cases[] = {
        {"every field whole", L"Lohn \x00FC\x4E2D", error, report,
         {L"Project: Lohn \x00FC\x4E2D\r\n" + report, L"Lohn \x00FC\x4E2D", L"53", L"Payroll.modFiles", L"File not found",
          L"Payroll", L"modFiles OpenInput\r\nfrmMain Form_Load"}},
        {"empty texts are empty strings", L"", {-2147221503, L"", L"", L""}, L"r",
         {L"Project: \r\nr", L"", L"-2147221503", L"", L"", L"", L"modFiles OpenInput\r\nfrmMain Form_Load"}},
        {"a text cut to the limit leaves no room", L"P", error, std::wstring(40000, L'r'),
         {L"Project: P\r\n" + std::wstring(31839 - 12 - marker.size(), L'r') + marker, L"", L"", L"", L"", L"", L""}},
        // Given out in the order number, project, executable, source, description, stack.
        {"room for the number, project, executable and part of the source", L"P", error, leaving(2 + 1 + 7 + 4),
         {L"Project: P\r\n" + leaving(14), L"P", L"53", L"Payr", L"", L"Payroll", L""}},
        {"the stack keeps whole entries only", L"P", error, leaving(2 + 1 + 7 + 16 + 14 + 18 + 5),
         {L"Project: P\r\n" + leaving(63), L"P", L"53", L"Payroll.modFiles", L"File not found", L"Payroll", L"modFiles OpenInput"}},
        {"the whole stack exactly", L"P", error, leaving(2 + 1 + 7 + 16 + 14 + 18 + 2 + 17),
         {L"Project: P\r\n" + leaving(77), L"P", L"53", L"Payroll.modFiles", L"File not found", L"Payroll",
          L"modFiles OpenInput\r\nfrmMain Form_Load"}},
        {"never half a surrogate pair", L"P", {53, L"S\xD83D\xDE00s", L"Payroll", L"d"}, leaving(2 + 1 + 7 + 2),
         {L"Project: P\r\n" + leaving(12), L"P", L"53", L"S", L"d", L"Payroll", L""}},
    };
    for (const Case& c : cases) {
        const EventStrings strings = ComposeEventStrings(c.project, c.error, stack, c.report);
        const std::vector<std::wstring> got = Strings(strings);
        EXPECT_EQ(got, c.expected) << c.name;
        std::size_t total = 0;
        for (const std::wstring& string : got) total += string.size();
        EXPECT_LE(total, 31839u) << c.name;
    }
}

// A stack far longer than an event holds: the copy keeps the innermost entries whose lines fit
// 31 839 characters, and nothing of a stack that changes later.
TEST(EventStrings, StackEntriesCopiedUpToWhatAnEventHolds)
{
    CallStack stack;
    for (int i = 0; i < 32767; ++i) stack.Append(L"Module" + std::to_wstring(10000 + i), L"Procedure");  // 21 per line, 23 after the first
    const CallStack copy = EventStackEntries(stack);
    const std::size_t fitting = 1u + (31839u - 21u) / 23u;
    ASSERT_EQ(copy.Count(), fitting);
    EXPECT_EQ(copy.At(1).Module, L"Module10000");
    EXPECT_EQ(copy.At(fitting).Module, L"Module" + std::to_wstring(10000 + fitting - 1));

    CallStack small = StackOf({{L"m", L"p"}});
    const CallStack smallCopy = EventStackEntries(small);
    small.Append(L"later", L"entry");
    ASSERT_EQ(smallCopy.Count(), 1u);
    EXPECT_EQ(smallCopy.At(1).Module, L"m");
    EXPECT_EQ(smallCopy.At(1).Procedure, L"p");
}

}  // namespace
}  // namespace brisel3::errorhandler
