// Reports of a client where no one can see a box: on a window station that is not visible, or
// in session 0 (reached here through the DLL's import of the session query, since Wine runs
// every process in session 1): no box, the log entry written at once and exactly as after OK,
// the event written too. The box is still shown on the visible window station, and wherever
// the window station's check itself fails. The check answers for the station the process has
// now: a process that moves to another station whose handle has the old one's value gets that
// station's answer, in both directions. The client runs as its own process
// (UnattendedClient.cpp), since the window station belongs to the whole process.
#include <windows.h>

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ClientProcess.h"
#include "LoadedServer.h"
#include "TestFiles.h"

namespace brisel3::test {
namespace {

std::string WithoutTimes(const std::string& log)
{
    static const std::regex time("Date: \\d\\d-\\d\\d-\\d\\d\\d\\d \\d\\d:\\d\\d:\\d\\d");
    return std::regex_replace(log, time, "Date: <time>");
}

TEST(Unattended, NoBoxWhereNoOneCanSeeItTheEntryAndEventAsAfterOk)
{
    const std::string report =
        "Error number: 53\r\nSource: NightlyJob.modFiles (NightlyJob)\r\nDescription: File not found\r\nCall stack:\r\n"
        "     modFiles ReadInput\r\n     modMain Main";
    const std::string separator = "---------------------------\r\n";
    const std::string entry = "\r\nDate: <time>\r\nProject: Unattended\r\n" + report + "\r\n";
    std::string printedEvent = "event=Project: Unattended\\r\\n" + report;
    printedEvent = std::regex_replace(printedEvent, std::regex("\r"), "\\r");
    printedEvent = std::regex_replace(printedEvent, std::regex("\n"), "\\n");

    struct Case {
        const wchar_t* scenario;
        const wchar_t* binding;
        std::vector<const char*> reports;  // "visible=V ... boxes=B" of each report, in order
        bool moves;                        // prints whether the handle value came again
    };
    const char* const invisibleNoBox = "visible=0 watcher=1 hr=0x00000000 boxes=0";
    const char* const invisibleBox = "visible=0 watcher=1 hr=0x00000000 boxes=1";
    const char* const visibleBox = "visible=1 watcher=1 hr=0x00000000 boxes=1";
    const char* const visibleNoBox = "visible=1 watcher=1 hr=0x00000000 boxes=0";
    const Case cases[] = {
        {L"new", L"early", {invisibleNoBox}, false},
        {L"new", L"late", {invisibleNoBox}, false},
        {L"default", L"early", {visibleBox}, false},
        {L"default", L"late", {visibleBox}, false},
        // An interactive service: WinSta0 is visible, but session 0 has no user.
        {L"session0", L"early", {visibleNoBox}, false},
        {L"session0", L"late", {visibleNoBox}, false},
        // A session that cannot be read leaves the decision to the window station.
        {L"session-fails", L"early", {visibleBox}, false},
        {L"session-fails-new", L"early", {invisibleNoBox}, false},
        // The window station's check fails: the box is shown, even on an invisible station.
        {L"flags-fail-new", L"early", {invisibleBox}, false},
        {L"station-fails-new", L"early", {invisibleBox}, false},
        // WinSta0, then an invisible station with WinSta0's handle value; and the reverse.
        {L"away", L"early", {visibleBox, invisibleNoBox}, true},
        {L"back", L"early", {invisibleNoBox, visibleBox}, true},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const wchar_t* part : {c.scenario, L" ", c.binding})
            for (; *part; ++part) name += static_cast<char>(*part);
        ::CreateDirectoryW(RealLogFolder().c_str(), nullptr);
        DeleteFileIfPresent(RealLogPath());
        const ClientRun run = RunClient(L"\"" + FolderFromEnvironment(L"BRISEL3_TEST_BIN") + L"unattended_client.exe\" " +
                                        c.scenario + L" " + c.binding);
        ASSERT_TRUE(run.finished) << name;
        EXPECT_EQ(run.exitCode, 0u) << name << "\n" << run.output;
        std::string expectedOutput;
        std::string expectedLog;
        for (std::size_t i = 0; i < c.reports.size(); ++i) {
            if (i == 1 && c.moves) expectedOutput += "same handle=1\r\n";
            expectedOutput += std::string("report: ") + c.reports[i] + "\r\n";
            expectedLog += separator + separator + entry;  // each report from a thread of its own
        }
        expectedOutput += "events=" + std::to_string(c.reports.size()) + "\r\n";
        for (std::size_t i = 0; i < c.reports.size(); ++i) expectedOutput += printedEvent + "\r\n";
        EXPECT_EQ(run.output, expectedOutput) << name;
        EXPECT_EQ(WithoutTimes(FileExists(RealLogPath()) ? ReadBytes(RealLogPath()) : std::string()), expectedLog) << name;
    }
    DeleteFileIfPresent(RealLogPath());
}

}  // namespace
}  // namespace brisel3::test
