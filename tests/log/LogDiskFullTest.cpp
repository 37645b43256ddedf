// Writes to a log on a disk that fills up: a write that fails partway leaves no part of its
// entry behind, and a trim that cannot write its temporary file leaves the log and no
// temporary file. Runs on the small file system of run_on_small_disk.sh.
#include "log/LogFile.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "LogTestSupport.h"
#include "TestFiles.h"
#include "log/LogFileLock.h"

namespace brisel3::test {

using brisel3::log::AppendToLogFile;

namespace {

std::wstring SmallDiskFolder()
{
    wchar_t folder[MAX_PATH] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"BRISEL3_SMALL_DISK", folder, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(folder, length) : std::wstring();
}

class FullDisk : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(folder.empty()) << "BRISEL3_SMALL_DISK is not set"; }
    void TearDown() override
    {
        log::ReleaseLogFileLocks();
        for (const std::wstring& name : SideFiles(path)) DeleteFileIfPresent(folder + name);
        for (const std::wstring& file : {path, log::LockFilePath(path), ballast}) DeleteFileIfPresent(file);
    }

    // Fills the disk with a ballast file until about the given number of bytes is free.
    void LeaveFree(std::uint64_t bytes)
    {
        ULARGE_INTEGER available{};
        ASSERT_TRUE(::GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr));
        ASSERT_GT(available.QuadPart, bytes);
        WriteBytes(ballast, std::string(static_cast<std::size_t>(available.QuadPart - bytes), 'B'));
    }

    const std::wstring folder = SmallDiskFolder();
    const std::wstring path = folder + std::wstring(log::kLogFileName);
    const std::wstring ballast = folder + L"ballast";
};

TEST_F(FullDisk, AppendThatFailsPartwayIsCutOffAgain)
{
    const std::string old = FillerLines(1000);
    WriteBytes(path, old);
    LeaveFree(16384);
    const std::string entry = FillerLines(60000, 'x');
    ExpectRaised(RaisedBy([&] { AppendToLogFile(path, entry); }), 61, L"Disk full");
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_TRUE(NoHandleLeft(path));
    DeleteFileIfPresent(ballast);
    AppendToLogFile(path, "works");
    EXPECT_EQ(ReadBytes(path), old + "works\r\n");
}

TEST_F(FullDisk, TrimThatCannotWriteItsTemporaryFileLeavesTheLogAndNoTemporaryFile)
{
    const std::string old = FillerLines(64001);
    WriteBytes(path, old);
    LeaveFree(8192);
    ExpectRaised(RaisedBy([&] { AppendToLogFile(path, "lost"); }), 61, L"Disk full");
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(SideFiles(path), (Names{L"ballast"}));
    EXPECT_TRUE(NoHandleLeft(path));
    DeleteFileIfPresent(ballast);
    AppendToLogFile(path, "works");
    EXPECT_EQ(ReadBytes(path), old.substr(32000) + "works\r\n");
}

TEST_F(FullDisk, InPlaceTrimThatRunsOutOfRoomLeavesTheOldLog)
{
    // A viewer holds the log past the size where it is rewritten in place, and the entry is
    // so long that the new content is longer than the old file. The room left takes the
    // journal but not the part of the new content beyond the old end.
    const std::string old = FillerLines(300000);
    const std::string entry(280000, 'L');
    WriteBytes(path, old);
    HelperProcess viewer({L"hold-open", path, kReadyEvent, L"viewer"});
    ASSERT_TRUE(viewer.WaitReady());
    const std::uint64_t journalBytes = 56 + 32001 + entry.size() + 2;
    LeaveFree((journalBytes + 4095) / 4096 * 4096 + 4096);
    ExpectRaised(RaisedBy([&] { AppendToLogFile(path, entry); }), 61, L"Disk full");
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(SideFiles(path), (Names{L"ballast"}));
    DeleteFileIfPresent(ballast);
    AppendToLogFile(path, "works");
    EXPECT_EQ(ReadBytes(path), old.substr(300000 - 32001) + "works\r\n");
    // The failed entry never comes back.
    AppendToLogFile(path, "again");
    EXPECT_EQ(ReadBytes(path), old.substr(300000 - 32001) + "works\r\n" + "again\r\n");
}

TEST_F(FullDisk, InPlaceTrimWhoseJournalFindsNoRoomLeavesTheOldLog)
{
    const std::string old = FillerLines(300000);
    WriteBytes(path, old);
    HelperProcess viewer({L"hold-open", path, kReadyEvent, L"viewer"});
    ASSERT_TRUE(viewer.WaitReady());
    LeaveFree(8192);
    ExpectRaised(RaisedBy([&] { AppendToLogFile(path, "lost"); }), 61, L"Disk full");
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(SideFiles(path), (Names{L"ballast"}));
    DeleteFileIfPresent(ballast);
    AppendToLogFile(path, "works");
    EXPECT_EQ(ReadBytes(path), old.substr(300000 - 32001) + "works\r\n");
}

}  // namespace

}  // namespace brisel3::test
