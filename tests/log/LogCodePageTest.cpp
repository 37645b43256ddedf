// The log and the folder lookup in the process's ANSI code page. The same program runs with
// LC_ALL set to C.UTF-8 (1252), ru_RU.UTF-8 (1251) and ja_JP.UTF-8 (932, double-byte).
#include "log/Lib_WriteLog.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ClientThread.h"
#include "FakeShellFolder.h"
#include "LogTestSupport.h"
#include "TestFiles.h"
#include "log/Lib_SHGetFolderPath.h"

namespace brisel3::test {

using namespace brisel3::log;

namespace {

// One text in both forms: UTF-16 as the caller passes it, and the bytes expected in that code
// page.
struct CodePageCase {
    UINT codePage;
    const wchar_t* text;
    std::string bytes;
};

const CodePageCase& ExpectedCase()
{
    // The first literal is split after \xdf because a hex escape takes in every hex digit that
    // follows, and the e of "er" is one.
    static const CodePageCase cases[] = {
        {1252, L"Fehler gr\u00f6\u00dfer \u00e9", "Fehler gr\xf6\xdf" "er \xe9"},
        {1251, L"\u041e\u0448\u0438\u0431\u043a\u0430", "\xce\xf8\xe8\xe1\xea\xe0"},
        {932, L"\u30a8\u30e9\u30fc\u65e5\u672c", "\x83\x47\x83\x89\x81\x5b\x93\xfa\x96\x7b"},
    };
    const char* locale = std::getenv("LC_ALL");
    const std::string name = locale ? locale : "";
    // Only the start of the name counts, so ja_JP.UTF-8 gives 932; an unset or other locale gives
    // 1252.
    const UINT wanted = name.rfind("ru_RU", 0) == 0 ? 1251 : name.rfind("ja_JP", 0) == 0 ? 932 : 1252;
    for (const CodePageCase& c : cases)
        if (c.codePage == wanted) return c;
    return cases[0];
}

class CodePage : public ::testing::Test {
protected:
    // The expected contents start with the separator lines of a new log, so no earlier log may be
    // left over.
    void SetUp() override { RemoveRealLogFolder(); }
    void TearDown() override { RemoveRealLogFolder(); }
    const CodePageCase& expected = ExpectedCase();
    const std::wstring log = RealLogPath();
};

TEST_F(CodePage, ProcessRunsInTheLocalesCodePage) { EXPECT_EQ(::GetACP(), expected.codePage); }

TEST_F(CodePage, EntryIsWrittenInTheAnsiCodePage)
{
    ClientThread thread;
    // The inner CR LF must come through unchanged, with one more added after the entry.
    const std::wstring text = std::wstring(expected.text) + L"\r\n" + expected.text;
    thread.Call([&] { WriteLog(text); });
    EXPECT_EQ(ReadBytes(log), kSeparatorLines + expected.bytes + "\r\n" + expected.bytes + "\r\n");
}

TEST_F(CodePage, TrimCuttingADoubleByteCharacterKeepsTheBytes)
{
    // Offset 32000, where the cut falls, is the trail byte of a code page 932 character.
    ::CreateDirectoryW(RealLogFolder().c_str(), nullptr);
    // The filler takes offsets 0 to 31998, so \x83 lands on 31999 and its trail byte \x47 on
    // 32000. With the 6 bytes of the middle line, 31996 more make 64001.
    const std::string old = FillerLines(31999) + "\x83\x47\x83\x89\r\n" + FillerLines(64001 - 31999 - 6);
    ASSERT_EQ(old.size(), 64001u);
    WriteBytes(log, old);
    ClientThread thread;
    thread.Call([&] { WriteLog(expected.text); });
    // The 32001 bytes kept begin with the lone trail byte, which shows that the trim works on
    // bytes and converts nothing.
    EXPECT_EQ(ReadBytes(log), old.substr(32000) + kSeparatorLines + expected.bytes + "\r\n");
}

TEST_F(CodePage, FolderFromTheShellIsConvertedFromTheAnsiCodePage)
{
    TempFolder base;
    FakeShellFolder shell;
    // The NUL is appended as a char, since a "\0" literal would add nothing to the string.
    shell.Answer(S_OK, AnsiFolder(base.Path()) + "\\" + expected.bytes + '\0');
    EXPECT_EQ(Lib_SHGetFolderPath(28), base.Path() + expected.text);
}

}  // namespace

}  // namespace brisel3::test
