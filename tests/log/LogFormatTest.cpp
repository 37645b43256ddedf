// The log's format: its fixed texts and sizes, trim threshold, tail offset, retained content,
// and the names beside the log.
#include "log/LogFormat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace brisel3::log {

// A file is trimmed past 64000 bytes, rewritten in place (when it cannot be replaced) only past
// 256000, and a trim keeps its last 32001 bytes.
TEST(LogFormat, SizeThresholdsAndTheRetainedTail)
{
    struct Case {
        std::int64_t length;
        bool trims;
        bool inPlace;
    };
    const Case cases[] = {
        {0, false, false},         {64000, false, false},   {64001, true, false},
        {256000, true, false},     {256001, true, true},    {5'000'000'000, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NeedsTrim(c.length), c.trims) << c.length;
        EXPECT_EQ(MayRewriteInPlace(c.length), c.inPlace) << c.length;
    }
    // A 64001-byte file is read from 0-based offset 32000.
    EXPECT_EQ(TailOffset(64001), 32000);
    EXPECT_EQ(TailOffset(100000), 67999);
    EXPECT_EQ(kSeparatorLine.size(), 27u);
    EXPECT_EQ(kSeparatorLine.find_first_not_of(L'-'), std::wstring_view::npos);
}

// The other tests of the log build their paths and waits from these, so they are pinned here.
TEST(LogFormat, FixedTextsAndNames)
{
    EXPECT_EQ(kFolderSuffix, L"\\Ekro 6\\");
    EXPECT_EQ(kLogFileName, L"ekro.log");
    EXPECT_EQ(kLineEnd, "\r\n");
    EXPECT_EQ(LockFilePath(L"C:\\d\\ekro.log"), L"C:\\d\\ekro.log.lock");
    EXPECT_EQ(TrimTemporaryPath(L"C:\\d\\ekro.log", 0x0123456789abcdefull), L"C:\\d\\ekro.log.0123456789abcdef.tmp");
    EXPECT_EQ(TrimJournalPath(L"C:\\d\\ekro.log", 0xfull), L"C:\\d\\ekro.log.000000000000000f.journal");
    EXPECT_EQ(kLogLockWaitMilliseconds, 5000u);
    EXPECT_EQ(FolderOf(L"C:\\d\\ekro.log"), L"C:\\d\\");
    EXPECT_EQ(FolderOf(L"\\\\srv\\share/ekro.log"), L"\\\\srv\\share/");
    EXPECT_EQ(FolderOf(L"ekro.log"), L"");
}

TEST(LogFormat, RetainedTailKeepsEveryByteAndEndsLastLine)
{
    struct Case {
        const char* name;
        std::string tail;
        std::string retained;
    };
    const Case cases[] = {
        {"whole lines", "abc\r\ndef\r\n", "abc\r\ndef\r\n"},
        {"cut inside a line", "c line\r\nnext\r\n", "c line\r\nnext\r\n"},
        {"cut between CR and LF", "\nrest\r\n", "\nrest\r\n"},
        {"last line without line end", "abc\r\ndef", "abc\r\ndef\r\n"},
        {"lone CR and LF stay inside lines", "a\rb\nc\r\n", "a\rb\nc\r\n"},
        {"lone CR at the very end", "abc\r", "abc\r\r\n"},
        {"empty lines", "\r\n\r\nx\r\n\r\n", "\r\n\r\nx\r\n\r\n"},
        {"trail byte of a two-byte character", "\x47\x83\x89\r\n", "\x47\x83\x89\r\n"},
        {"NUL bytes", std::string("a\0b\r\n", 5), std::string("a\0b\r\n", 5)},
        {"single line end", "\r\n", "\r\n"},
        {"single LF", "\n", "\n\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(RetainedTail(c.tail), c.retained) << c.name;
}

TEST(LogFormat, LogLineAddsCrLf)
{
    EXPECT_EQ(LogLine(""), "\r\n");
    EXPECT_EQ(LogLine("a\r\nb"), "a\r\nb\r\n");
}

TEST(LogFormat, LeftSideFilesAreRecognisedByTheirExactForms)
{
    struct Case {
        const wchar_t* name;
        bool left;
    };
    const Case cases[] = {
        {L"ekro.log.tmp", true},
        {L"ekro.log.journal", true},
        {L"EKRO.LOG.JOURNAL", true},
        {L"ekro.log.0123456789abcdef.tmp", true},
        {L"ekro.log.0123456789ABCDEF.journal", true},
        {L"ekro.log.lock", false},
        {L"ekro.log", false},
        {L"ekro.log.", false},
        {L"ekro.log.bak", false},
        {L"ekro.log.old.journal", false},
        {L"ekro.log.0123456789abcde.tmp", false},     // 15 digits
        {L"ekro.log.0123456789abcdef0.tmp", false},   // 17 digits
        {L"ekro.log.0123456789abcdeg.journal", false},
        {L"ekro.log.0123456789abcdef.journal.txt", false},
        {L"ekro.logx.tmp", false},
        {L"other.log.tmp", false},
        {L"ekro.log..tmp", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsLeftSideFileName(L"ekro.log", c.name), c.left) << c.name;
}

// The previous release named its mutex after the case-folded full path of the log: FNV-1a 64
// over the UTF-16 code units, low byte first, in lowercase hex; its word after the mutex.
TEST(LogFormat, PreviousReleasesLockNames)
{
    EXPECT_EQ(LegacyLockName(L""), L"Brisel3.LogLock.cbf29ce484222325");
    EXPECT_EQ(LegacyLockName(L"A"), L"Brisel3.LogLock.0908a207b5a15704");
    EXPECT_EQ(LegacyLockName(L"\u00C9"), L"Brisel3.LogLock.0ad6d207b72a04cc");
    EXPECT_EQ(LegacyLockName(L"C:\\USERS\\ANNA\\APPDATA\\LOCAL\\EKRO 6\\EKRO.LOG"),
              L"Brisel3.LogLock.1eab7ef41762c1ee");
    EXPECT_EQ(kLegacyLockStateSuffix, L".State");
    EXPECT_EQ(kLegacyWordConfirmed, 1u);
}

// The lock protocol's numbers, which every later version must read the same way.
TEST(LogFormat, LockProtocolNumbers)
{
    EXPECT_EQ(kLockByteOffset, 0x40000000u);
    EXPECT_EQ(kStateBlockBytes, 64u);
    EXPECT_EQ(kStateMagic, 0x534C3342u);
    const std::uint32_t offsets[] = {kStateMagicOffset,      kStateStatusOffset,     kStateTrimIdLowOffset,
                                     kStateTrimIdHighOffset, kStateTrimPhaseOffset,  kStateWaiterTickOffset,
                                     kStateLayoutOffset,     kStateLayoutCheckOffset};
    for (std::uint32_t i = 0; i < std::size(offsets); ++i) EXPECT_EQ(offsets[i], 4 * i);
    EXPECT_EQ(kStatusIdle, 1u);
    EXPECT_EQ(kStatusBusy, 2u);
    EXPECT_EQ(kStateLayout, 1u);
}

TEST(LogFormat, StrayLockNamesAreRecognisedByTheirExactForm)
{
    struct Case {
        const wchar_t* name;
        bool stray;
    };
    const Case cases[] = {
        {L"ekro.log.lock.stray-123456", true}, {L"EKRO.LOG.LOCK.STRAY-1", true}, {L"ekro.log.lock.stray-", false},
        {L"ekro.log.lock.stray-12a", false},   {L"ekro.log.lock", false},         {L"ekro.log.stray-1", false},
        {L"other.log.lock.stray-1", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsStrayLockName(L"ekro.log", c.name), c.stray) << c.name;
}

// A lock file is used only when it is a plain file on a disk with one name and no reparse
// point; everything else at its name is set aside, never written into or read.
TEST(LogFormat, OnlyAPlainFileWithOneLinkIsALockFile)
{
    struct Case {
        const char* name;
        LockFileFacts facts;
        bool usable;
    };
    const Case cases[] = {
        {"plain file", {0x80, 1, 1}, true},
        {"archive, hidden, read-only bits", {0x20 | 0x02 | 0x01, 1, 1}, true},
        {"hard link", {0x20, 2, 1}, false},
        {"many hard links", {0x20, 7, 1}, false},
        {"no link (deleted)", {0x20, 0, 1}, false},
        {"symbolic link to a file", {0x20 | 0x400, 1, 1}, false},
        {"junction or directory link", {0x10 | 0x400, 1, 1}, false},
        {"directory", {0x10, 1, 1}, false},
        {"device attribute", {0x40, 1, 1}, false},
        {"character device", {0x80, 1, 2}, false},
        {"pipe", {0x80, 1, 3}, false},
        {"unknown kind", {0x80, 1, 0}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsUsableLockFile(c.facts), c.usable) << c.name;
}

}  // namespace brisel3::log
