// Writes to a log file at a given path: exact bytes of appends and trims, the file errors a
// caller gets, and that a failing write leaves the old log as it was.
#include "log/LogFile.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "LogTestSupport.h"
#include "TestFiles.h"
#include "log/LogFileLock.h"
#include "log/LogFormat.h"
#include "log/TrimJournal.h"
#include "shared/AutomationError.h"
#include "shared/ErrorNumbers.h"
#include "shared/UniqueHandle.h"

namespace brisel3::test {

using brisel3::log::AppendToLogFile;

namespace {

class LogFile : public ::testing::Test {
protected:
    // The lock file stays open for the process; the folder goes after it is closed.
    void TearDown() override { log::ReleaseLogFileLocks(); }

    // A new process's first write: this process forgets what it knew of the log.
    static void AsAFreshProcess() { log::ReleaseLogFileLocks(); }

    TempFolder folder;
    const std::wstring path = folder.Path() + std::wstring(log::kLogFileName);
    const std::wstring lockFile = log::LockFilePath(path);
    // The fixed names of the side files of earlier versions.
    const std::wstring legacyTemporary = path + L".tmp";
    const std::wstring legacyJournal = path + L".journal";
};

TEST_F(LogFile, FirstWriteCreatesFileAndLaterWritesAppend)
{
    AppendToLogFile(path, "first\r\nsecond line");
    EXPECT_EQ(ReadBytes(path), "first\r\nsecond line\r\n");
    AppendToLogFile(path, "");
    AppendToLogFile(path, "x");
    EXPECT_EQ(ReadBytes(path), "first\r\nsecond line\r\n\r\nx\r\n");
    EXPECT_TRUE(NoHandleLeft(path));
}

TEST_F(LogFile, WritesKeepNoHandleOpenBeyondTheLockOfTheFile)
{
    // The first write opens the file's lock for the rest of the process; later writes, trims
    // and in-place trims under a reader open nothing that stays.
    const auto nextFreeHandle = [] {
        const UniqueHandle probe(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        return reinterpret_cast<std::uintptr_t>(probe.get());
    };
    AppendToLogFile(path, "first");
    {
        // A process's first child keeps a handle of the platform's open for good.
        HelperProcess first({L"hold-open", path, kReadyEvent, L"viewer"});
        ASSERT_TRUE(first.WaitReady());
    }
    const std::uintptr_t before = nextFreeHandle();
    for (int i = 0; i < 20; ++i) AppendToLogFile(path, "entry");
    WriteBytes(path, FillerLines(64001));
    AppendToLogFile(path, "trimmed");
    WriteBytes(path, FillerLines(64001));
    {
        HelperProcess viewer({L"hold-open", path, kReadyEvent, L"viewer"});
        ASSERT_TRUE(viewer.WaitReady());
        AppendToLogFile(path, "put off by the viewer");
    }
    WriteBytes(path, FillerLines(256001));
    {
        HelperProcess viewer({L"hold-open", path, kReadyEvent, L"viewer"});
        ASSERT_TRUE(viewer.WaitReady());
        AppendToLogFile(path, "trimmed in place");
    }
    EXPECT_EQ(nextFreeHandle(), before);
}

TEST_F(LogFile, TrimKeepsLastBytesThenAppendsTheEntry)
{
    struct Case {
        const char* name;
        std::string old;
        std::string expected;
    };
    // 32000 bytes of whole lines, so that a 64001-byte file is cut on a line start.
    const std::string head = FillerLines(32000, 'h');
    const std::string tail = FillerLines(32001, 't');
    const std::string big = FillerLines(100000, 'b');
    const std::string exact = FillerLines(64000, 'e');
    const Case cases[] = {
        {"64000 bytes: not trimmed", exact, exact + "new\r\n"},
        {"64001 bytes, cut on a line start", head + tail, tail + "new\r\n"},
        {"64001 bytes, cut inside a line", FillerLines(31990, 'h') + tail.substr(0, 30) + FillerLines(31981, 's'),
         tail.substr(10, 20) + FillerLines(31981, 's') + "new\r\n"},
        {"cut between CR and LF", head.substr(0, 31999) + "\r" + "\n" + tail.substr(1),
         std::string("\n").append(tail, 1) + "new\r\n"},
        {"last line without CR LF", head + tail.substr(0, 31992) + "no end at",
         tail.substr(0, 31992) + "no end at" + "\r\n" + "new\r\n"},
        {"lone CR and LF inside the tail", head + std::string(32001 - 9, 'x') + "a\rb\nc\r\n\r\n",
         std::string(32001 - 9, 'x') + "a\rb\nc\r\n\r\n" + "new\r\n"},
        {"100000 bytes", big, big.substr(100000 - 32001) + "new\r\n"},
    };
    for (const Case& c : cases) {
        WriteBytes(path, c.old);
        AppendToLogFile(path, "new");
        EXPECT_EQ(ReadBytes(path), c.expected) << c.name;
        EXPECT_EQ(SideFiles(path), Names{}) << c.name;
    }
}

TEST_F(LogFile, EntryLongerThanThresholdIsWrittenWholeAndTrimmedNextTime)
{
    std::string entry(70000, 'L');
    for (std::size_t i = 100; i < entry.size(); i += 100) entry.replace(i - 2, 2, "\r\n");
    WriteBytes(path, "before\r\n");
    AppendToLogFile(path, entry);
    const std::string whole = "before\r\n" + entry + "\r\n";
    ASSERT_EQ(ReadBytes(path), whole);
    AppendToLogFile(path, "after");
    EXPECT_EQ(ReadBytes(path), whole.substr(whole.size() - 32001) + "after\r\n");
    AppendToLogFile(path, "again");
    EXPECT_EQ(ReadBytes(path), whole.substr(whole.size() - 32001) + "after\r\nagain\r\n");
}

TEST_F(LogFile, FileErrorsReachTheCallerAndLeaveTheLogIntact)
{
    const std::string old = FillerLines(1000);
    struct Case {
        const char* name;
        void (*cause)(const std::wstring& path);
        void (*cure)(const std::wstring& path);
        long number;
        const wchar_t* description;
        bool fileRemains;
    };
    const Case cases[] = {
        {"read-only log",
         [](const std::wstring& p) { ::SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_READONLY); },
         [](const std::wstring& p) { ::SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_NORMAL); }, 75,
         L"Path/File access error", true},
        {"folder where the log should be",
         [](const std::wstring& p) {
             ::DeleteFileW(p.c_str());
             ::CreateDirectoryW(p.c_str(), nullptr);
         },
         [](const std::wstring& p) { ::RemoveDirectoryW(p.c_str()); }, 75, L"Path/File access error", false},
    };
    for (const Case& c : cases) {
        WriteBytes(path, old);
        c.cause(path);
        ExpectRaised(RaisedBy([&] { AppendToLogFile(path, "lost"); }), c.number, c.description);
        c.cure(path);
        if (c.fileRemains) {
            EXPECT_EQ(ReadBytes(path), old) << c.name;
            EXPECT_TRUE(NoHandleLeft(path)) << c.name;
        }
        AppendToLogFile(path, "works");
        EXPECT_EQ(ReadBytes(path), (c.fileRemains ? old : "") + "works\r\n") << c.name;
        DeleteFileIfPresent(path);
    }
}

TEST_F(LogFile, MissingFolderIsPathNotFound)
{
    const std::wstring nowhere = folder.Path() + L"missing\\ekro.log";
    ExpectRaised(RaisedBy([&] { AppendToLogFile(nowhere, "x"); }), 76, L"Path not found");
}

TEST_F(LogFile, FileHeldWithoutSharingByAnotherProcessIsPermissionDenied)
{
    WriteBytes(path, "old\r\n");
    {
        HelperProcess holder({L"hold-open", path, kReadyEvent, L"none"});
        ASSERT_TRUE(holder.WaitReady());
        ExpectRaised(RaisedBy([&] { AppendToLogFile(path, "lost"); }), 70, L"Permission denied");
    }
    EXPECT_EQ(ReadBytes(path), "old\r\n");
    AppendToLogFile(path, "works");
    EXPECT_EQ(ReadBytes(path), "old\r\nworks\r\n");
}

TEST_F(LogFile, ReaderSharingReadAndWriteDoesNotBlockAppends)
{
    WriteBytes(path, "old\r\n");
    HelperProcess reader({L"hold-open", path, kReadyEvent, L"readwrite"});
    ASSERT_TRUE(reader.WaitReady());
    AppendToLogFile(path, "new");
    EXPECT_EQ(ReadBytes(path), "old\r\nnew\r\n");
}

TEST_F(LogFile, StraySideFilesNeverChangeTheLogAndAreRemoved)
{
    // Left by an earlier version, restored by a backup, synced by a profile tool, or garbage.
    // A fresh writer finds each before an append and before a trim; read-only ones are made
    // writable and removed too.
    const std::string olderLog = FillerLines(5000, 'o');
    const std::string wellFormed = log::EncodeTrimJournal({42, 1, 2, 64001}, "journal content\r\n");
    const std::wstring uniqueJournal = log::TrimJournalPath(path, 0x00000000deadbeefull);
    const std::wstring uniqueTemporary = log::TrimTemporaryPath(path, 0x0123456789abcdefull);
    struct Case {
        const char* name;
        const std::wstring* file;
        std::string bytes;
        bool readOnly;
    };
    const Case cases[] = {
        {"empty journal", &legacyJournal, "", false},
        {"garbage journal", &legacyJournal, "\x01\x02garbage", false},
        {"older copy of the log as journal", &legacyJournal, olderLog, false},
        {"read-only older copy as journal", &legacyJournal, olderLog, true},
        {"well-formed journal of no pending trim", &uniqueJournal, wellFormed, false},
        {"read-only well-formed journal", &uniqueJournal, wellFormed, true},
        {"older copy as temporary file", &legacyTemporary, olderLog, false},
        {"read-only temporary file", &uniqueTemporary, olderLog, true},
    };
    for (const bool trim : {false, true}) {
        for (const Case& c : cases) {
            const std::string old = FillerLines(trim ? 64001 : 1000);
            WriteBytes(path, old);
            WriteBytes(*c.file, c.bytes);
            if (c.readOnly) {
                ASSERT_TRUE(::SetFileAttributesW(c.file->c_str(), FILE_ATTRIBUTE_READONLY));
            }
            AsAFreshProcess();
            AppendToLogFile(path, "new");
            EXPECT_EQ(ReadBytes(path), (trim ? old.substr(32000) : old) + "new\r\n") << c.name << trim;
            EXPECT_EQ(SideFiles(path), Names{}) << c.name << trim;
            AppendToLogFile(path, "next");
            EXPECT_TRUE(ReadBytes(path).ends_with("new\r\nnext\r\n")) << c.name << trim;
        }
    }
}

TEST_F(LogFile, DirectoriesOfSideFileNamesNeverStopAWrite)
{
    const std::string old = FillerLines(64001);
    for (const std::wstring* name : {&legacyJournal, &legacyTemporary}) {
        // An empty one is removed; one with content is not ours to empty, and stays.
        WriteBytes(path, old);
        ASSERT_TRUE(::CreateDirectoryW(name->c_str(), nullptr));
        AsAFreshProcess();
        AppendToLogFile(path, "new");
        EXPECT_EQ(ReadBytes(path), old.substr(32000) + "new\r\n");
        EXPECT_EQ(SideFiles(path), Names{});

        WriteBytes(path, old);
        ASSERT_TRUE(::CreateDirectoryW(name->c_str(), nullptr));
        WriteBytes(*name + L"\\kept.txt", "kept");
        AsAFreshProcess();
        AppendToLogFile(path, "new");
        EXPECT_EQ(ReadBytes(path), old.substr(32000) + "new\r\n");
        EXPECT_EQ(ReadBytes(*name + L"\\kept.txt"), "kept");
        DeleteFileIfPresent(*name + L"\\kept.txt");
        ::RemoveDirectoryW(name->c_str());
    }
}

TEST_F(LogFile, DamagedOrMisplacedLockFileIsRepairedNotTrusted)
{
    struct Case {
        const char* name;
        void (*plant)(const std::wstring& lockFile);
    };
    const Case cases[] = {
        {"garbage", [](const std::wstring& l) { WriteBytes(l, std::string(64, '\xff')); }},
        {"empty, read-only",
         [](const std::wstring& l) {
             WriteBytes(l, "");
             ::SetFileAttributesW(l.c_str(), FILE_ATTRIBUTE_READONLY);
         }},
        {"empty directory", [](const std::wstring& l) { ::CreateDirectoryW(l.c_str(), nullptr); }},
    };
    for (const Case& c : cases) {
        // A torn last entry shows that the writer looked at the file: a new or damaged state
        // never counts as a file left whole.
        WriteBytes(path, "old\r\ntorn en");
        AsAFreshProcess();
        DeleteFileIfPresent(lockFile);
        c.plant(lockFile);
        AppendToLogFile(path, "new");
        EXPECT_EQ(ReadBytes(path), "old\r\ntorn en\r\nnew\r\n") << c.name;
        EXPECT_FALSE(IsDirectory(lockFile)) << c.name;
        AsAFreshProcess();
        ::SetFileAttributesW(lockFile.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileIfPresent(lockFile);
    }
}

// The number of names of a file, read by handle.
DWORD LinksOf(const std::wstring& file)
{
    const UniqueFile handle(::CreateFileW(file.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!handle || !::GetFileInformationByHandle(handle.get(), &info)) return 0;
    return info.nNumberOfLinks;
}

TEST_F(LogFile, LockFileThatIsAHardLinkIsSetAsideNeverWrittenInto)
{
    // A second name of the log, or of another file, at the lock file's name: the writer never
    // writes its state into that file. The link is renamed and removed (that removes a name,
    // not the file), a new lock file is made, and the report goes on.
    const std::wstring other = folder.Path() + L"precious.txt";
    const std::string precious = "precious bytes\r\n" + std::string(100, 'p');
    struct Case {
        const char* name;
        const std::wstring* target;
        bool readOnly;  // the linked file's attribute, which is also the link's
    };
    const Case cases[] = {
        {"linked to the log", &path, false},
        {"linked to another file", &other, false},
        {"linked to a read-only file", &other, true},
    };
    for (const Case& c : cases) {
        const std::string old = FillerLines(1000);
        WriteBytes(path, old);
        ::SetFileAttributesW(other.c_str(), FILE_ATTRIBUTE_NORMAL);
        WriteBytes(other, precious);
        if (c.readOnly) {
            ASSERT_TRUE(::SetFileAttributesW(other.c_str(), FILE_ATTRIBUTE_READONLY));
        }
        AsAFreshProcess();
        DeleteFileIfPresent(lockFile);
        ASSERT_TRUE(::CreateHardLinkW(lockFile.c_str(), c.target->c_str(), nullptr)) << c.name;
        ASSERT_EQ(LinksOf(*c.target), 2u) << c.name;
        AppendToLogFile(path, "new");
        EXPECT_EQ(ReadBytes(path), old + "new\r\n") << c.name;
        EXPECT_EQ(ReadBytes(other), precious) << c.name;
        EXPECT_EQ((::GetFileAttributesW(other.c_str()) & FILE_ATTRIBUTE_READONLY) != 0, c.readOnly) << c.name;
        EXPECT_EQ(LinksOf(*c.target), 1u) << c.name;
        EXPECT_EQ(LinksOf(lockFile), 1u) << c.name;
        EXPECT_EQ(SideFiles(path), Names{L"precious.txt"}) << c.name;
        AppendToLogFile(path, "next");
        EXPECT_EQ(ReadBytes(path), old + "new\r\nnext\r\n") << c.name;
        AsAFreshProcess();
    }
    ::SetFileAttributesW(other.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(LogFile, HardLinkToAFileHeldWithoutDeleteSharingWaitsThenGoes)
{
    // The linked file is held open without delete sharing, so its name at the lock file's
    // place cannot be renamed: like any unshared open, that fails the report with 70, and the
    // file is not touched. Once it is let go, the next write sets the link aside.
    const std::wstring other = folder.Path() + L"precious.txt";
    WriteBytes(other, "precious");
    AsAFreshProcess();
    ASSERT_TRUE(::CreateHardLinkW(lockFile.c_str(), other.c_str(), nullptr));
    {
        const UniqueFile held(::CreateFileW(other.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(held);
        ExpectRaised(RaisedBy([&] { AppendToLogFile(path, "lost"); }), 70, L"Permission denied");
    }
    EXPECT_EQ(ReadBytes(other), "precious");
    EXPECT_EQ(LinksOf(other), 2u);
    AppendToLogFile(path, "new");
    EXPECT_EQ(ReadBytes(path), "new\r\n");
    EXPECT_EQ(LinksOf(other), 1u);
    EXPECT_EQ(ReadBytes(other), "precious");
    EXPECT_EQ(SideFiles(path), Names{L"precious.txt"});
}

TEST_F(LogFile, StrayNamesOfTheLockFileGoOnlyWhenNothingButANameGoes)
{
    // Left by a set-aside that could not finish: a second name of another file goes, a file
    // whose only name it is stays (its content is not the writer's to remove), and so does a
    // folder with content.
    const std::wstring other = folder.Path() + L"precious.txt";
    WriteBytes(other, "precious");
    const std::wstring strayLink = lockFile + L".stray-1";
    const std::wstring strayFile = lockFile + L".stray-2";
    const std::wstring strayFolder = lockFile + L".stray-3";
    ASSERT_TRUE(::CreateHardLinkW(strayLink.c_str(), other.c_str(), nullptr));
    WriteBytes(strayFile, "only name");
    ASSERT_TRUE(::CreateDirectoryW(strayFolder.c_str(), nullptr));
    WriteBytes(strayFolder + L"\\kept.txt", "kept");
    AsAFreshProcess();
    AppendToLogFile(path, "new");
    EXPECT_EQ(SideFiles(path), (Names{L"ekro.log.lock.stray-2", L"ekro.log.lock.stray-3", L"precious.txt"}));
    EXPECT_EQ(LinksOf(other), 1u);
    EXPECT_EQ(ReadBytes(other), "precious");
    EXPECT_EQ(ReadBytes(strayFile), "only name");
    DeleteFileIfPresent(strayFile);
    DeleteFileIfPresent(strayFolder + L"\\kept.txt");
    ::RemoveDirectoryW(strayFolder.c_str());
}

TEST_F(LogFile, FolderSetAsideFromTheLockFilesNameGoesOnceEmpty)
{
    // A folder with content at the lock file's name is renamed aside, never emptied; once its
    // content is gone, a later process's first write removes it.
    AsAFreshProcess();
    ASSERT_TRUE(::CreateDirectoryW(lockFile.c_str(), nullptr));
    WriteBytes(lockFile + L"\\kept.txt", "kept");
    AppendToLogFile(path, "new");
    EXPECT_EQ(ReadBytes(path), "new\r\n");
    EXPECT_FALSE(IsDirectory(lockFile));
    const Names aside = SideFiles(path);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(log::IsStrayLockName(log::kLogFileName, aside[0])) << aside[0];
    EXPECT_EQ(ReadBytes(folder.Path() + aside[0] + L"\\kept.txt"), "kept");

    AsAFreshProcess();
    AppendToLogFile(path, "next");
    EXPECT_EQ(SideFiles(path), aside);  // still with content: left alone
    DeleteFileIfPresent(folder.Path() + aside[0] + L"\\kept.txt");
    AsAFreshProcess();
    AppendToLogFile(path, "last");
    EXPECT_EQ(SideFiles(path), Names{});
    EXPECT_EQ(ReadBytes(path), "new\r\nnext\r\nlast\r\n");
}

TEST_F(LogFile, ReaderThatKeepsTheLogFromBeingReplacedPutsTheTrimOff)
{
    // While the reader holds the log, entries are appended: it never sees the file rewritten
    // under it. The first write after it lets go trims.
    for (const wchar_t* how : {L"viewer", L"readwrite"}) {
        const std::string old = FillerLines(64001);
        WriteBytes(path, old);
        const std::string held = old + "new\r\n" + "next\r\n";
        {
            HelperProcess reader({L"hold-open", path, kReadyEvent, how});
            ASSERT_TRUE(reader.WaitReady());
            AppendToLogFile(path, "new");
            AppendToLogFile(path, "next");
            EXPECT_EQ(ReadBytes(path), held) << how;
            EXPECT_EQ(SideFiles(path), Names{}) << how;
        }
        AppendToLogFile(path, "later");
        EXPECT_EQ(ReadBytes(path), held.substr(held.size() - 32001) + "later\r\n") << how;
        EXPECT_EQ(SideFiles(path), Names{}) << how;
    }
}

TEST_F(LogFile, ReaderHoldingTheLogPastTheInPlaceSizeGetsItRewrittenInPlace)
{
    for (const wchar_t* how : {L"viewer", L"readwrite"}) {
        const std::string old = FillerLines(256000);
        WriteBytes(path, old);
        HelperProcess reader({L"hold-open", path, kReadyEvent, how});
        ASSERT_TRUE(reader.WaitReady());
        AppendToLogFile(path, "at the size");  // over 64000, not over 256000: put off
        const std::string grown = old + "at the size\r\n";
        ASSERT_EQ(ReadBytes(path), grown) << how;
        AppendToLogFile(path, "new");
        EXPECT_EQ(ReadBytes(path), grown.substr(grown.size() - 32001) + "new\r\n") << how;
        EXPECT_EQ(SideFiles(path), Names{}) << how;
    }
}

TEST_F(LogFile, ReaderThatSharesDeleteDoesNotKeepTheLogFromBeingTrimmedForLong)
{
    const std::string old = FillerLines(64001);
    WriteBytes(path, old);
    HelperProcess reader({L"hold-open", path, kReadyEvent, L"viewer-delete"});
    ASSERT_TRUE(reader.WaitReady());
    AppendToLogFile(path, "new");
    const std::string now = ReadBytes(path);
    // Replaced where the platform lets a file open with delete sharing be replaced, else put
    // off like any reader's.
    EXPECT_TRUE(now == old.substr(32000) + "new\r\n" || now == old + "new\r\n");
    EXPECT_EQ(SideFiles(path), Names{});
}

TEST_F(LogFile, BriefUnsharedOpenByAnotherProgramIsWaitedOutUpToItsBound)
{
    // Like a virus scanner: another handle on a file of the write, without sharing, for a
    // while. Up to the bound of one second the write waits; past it, 70. The holder opens
    // before the write starts, so a slow machine only shortens the wait that is left.
    static_assert(log::kSharingWaitMilliseconds == 1000);
    struct Case {
        const char* name;
        std::size_t oldBytes;
        const std::wstring* heldFile;
        DWORD holdMilliseconds;
        bool waitedOut;
    };
    const Case cases[] = {
        {"log, append, 0.1 s", 1000, &path, 100, true},
        {"log, trim, 0.1 s", 64001, &path, 100, true},
        {"lock file, a process's first write, 0.1 s", 1000, &lockFile, 100, true},
        {"log, append, 0.8 s", 1000, &path, 800, true},
        {"log, append, 2.5 s", 1000, &path, 2500, false},
        {"lock file, 2.5 s", 1000, &lockFile, 2500, false},
    };
    for (const Case& c : cases) {
        const std::string old = FillerLines(c.oldBytes);
        WriteBytes(path, old);
        AsAFreshProcess();
        UniqueHandle opened(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        std::thread holder([&] {
            UniqueFile held(::CreateFileW(c.heldFile->c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
            ::SetEvent(opened.get());
            ::Sleep(c.holdMilliseconds);
        });
        ::WaitForSingleObject(opened.get(), 10000);
        if (c.waitedOut) {
            EXPECT_NO_THROW(AppendToLogFile(path, "new")) << c.name;
        } else {
            ExpectRaised(RaisedBy([&] { AppendToLogFile(path, "lost"); }), 70, L"Permission denied");
        }
        holder.join();
        const std::string kept = c.oldBytes > 64000 ? old.substr(c.oldBytes - 32001) : old;
        EXPECT_EQ(ReadBytes(path), c.waitedOut ? kept + "new\r\n" : old) << c.name;
        EXPECT_EQ(SideFiles(path), Names{}) << c.name;
    }
}

TEST_F(LogFile, WriterKilledInTheMiddleOfATrimLeavesTheOldLog)
{
    const std::string old = FillerLines(70000);
    WriteBytes(path, old);
    {
        HelperProcess writer({L"hang-in-trim", path, kReadyEvent});
        ASSERT_TRUE(writer.WaitReady());
        // The temporary file is complete, the log not yet replaced, the lock held.
        EXPECT_EQ(SideFiles(path).size(), 1u);
        writer.Kill();
    }
    EXPECT_EQ(ReadBytes(path), old);
    // The dead writer's lock is taken over, and its temporary file overwritten. A lock that
    // was waited out instead would raise 70 "Permission denied".
    EXPECT_NO_THROW(AppendToLogFile(path, "works"));
    EXPECT_EQ(ReadBytes(path), old.substr(70000 - 32001) + "works\r\n");
    EXPECT_EQ(SideFiles(path), Names{});
}

TEST_F(LogFile, WriterKilledAtAnyStepLeavesTheOldOrTheNewLogAfterTheNextWrite)
{
    // The killed writer's entry is "k" * 26, or "k" * 40000 in the append, or "k" * 280000
    // where the in-place trim's new content is longer than the old file. For the in-place
    // steps a viewer keeps the log from being replaced, and the log is past the size where it
    // is rewritten in place.
    const std::string big = FillerLines(70000);
    const std::string huge = FillerLines(300000);
    const std::string small = FillerLines(1000);
    const std::string hugeTail = huge.substr(300000 - 32001);
    const std::string trimmed = hugeTail + std::string(26, 'k') + "\r\n";
    const std::string longer = hugeTail + std::string(280000, 'k') + "\r\n";
    struct Case {
        const char* step;
        const std::string* old;
        const wchar_t* entryBytes;
        bool viewer;
        std::string afterKill;
        std::size_t sideFilesAfterKill;
        std::string afterNextWrite;
    };
    const Case cases[] = {
        {"before-replace", &big, L"26", false, big, 1, big.substr(70000 - 32001) + "works\r\n"},
        // The journal is written and the log untouched: the trim is completed from it.
        {"journal-named", &huge, L"26", true, huge, 1, trimmed + "works\r\n"},
        {"mid-rewrite", &huge, L"26", true, trimmed.substr(0, trimmed.size() / 2) + huge.substr(trimmed.size() / 2), 1,
         trimmed + "works\r\n"},
        // Part of the new content beyond the old end: undone, the old content stays.
        {"mid-extend", &huge, L"280000", true, huge + longer.substr(300000, (longer.size() - 300000) / 2), 1,
         hugeTail + "works\r\n"},
        // The torn entry is kept, and the next one starts on a line of its own.
        {"mid-append", &small, L"40000", false, small + std::string(20001, 'k'), 0,
         small + std::string(20001, 'k') + "\r\n" + "works\r\n"},
    };
    for (const Case& c : cases) {
        WriteBytes(path, *c.old);
        {
            std::optional<HelperProcess> reader;
            if (c.viewer) {
                reader.emplace(std::vector<std::wstring>{L"hold-open", path, kReadyEvent, L"viewer"});
                ASSERT_TRUE(reader->WaitReady());
            }
            HelperProcess writer({L"hang-at", path, kReadyEvent, std::wstring(c.step, c.step + std::strlen(c.step)),
                                  c.entryBytes});
            ASSERT_TRUE(writer.WaitReady()) << c.step;
            writer.Kill();
            EXPECT_EQ(ReadBytes(path), c.afterKill) << c.step;
            EXPECT_EQ(SideFiles(path).size(), c.sideFilesAfterKill) << c.step;
        }
        AppendToLogFile(path, "works");
        EXPECT_EQ(ReadBytes(path), c.afterNextWrite) << c.step;
        EXPECT_EQ(SideFiles(path), Names{}) << c.step;
        EXPECT_TRUE(NoHandleLeft(path)) << c.step;
    }
}

// A write error at the named step of this process's own write: the hook raises 61.
log::WriteStep gFailingStep = log::WriteStep::MidRewrite;
void FailAtStep(log::WriteStep step)
{
    if (step == gFailingStep) RaiseError(err::DiskFull);
}

TEST_F(LogFile, InPlaceTrimThatFailsMidwayKeepsItsJournalForTheNextWriter)
{
    // Not a kill: the writer's own write fails, and the report fails with it. Where the log is
    // already part new, part old, the journal and the state's trim must stay, so that the next
    // writer completes it; where the new content had not yet touched the old bytes, the old
    // content is whole again and nothing is left.
    const std::string huge = FillerLines(300000);
    const std::string hugeTail = huge.substr(300000 - 32001);
    const std::string trimmed = hugeTail + std::string(26, 'k') + "\r\n";
    struct Case {
        const char* name;
        log::WriteStep step;
        std::size_t entryBytes;
        std::string afterFailure;
        std::size_t sideFilesAfterFailure;
        std::string afterNextWrite;
    };
    const Case cases[] = {
        {"mid-rewrite", log::WriteStep::MidRewrite, 26, trimmed.substr(0, trimmed.size() / 2) + huge.substr(trimmed.size() / 2),
         1, trimmed + "works\r\n"},
        {"mid-extend", log::WriteStep::MidExtend, 280000, huge, 0, hugeTail + "works\r\n"},
    };
    for (const Case& c : cases) {
        WriteBytes(path, huge);
        HelperProcess viewer({L"hold-open", path, kReadyEvent, L"viewer"});
        ASSERT_TRUE(viewer.WaitReady());
        gFailingStep = c.step;
        log::SetWriteStepHookForTests(&FailAtStep);
        ExpectRaised(RaisedBy([&] { AppendToLogFile(path, std::string(c.entryBytes, 'k')); }), 61, L"Disk full");
        log::SetWriteStepHookForTests(nullptr);
        EXPECT_EQ(ReadBytes(path), c.afterFailure) << c.name;
        EXPECT_EQ(SideFiles(path).size(), c.sideFilesAfterFailure) << c.name;
        AppendToLogFile(path, "works");
        EXPECT_EQ(ReadBytes(path), c.afterNextWrite) << c.name;
        EXPECT_EQ(SideFiles(path), Names{}) << c.name;
    }
}

TEST_F(LogFile, JournalOfAKilledTrimThatCannotBeReadNowFailsTheWriteAndIsUsedLater)
{
    // A writer killed while it overwrote the log in place; its journal is then held without
    // sharing by another program. The next write must neither give the trim up nor write.
    const std::string huge = FillerLines(300000);
    const std::string trimmed = huge.substr(300000 - 32001) + std::string(26, 'k') + "\r\n";
    const std::string halfDone = trimmed.substr(0, trimmed.size() / 2) + huge.substr(trimmed.size() / 2);
    WriteBytes(path, huge);
    {
        HelperProcess reader({L"hold-open", path, kReadyEvent, L"viewer"});
        ASSERT_TRUE(reader.WaitReady());
        HelperProcess writer({L"hang-at", path, kReadyEvent, L"mid-rewrite", L"26"});
        ASSERT_TRUE(writer.WaitReady());
        writer.Kill();
    }
    const Names left = SideFiles(path);
    ASSERT_EQ(left.size(), 1u);
    {
        const UniqueFile held(::CreateFileW((folder.Path() + left[0]).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(held);
        ExpectRaised(RaisedBy([&] { AppendToLogFile(path, "lost"); }), 70, L"Permission denied");
        EXPECT_EQ(ReadBytes(path), halfDone);
        EXPECT_EQ(SideFiles(path), left);
    }
    AppendToLogFile(path, "works");
    EXPECT_EQ(ReadBytes(path), trimmed + "works\r\n");
    EXPECT_EQ(SideFiles(path), Names{});
}

TEST_F(LogFile, JournalOfAKilledTrimThatWasSwappedIsNotReplayed)
{
    // A trim killed with its journal written; then the journal is swapped for one that is not
    // this trim's own: cut short, another file's, another trim's, or made for a longer log.
    const std::string huge = FillerLines(300000);
    struct Case {
        const char* name;
        std::string (*swap)(const std::string& journal);
    };
    const Case cases[] = {
        {"cut short", [](const std::string& j) { return j.substr(0, j.size() - 1); }},
        {"another file's",
         [](const std::string& j) {
             auto parsed = log::DecodeTrimJournal(j);
             parsed->header.fileIndex ^= 1;
             return log::EncodeTrimJournal(parsed->header, parsed->content);
         }},
        {"another trim's",
         [](const std::string& j) {
             auto parsed = log::DecodeTrimJournal(j);
             parsed->header.trimId ^= 1;
             return log::EncodeTrimJournal(parsed->header, parsed->content);
         }},
        {"made for a longer log",
         [](const std::string& j) {
             auto parsed = log::DecodeTrimJournal(j);
             parsed->header.oldLength += 1000000;
             parsed->content += std::string(1000000, 'z');
             return log::EncodeTrimJournal(parsed->header, parsed->content);
         }},
    };
    for (const Case& c : cases) {
        WriteBytes(path, huge);
        {
            HelperProcess reader({L"hold-open", path, kReadyEvent, L"viewer"});
            ASSERT_TRUE(reader.WaitReady());
            HelperProcess writer({L"hang-at", path, kReadyEvent, L"journal-named", L"26"});
            ASSERT_TRUE(writer.WaitReady()) << c.name;
            writer.Kill();
        }
        const Names left = SideFiles(path);
        ASSERT_EQ(left.size(), 1u) << c.name;
        const std::wstring journalPath = folder.Path() + left[0];
        ASSERT_TRUE(log::DecodeTrimJournal(ReadBytes(journalPath)).has_value()) << c.name;
        WriteBytes(journalPath, c.swap(ReadBytes(journalPath)));
        AppendToLogFile(path, "works");
        EXPECT_EQ(ReadBytes(path), huge.substr(300000 - 32001) + "works\r\n") << c.name;
        EXPECT_EQ(SideFiles(path), Names{}) << c.name;
    }
}

TEST_F(LogFile, LockHeldTooLongIsPermissionDeniedAndAbandonedLockIsTakenOver)
{
    WriteBytes(path, "old\r\n");
    HelperProcess holder({L"hold-lock", path, kReadyEvent});
    ASSERT_TRUE(holder.WaitReady());
    // The writer waits its full lock wait before it gives up; a busy machine only makes the
    // wait longer, so no upper bound is asserted.
    const ULONGLONG start = ::GetTickCount64();
    ExpectRaised(RaisedBy([&] { AppendToLogFile(path, "lost"); }), 70, L"Permission denied");
    EXPECT_GE(::GetTickCount64() - start + 100, log::kLogLockWaitMilliseconds);
    EXPECT_EQ(ReadBytes(path), "old\r\n");
    holder.Kill();
    AppendToLogFile(path, "works");
    EXPECT_EQ(ReadBytes(path), "old\r\nworks\r\n");
}

TEST_F(LogFile, WritersOfBothBitnessesShareTheLock)
{
    WriteBytes(path, "old\r\n");
    HelperProcess holder = HelperProcess::OfTheOtherBitness({L"hold-lock", path, kReadyEvent});
    ASSERT_TRUE(holder.WaitReady());
    ExpectRaised(RaisedBy([&] { AppendToLogFile(path, "lost"); }), 70, L"Permission denied");
    holder.Kill();
    AppendToLogFile(path, "works");
    EXPECT_EQ(ReadBytes(path), "old\r\nworks\r\n");
}

TEST_F(LogFile, LockIsTheSameForEveryFormOfThePath)
{
    // Case and relative parts do not change the lock, so all writers of a file meet on it.
    std::wstring upper = path;
    for (wchar_t& c : upper) c = static_cast<wchar_t>(::towupper(c));
    const std::wstring dotted = folder.Path() + L".\\sub\\..\\ekro.log";
    HelperProcess holder({L"hold-lock", upper, kReadyEvent});
    ASSERT_TRUE(holder.WaitReady());
    ExpectRaised(RaisedBy([&] { AppendToLogFile(dotted, "lost"); }), 70, L"Permission denied");
}

TEST_F(LogFile, RelativePathTakesTheLockOfTheLogInTheCurrentFolder)
{
    // The same relative text names another log once the current folder changes: the write
    // takes that log's lock, never the one the text stood for before.
    TempFolder other;
    const std::wstring otherLog = other.Path() + std::wstring(log::kLogFileName);
    {
        const CurrentDirectoryChange inFolder(folder.Path());
        ASSERT_TRUE(inFolder.Changed());
        AppendToLogFile(std::wstring(log::kLogFileName), "first folder");
        const CurrentDirectoryChange inOther(other.Path());
        ASSERT_TRUE(inOther.Changed());
        HelperProcess holder({L"hold-lock", otherLog, kReadyEvent});
        ASSERT_TRUE(holder.WaitReady());
        ExpectRaised(RaisedBy([&] { AppendToLogFile(std::wstring(log::kLogFileName), "lost"); }), 70, L"Permission denied");
        holder.Kill();
        AppendToLogFile(std::wstring(log::kLogFileName), "second folder");
    }
    EXPECT_EQ(ReadBytes(path), "first folder\r\n");
    EXPECT_EQ(ReadBytes(otherLog), "second folder\r\n");
    log::ReleaseLogFileLocks();  // before the other folder goes
}

}  // namespace

}  // namespace brisel3::test
