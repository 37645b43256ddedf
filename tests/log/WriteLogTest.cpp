// WriteLog end to end in the real per-user folder: separator lines per thread, entries, a trim
// between the two separator lines, and what failures leave behind.
#include "log/Lib_WriteLog.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ClientThread.h"
#include "FakeShellFolder.h"
#include "LogTestSupport.h"
#include "TestFiles.h"

namespace brisel3::test {

using namespace brisel3::log;

namespace {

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
    EXPECT_EQ(ReadBytes(log), kSeparatorLines + "entry one\r\nsecond line\r\n");

    first.Call([] { WriteLog(L"entry two"); });
    first.Call([] { WriteLog(L""); });
    const std::string afterFirst = kSeparatorLines + "entry one\r\nsecond line\r\n" + "entry two\r\n" + "\r\n";
    EXPECT_EQ(ReadBytes(log), afterFirst);

    ClientThread second;
    second.Call([] { WriteLog(L"other thread"); });
    first.Call([] { WriteLog(L"first again"); });
    EXPECT_EQ(ReadBytes(log), afterFirst + kSeparatorLines + "other thread\r\n" + "first again\r\n");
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
    EXPECT_EQ(ReadBytes(log), "old\r\n" + kSeparatorLines + "written\r\n");
}

TEST_F(WriteLogTest, LookupFailureNeverSendsTheLogToTheCurrentDirectory)
{
    TempFolder current;
    {
        const CurrentDirectoryChange inCurrent(current.Path());
        ASSERT_TRUE(inCurrent.Changed());
        FakeShellFolder shell;
        shell.Redirect(nullptr, "NoSuchFunction");
        ClientThread thread;
        ExpectRaised(RaisedBy([&] { thread.Call([] { WriteLog(L"lost"); }); }), 53, L"File not found");
        shell.Redirect(L"shfolder.dll", nullptr);  // the real one again
        thread.Call([] { WriteLog(L"written"); });
    }
    EXPECT_FALSE(FileExists(current.Path() + std::wstring(log::kLogFileName)));
    EXPECT_EQ(ReadBytes(log), kSeparatorLines + "written\r\n");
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

TEST_F(WriteLogTest, FolderRemovedAfterThisThreadMadeItIsMadeAgain)
{
    // Also what a link at the folder's name that led nowhere leaves once it is removed.
    ClientThread thread;
    thread.Call([] { WriteLog(L"first"); });
    RemoveRealLogFolder();
    ASSERT_FALSE(IsDirectory(RealLogFolder()));
    thread.Call([] { WriteLog(L"again"); });
    EXPECT_EQ(ReadBytes(log), "again\r\n");
}

// The bytes of the file after one write, worked out on their own: the size test, the cut to the
// last 32001 bytes, a CR LF for a cut-off last line, then the text and CR LF. A reader that
// keeps the log from being replaced puts the cut off until the file is over 256000 bytes.
std::string AfterWrite(std::string file, const std::string& text, bool replaceRefused = false)
{
    if (file.size() > (replaceRefused ? 256000u : 64000u)) {
        file.erase(0, file.size() - 32001);
        if (!file.ends_with("\r\n")) file += "\r\n";
    }
    return file + text + "\r\n";
}

TEST_F(WriteLogTest, WatchedLogTakesEveryReportThroughSeveralTrims)
{
    const std::string dashes(27, '-');
    for (const wchar_t* how : {L"viewer", L"viewer-delete"}) {
        RemoveRealLogFolder();
        ClientThread thread;
        thread.Call([] { WriteLog(L"before the viewer"); });
        std::string expected = AfterWrite(AfterWrite(AfterWrite("", dashes), dashes), "before the viewer");
        ASSERT_EQ(ReadBytes(log), expected);

        HelperProcess viewer({L"hold-open", log, kReadyEvent, how});
        ASSERT_TRUE(viewer.WaitReady());
        // Either viewer keeps the log from being replaced here: the platform refuses to
        // replace a file that another program holds open, with delete sharing or without.
        int trims = 0;
        const auto expectWrite = [&](const std::string& text) {
            trims += expected.size() > 256000u;
            expected = AfterWrite(expected, text, true);
        };
        for (int report = 0; report < 700; ++report) {
            const std::string text = "report " + std::to_string(report) + "\r\n" +
                                     std::string(900 + report % 7 * 50, static_cast<char>('a' + report % 26));
            // Now and then a new client thread, with its own separator lines.
            std::optional<ClientThread> other;
            if (report % 50 == 49) {
                other.emplace();
                expectWrite(dashes);
                expectWrite(dashes);
            }
            (other ? *other : thread).Call([&] { WriteLog(std::wstring(text.begin(), text.end())); });
            expectWrite(text);
        }
        EXPECT_EQ(ReadBytes(log), expected) << how;
        EXPECT_GE(trims, 3) << how;
        EXPECT_EQ(SideFiles(log), Names{}) << how;
    }
}

}  // namespace

}  // namespace brisel3::test
