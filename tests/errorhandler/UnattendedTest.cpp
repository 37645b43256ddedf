// Reports of a client whose window station is not visible: no box, the log entry written at
// once and exactly as after OK, the event written too; the same client on the visible window
// station still gets its box. The client runs as its own process (UnattendedClient.cpp), since
// the window station belongs to the whole process.
#include <windows.h>

#include <regex>
#include <string>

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

TEST(Unattended, NoBoxWhereTheWindowStationIsNotVisibleTheEntryAndEventAsAfterOk)
{
    const std::string report =
        "Error number: 53\r\nSource: NightlyJob.modFiles (NightlyJob)\r\nDescription: File not found\r\nCall stack:\r\n"
        "     modFiles ReadInput\r\n     modMain Main";
    const std::string separator = "---------------------------\r\n";
    const std::string expectedLog = separator + separator + "\r\nDate: <time>\r\nProject: Unattended\r\n" + report + "\r\n";
    std::string printedEvent = "event=Project: Unattended\\r\\n" + report;
    printedEvent = std::regex_replace(printedEvent, std::regex("\r"), "\\r");
    printedEvent = std::regex_replace(printedEvent, std::regex("\n"), "\\n");

    struct Case {
        const wchar_t* station;
        const wchar_t* binding;
        const char* visible;
        const char* boxes;
    };
    const Case cases[] = {
        {L"new", L"early", "visible=0", "boxes=0"},
        {L"new", L"late", "visible=0", "boxes=0"},
        {L"default", L"early", "visible=1", "boxes=1"},
        {L"default", L"late", "visible=1", "boxes=1"},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(c.visible) + (std::wstring(c.binding) == L"late" ? " late" : " early");
        ::CreateDirectoryW(RealLogFolder().c_str(), nullptr);
        DeleteFileIfPresent(RealLogPath());
        const ClientRun run = RunClient(L"\"" + FolderFromEnvironment(L"BRISEL3_TEST_BIN") + L"unattended_client.exe\" " +
                                        c.station + L" " + c.binding);
        ASSERT_TRUE(run.finished) << name;
        EXPECT_EQ(run.exitCode, 0u) << name << "\n" << run.output;
        const std::string expectedOutput = std::string(c.visible) + "\r\nwatcher on the desktop=1\r\nhr=0x00000000\r\n" + c.boxes +
                                           "\r\nevents=1\r\n" + printedEvent + "\r\n";
        EXPECT_EQ(run.output, expectedOutput) << name;
        EXPECT_EQ(WithoutTimes(FileExists(RealLogPath()) ? ReadBytes(RealLogPath()) : std::string()), expectedLog) << name;
    }
    DeleteFileIfPresent(RealLogPath());
}

}  // namespace
}  // namespace brisel3::test
