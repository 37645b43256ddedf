// A shfolder.dll planted in a client program's folder is never loaded by the library: a report
// from that client finds the per-user folder through the system's own shfolder.dll and writes
// its entry there. The client and the planted library share a folder of their own.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "ClientProcess.h"
#include "CommandLine.h"
#include "ExpectedLog.h"
#include "LoadedServer.h"
#include "TestFiles.h"

namespace brisel3::test {
namespace {

class PlantedLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FileExists(mFolder + L"shfolder.dll"));
        ASSERT_TRUE(FileExists(mFolder + L"planted_client.exe"));
        CleanUp();
    }
    void TearDown() override { CleanUp(); }

    void CleanUp()
    {
        DeleteFileIfPresent(mMarker);
        DeleteFileIfPresent(mPlantedLog);
        ::RemoveDirectoryW((mFolder + L"Ekro 6").c_str());
        DeleteFileIfPresent(RealLogPath());
    }

    // The client started as a user would, from another current folder.
    std::string RunPlantedClient(const std::wstring& arguments)
    {
        const ClientRun run = RunClient(QuoteArgument(mFolder + L"planted_client.exe") + arguments, mElsewhere.Path());
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0u);
        return run.output;
    }

    const std::wstring mFolder = FolderFromEnvironment(L"BRISEL3_PLANTED_BIN");
    const std::wstring mMarker = mFolder + L"planted-shfolder-was-loaded";
    const std::wstring mPlantedLog = mFolder + L"Ekro 6\\ekro.log";
    TempFolder mElsewhere;
};

// The control: a load by the bare name in that client does find the planted library.
TEST_F(PlantedLibrary, BareNameInTheClientFindsThePlantedLibrary)
{
    EXPECT_EQ(RunPlantedClient(L" bare-name"),
              "bare name loaded: yes\nplanted library loaded: yes\nplanted client done\n");
    EXPECT_TRUE(FileExists(mMarker));
}

TEST_F(PlantedLibrary, ReportNeverLoadsItAndWritesTheRealLog)
{
    const std::wstring report = L"Error number: 53\r\nSource: Planted.modFiles (planted_client)\r\n"
                                L"Description: File not found\r\nCall stack:\r\n     modFiles OpenRates";
    EXPECT_EQ(RunPlantedClient(L""),
              "report: 0x00000000\n"
              "box: Error number: 53\\r\\nSource: Planted.modFiles (planted_client)\\r\\n"
              "Description: File not found\\r\\nCall stack:\\r\\n     modFiles OpenRates\n"
              "planted library loaded: no\n"
              "planted client done\n");
    EXPECT_FALSE(FileExists(mMarker));
    EXPECT_FALSE(FileExists(mPlantedLog));

    // One entry of a fresh process, in the per-user folder.
    ASSERT_TRUE(FileExists(RealLogPath()));
    const std::string log = ReadBytes(RealLogPath());
    EXPECT_EQ(MaskStamps(log), SeparatorLines() + EntryBytes(L"Planted", report)) << log;
    EXPECT_EQ(EntryTimes(log).size(), 1u) << log;
}

}  // namespace
}  // namespace brisel3::test
