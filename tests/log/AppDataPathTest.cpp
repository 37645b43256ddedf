// The per-user data folder: lookup through the shell, per-thread cache, creation, and what a
// failing lookup or creation does to the calling thread.
#include "log/Lib_GetAppDataPath.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "ClientThread.h"
#include "FakeShellFolder.h"
#include "LogTestSupport.h"
#include "TestFiles.h"
#include "log/Lib_MakeDirectory.h"
#include "log/Lib_SHGetFolderPath.h"

namespace brisel3::test {

using namespace brisel3::log;

namespace {

TEST(AppDataPath, RealFolderIsCreatedOncePerThread)
{
    RemoveRealLogFolder();
    const std::wstring expected = RealLogFolder();
    ASSERT_FALSE(IsDirectory(expected));

    ClientThread first;
    EXPECT_EQ(first.Call(Lib_GetAppDataPath), expected);
    EXPECT_TRUE(IsDirectory(expected));
    // No lookup and no creation on the same thread, even with the folder gone.
    ASSERT_TRUE(::RemoveDirectoryW(expected.c_str()));
    EXPECT_EQ(first.Call(Lib_GetAppDataPath), expected);
    EXPECT_FALSE(IsDirectory(expected));

    // Another thread works it out again; then an existing folder is accepted.
    ClientThread second;
    EXPECT_EQ(second.Call(Lib_GetAppDataPath), expected);
    EXPECT_TRUE(IsDirectory(expected));
    ClientThread third;
    EXPECT_EQ(third.Call(Lib_GetAppDataPath), expected);

    EXPECT_EQ(GetLocalAppDataFolder() + std::wstring(log::kFolderSuffix), expected);
}

class FakeShell : public ::testing::Test {
protected:
    FakeShellFolder shell;
    TempFolder base;
};

TEST_F(FakeShell, FirstCallAsksForLocalAppDataWithSpaceFilledBuffer)
{
    // Bytes behind the NUL are converted with the rest of the buffer but cut off.
    shell.Answer(S_OK, AnsiFolder(base.Path()) + std::string("\0after the NUL", 14));
    const std::wstring expected = base.Path() + L"Ekro 6\\";

    ClientThread thread;
    EXPECT_EQ(thread.Call(Lib_GetAppDataPath), expected);
    EXPECT_TRUE(IsDirectory(expected));
    FakeShFolderCall call{};
    ASSERT_EQ(shell.Calls(&call), 1);
    EXPECT_EQ(call.folder, 0x801C);
    EXPECT_EQ(call.owner, nullptr);
    EXPECT_EQ(call.token, nullptr);
    EXPECT_EQ(call.flags, 0u);
    EXPECT_EQ(std::string(call.bufferBefore, 261), std::string(260, ' ') + '\0');

    EXPECT_EQ(thread.Call(Lib_GetAppDataPath), expected);
    EXPECT_EQ(shell.Calls(), 1);
    ClientThread other;
    EXPECT_EQ(other.Call(Lib_GetAppDataPath), expected);
    EXPECT_EQ(shell.Calls(), 2);
}

TEST_F(FakeShell, FailedLookupGivesFolderAtDriveRoot)
{
    shell.Answer(E_FAIL, AnsiFolder(base.Path()) + '\0');
    EXPECT_EQ(Lib_SHGetFolderPath(28), L"");

    // The current drive is the temp folder's, so that "\Ekro 6\" lands in the Wine prefix.
    const CurrentDirectoryChange onTempDrive(base.Path());
    ASSERT_TRUE(onTempDrive.Changed());
    const std::wstring atRoot = base.Path().substr(0, 2) + L"\\Ekro 6\\";
    const bool existedBefore = IsDirectory(atRoot);
    ClientThread thread;
    EXPECT_EQ(thread.Call(Lib_GetAppDataPath), L"\\Ekro 6\\");
    EXPECT_TRUE(IsDirectory(atRoot));
    if (!existedBefore) ::RemoveDirectoryW(atRoot.c_str());
}

TEST_F(FakeShell, LookupThatRaisesIsTriedAgainOnTheSameThread)
{
    shell.Answer(S_OK, AnsiFolder(base.Path()) + '\0');
    ClientThread thread;
    shell.Redirect(nullptr, "NoSuchFunction");
    ExpectRaised(RaisedBy([&] { thread.Call(Lib_GetAppDataPath); }), 53, L"File not found");
    const std::wstring missing = ProgramFolder() + L"no_such_shfolder.dll";
    shell.Redirect(missing.c_str(), nullptr);
    ExpectRaised(RaisedBy([&] { thread.Call(Lib_GetAppDataPath); }), 53, L"File not found");
    EXPECT_EQ(shell.Calls(), 0);

    shell.Redirect(nullptr, nullptr);
    EXPECT_EQ(thread.Call(Lib_GetAppDataPath), base.Path() + L"Ekro 6\\");
    EXPECT_EQ(shell.Calls(), 1);
    EXPECT_TRUE(IsDirectory(base.Path() + L"Ekro 6\\"));
}

TEST_F(FakeShell, FailedCreationRaisesOnceAndStaysCached)
{
    // The folder cannot be made (its parent is missing, or the file system refuses the name): the
    // caller gets that error once, and the path stays cached.
    struct Case {
        std::string folder;
        std::wstring expected;
        long number;
        const wchar_t* description;
    };
    const Case cases[] = {
        {"\\missing\\deeper", L"missing\\deeper\\Ekro 6\\", 76, L"Path not found"},
        {"\\bad<name>", L"bad<name>\\Ekro 6\\", 52, L"Bad file name or number"},
    };
    int calls = 0;
    for (const Case& c : cases) {
        shell.Answer(S_OK, AnsiFolder(base.Path()) + c.folder + '\0');
        const std::wstring expected = base.Path() + c.expected;
        ClientThread thread;
        ExpectRaised(RaisedBy([&] { thread.Call(Lib_GetAppDataPath); }), c.number, c.description);
        EXPECT_EQ(thread.Call(Lib_GetAppDataPath), expected);
        EXPECT_EQ(shell.Calls(), ++calls);
        EXPECT_FALSE(IsDirectory(expected));
    }
}

TEST(MakeDirectory, CreatesOneLevelAndAcceptsAnExistingOne)
{
    TempFolder base;
    const std::wstring made = base.Path() + L"made\\";
    Lib_MakeDirectory(made);
    EXPECT_TRUE(IsDirectory(made));
    Lib_MakeDirectory(made);  // exists: accepted
    // A file of that name is reported like an existing directory, and accepted too.
    WriteBytes(base.Path() + L"file", "x");
    Lib_MakeDirectory(base.Path() + L"file\\");
    EXPECT_FALSE(IsDirectory(base.Path() + L"file"));
    ExpectRaised(RaisedBy([&] { Lib_MakeDirectory(base.Path() + L"no\\parent\\"); }), 76, L"Path not found");
}

TEST(MakeDirectory, OtherFailuresReachTheCallerWithTheirNumber)
{
    TempFolder base;
    WriteBytes(base.Path() + L"file", "x");
    struct Case {
        std::wstring path;
        long number;
        const wchar_t* description;
    };
    const Case cases[] = {
        {base.Path() + L"bad<name>\\", 52, L"Bad file name or number"},
        {base.Path() + L"wild*card\\", 52, L"Bad file name or number"},
        {base.Path() + L"file\\sub\\", 76, L"Path not found"},  // a file where a parent folder should be
    };
    for (const Case& c : cases) {
        ExpectRaised(RaisedBy([&] { Lib_MakeDirectory(c.path); }), c.number, c.description);
        EXPECT_FALSE(IsDirectory(c.path));
    }
}

}  // namespace

}  // namespace brisel3::test
