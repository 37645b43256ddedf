// WriteLog end to end in the real per-user folder: separator lines per thread, entries, a trim
// between the two separator lines, and what failures leave behind.
#include "log/Lib_WriteLog.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "ClientThread.h"
#include "FakeShellFolder.h"
#include "LogTestSupport.h"
#include "TestFiles.h"

using namespace brisel3;
using namespace brisel3::test;

namespace {

const std::string kSeparator = kDashLine + kDashLine;

class WriteLogTest : public ::testing::Test {
protected:
    void SetUp() override { RemoveRealLogFolder(); }
    void TearDown() override { RemoveRealLogFolder(); }
    const std::wstring log = RealLogPath();
};

TEST_F(WriteLogTest, SeparatorBeforeFirstEntryOfEachThread)
{
    ClientThread first;
    first.Call([] { WriteLog(L"entry one\r\nsecond line"); });
    EXPECT_TRUE(IsDirectory(RealLogFolder()));
    EXPECT_EQ(ReadBytes(log), kSeparator + "entry one\r\nsecond line\r\n");

    first.Call([] { WriteLog(L"entry two"); });
    first.Call([] { WriteLog(L""); });
    const std::string afterFirst = kSeparator + "entry one\r\nsecond line\r\n" + "entry two\r\n" + "\r\n";
    EXPECT_EQ(ReadBytes(log), afterFirst);

    ClientThread second;
    second.Call([] { WriteLog(L"other thread"); });
    first.Call([] { WriteLog(L"first again"); });
    EXPECT_EQ(ReadBytes(log), afterFirst + kSeparator + "other thread\r\n" + "first again\r\n");
    EXPECT_TRUE(NoHandleLeft(log));
}

TEST_F(WriteLogTest, EachSeparatorLineMakesItsOwnSizeTest)
{
    // 63990 bytes: the first dash line makes the file 64019 bytes, so the second one trims.
    ::CreateDirectoryW(RealLogFolder().c_str(), nullptr);
    const std::string old = FillerLines(63990);
    WriteBytes(log, old);
    ClientThread thread;
    thread.Call([] { WriteLog(L"entry"); });
    const std::string beforeTrim = old + kDashLine;
    EXPECT_EQ(ReadBytes(log), beforeTrim.substr(beforeTrim.size() - 32001) + kDashLine + "entry\r\n");
}

TEST_F(WriteLogTest, FailedSeparatorIsWrittenAgainByTheNextCall)
{
    ::CreateDirectoryW(RealLogFolder().c_str(), nullptr);
    WriteBytes(log, "old\r\n");
    ::SetFileAttributesW(log.c_str(), FILE_ATTRIBUTE_READONLY);
    ClientThread thread;
    ExpectRaised(RaisedBy([&] { thread.Call([] { WriteLog(L"lost"); }); }), 75, L"Path/File access error");
    ::SetFileAttributesW(log.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadBytes(log), "old\r\n");
    thread.Call([] { WriteLog(L"written"); });
    EXPECT_EQ(ReadBytes(log), "old\r\n" + kSeparator + "written\r\n");
}

TEST_F(WriteLogTest, LookupFailureNeverSendsTheLogToTheCurrentDirectory)
{
    TempFolder current;
    wchar_t previous[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(::SetCurrentDirectoryW(current.Path().c_str()));
    {
        FakeShellFolder shell;
        shell.Redirect(nullptr, "NoSuchFunction");
        ClientThread thread;
        ExpectRaised(RaisedBy([&] { thread.Call([] { WriteLog(L"lost"); }); }), 53, L"File not found");
        shell.Redirect(L"shfolder.dll", nullptr);  // the real one again
        thread.Call([] { WriteLog(L"written"); });
    }
    ::SetCurrentDirectoryW(previous);
    EXPECT_FALSE(FileExists(current.Path() + L"ekro.log"));
    EXPECT_EQ(ReadBytes(log), kSeparator + "written\r\n");
}

TEST_F(WriteLogTest, FolderThatCouldNotBeCreatedFailsEveryWriteOfThatThread)
{
    TempFolder base;
    FakeShellFolder shell;
    shell.Answer(S_OK, AnsiFolder(base.Path()) + "\\missing" + '\0');
    ClientThread thread;
    ExpectRaised(RaisedBy([&] { thread.Call([] { WriteLog(L"lost"); }); }), 76, L"Path not found");
    ExpectRaised(RaisedBy([&] { thread.Call([] { WriteLog(L"lost"); }); }), 76, L"Path not found");
    EXPECT_EQ(shell.Calls(), 1);
    EXPECT_FALSE(FileExists(base.Path() + L"missing"));
}

}  // namespace
