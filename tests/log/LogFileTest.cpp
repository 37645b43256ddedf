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
#include "log/LogFormat.h"
#include "shared/UniqueHandle.h"

using namespace brisel3;
using namespace brisel3::test;
using brisel3::log::AppendToLogFile;

namespace {

class LogFile : public ::testing::Test {
protected:
    TempFolder folder;
    const std::wstring path = folder.Path() + std::wstring(log::kLogFileName);
    const std::wstring temporary = log::TrimTemporaryPath(path);
    const std::wstring journal = log::TrimJournalPath(path);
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
    const std::uintptr_t before = nextFreeHandle();
    for (int i = 0; i < 20; ++i) AppendToLogFile(path, "entry");
    WriteBytes(path, FillerLines(64001));
    AppendToLogFile(path, "trimmed");
    WriteBytes(path, FillerLines(64001));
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
        EXPECT_FALSE(FileExists(temporary)) << c.name;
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

TEST_F(LogFile, TrimThatCannotCreateItsTemporaryFileLeavesTheLog)
{
    const std::string old = FillerLines(64001);
    WriteBytes(path, old);
    ASSERT_TRUE(::CreateDirectoryW(temporary.c_str(), nullptr));
    ExpectRaised(RaisedBy([&] { AppendToLogFile(path, "lost"); }), 75, L"Path/File access error");
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_TRUE(NoHandleLeft(path));
    ::RemoveDirectoryW(temporary.c_str());
    AppendToLogFile(path, "works");
    EXPECT_EQ(ReadBytes(path), old.substr(32000) + "works\r\n");
}

TEST_F(LogFile, ReaderHoldingTheLogOpenDoesNotStopTrims)
{
    // A viewer keeps the log from being replaced; the trim then rewrites it in place.
    for (const wchar_t* how : {L"viewer", L"viewer-delete", L"readwrite"}) {
        const std::string old = FillerLines(64001);
        WriteBytes(path, old);
        HelperProcess reader({L"hold-open", path, kReadyEvent, how});
        ASSERT_TRUE(reader.WaitReady());
        AppendToLogFile(path, "new");
        AppendToLogFile(path, "next");
        EXPECT_EQ(ReadBytes(path), old.substr(32000) + "new\r\n" + "next\r\n") << how;
        EXPECT_FALSE(FileExists(temporary)) << how;
        EXPECT_FALSE(FileExists(journal)) << how;
    }
}

TEST_F(LogFile, BriefUnsharedOpenByAnotherProgramIsWaitedOut)
{
    // Like a virus scanner: another handle on a file of the write, without sharing, for a moment.
    struct Case {
        const char* name;
        std::size_t oldBytes;
        const std::wstring* heldFile;
    };
    const Case cases[] = {
        {"log, append", 1000, &path},
        {"log, trim", 64001, &path},
        {"temporary file, trim", 64001, &temporary},
    };
    for (const Case& c : cases) {
        const std::string old = FillerLines(c.oldBytes);
        WriteBytes(path, old);
        UniqueHandle opened(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        std::thread holder([&] {
            UniqueFile held(::CreateFileW(c.heldFile->c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
            ::SetEvent(opened.get());
            ::Sleep(100);
        });
        ::WaitForSingleObject(opened.get(), 10000);
        EXPECT_NO_THROW(AppendToLogFile(path, "new")) << c.name;
        holder.join();
        const std::string kept = c.oldBytes > 64000 ? old.substr(c.oldBytes - 32001) : old;
        EXPECT_EQ(ReadBytes(path), kept + "new\r\n") << c.name;
        EXPECT_FALSE(FileExists(temporary)) << c.name;
    }
}

TEST_F(LogFile, StaleReadOnlyFilesOfAnEarlierTrimAreReplaced)
{
    AppendToLogFile(path, "first");  // the lock's state now says the log is whole
    for (const bool underReader : {false, true}) {
        const std::string old = FillerLines(64001);
        WriteBytes(path, old);
        // Restored by a backup or copied by a user, with the read-only attribute.
        for (const std::wstring* stale : {&temporary, &journal}) {
            WriteBytes(*stale, "stale\r\n");
            ASSERT_TRUE(::SetFileAttributesW(stale->c_str(), FILE_ATTRIBUTE_READONLY));
        }
        std::optional<HelperProcess> reader;
        if (underReader) {
            reader.emplace(std::vector<std::wstring>{L"hold-open", path, kReadyEvent, L"viewer"});
            ASSERT_TRUE(reader->WaitReady());
        }
        AppendToLogFile(path, "new");
        EXPECT_EQ(ReadBytes(path), old.substr(32000) + "new\r\n") << underReader;
        EXPECT_EQ(::GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY, 0u) << underReader;
        EXPECT_FALSE(FileExists(temporary)) << underReader;
        // Only the in-place trim replaces the journal; the plain one leaves it alone.
        EXPECT_EQ(FileExists(journal), !underReader) << underReader;
        DeleteFileIfPresent(journal);
        reader.reset();
        AppendToLogFile(path, "later");
        EXPECT_EQ(ReadBytes(path), old.substr(32000) + "new\r\n" + "later\r\n") << underReader;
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
        EXPECT_TRUE(FileExists(temporary));
        writer.Kill();
    }
    EXPECT_EQ(ReadBytes(path), old);
    // The dead writer's lock is taken over, and its temporary file overwritten. A lock that
    // was waited out instead would raise 70 "Permission denied".
    EXPECT_NO_THROW(AppendToLogFile(path, "works"));
    EXPECT_EQ(ReadBytes(path), old.substr(70000 - 32001) + "works\r\n");
    EXPECT_FALSE(FileExists(temporary));
}

TEST_F(LogFile, WriterKilledAtAnyStepLeavesTheOldOrTheNewLogAfterTheNextWrite)
{
    // "k" * 26 is the killed writer's entry in the trims, "k" * 40000 in the append.
    struct Case {
        const char* step;
        std::size_t oldBytes;
        const wchar_t* entryBytes;
        bool viewer;  // a reader that keeps the log from being replaced
        bool journalLeft;
        std::string afterKill;
        std::string afterNextWrite;
    };
    const std::string big = FillerLines(70000);
    const std::string small = FillerLines(1000);
    const std::string trimmed = big.substr(70000 - 32001) + std::string(26, 'k') + "\r\n";
    const Case cases[] = {
        {"before-replace", 70000, L"26", false, false, big, big.substr(70000 - 32001) + "works\r\n"},
        {"journal-named", 70000, L"26", true, true, big, trimmed + "works\r\n"},
        {"mid-rewrite", 70000, L"26", true, true,
         trimmed.substr(0, trimmed.size() / 2) + big.substr(trimmed.size() / 2), trimmed + "works\r\n"},
        // The torn entry is kept, and the next one starts on a line of its own.
        {"mid-append", 1000, L"40000", false, false, small + std::string(20001, 'k'),
         small + std::string(20001, 'k') + "\r\n" + "works\r\n"},
    };
    for (const Case& c : cases) {
        const std::string old = c.oldBytes == 70000 ? big : small;
        WriteBytes(path, old);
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
            EXPECT_EQ(FileExists(journal), c.journalLeft) << c.step;
        }
        AppendToLogFile(path, "works");
        EXPECT_EQ(ReadBytes(path), c.afterNextWrite) << c.step;
        EXPECT_FALSE(FileExists(journal)) << c.step;
        EXPECT_TRUE(NoHandleLeft(path)) << c.step;
        DeleteFileIfPresent(temporary);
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

TEST_F(LogFile, LockIsTheSameForEveryFormOfThePath)
{
    // Case and relative parts do not change the lock, so all writers of a file meet on it.
    std::wstring upper = path;
    for (wchar_t& c : upper) c = static_cast<wchar_t>(::towupper(c));
    const std::wstring dotted = folder.Path() + L".\\sub\\..\\ekro.log";
    EXPECT_EQ(log::LogLockNameForPath(path), log::LogLockNameForPath(upper));
    EXPECT_EQ(log::LogLockNameForPath(path), log::LogLockNameForPath(dotted));
    EXPECT_NE(log::LogLockNameForPath(path), log::LogLockNameForPath(path + L"2"));
    HelperProcess holder({L"hold-lock", upper, kReadyEvent});
    ASSERT_TRUE(holder.WaitReady());
    ExpectRaised(RaisedBy([&] { AppendToLogFile(dotted, "lost"); }), 70, L"Permission denied");
}

}  // namespace
