// Writers of this release and of the release before the lock file (its named mutex and word,
// played by a stand-in of its writer) on one log: they exclude each other, each one's word of
// state stays true for the other, and where that release's lock cannot be had this release's
// own lock still holds.
#include "log/LogFile.h"

#include <windows.h>
#include <aclapi.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ConcurrentEntry.h"
#include "LogTestSupport.h"
#include "PreviousReleaseWriter.h"
#include "TestFiles.h"
#include "log/LogFileLock.h"
#include "log/LogFormat.h"
#include "shared/UniqueHandle.h"

namespace brisel3::test {

using brisel3::log::AppendToLogFile;

namespace {

class PreviousReleaseLockTest : public ::testing::Test {
protected:
    void TearDown() override { log::ReleaseLogFileLocks(); }

    std::wstring MutexName() const { return log::LegacyLockName(PreviousReleaseFoldedPath(path)); }

    // The previous release's word as its writers read it; -1 when the mapping is gone.
    LONG Word() const
    {
        std::wstring name = MutexName();
        name += log::kLegacyLockStateSuffix;
        UniqueHandle mapping(::OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str()));
        if (!mapping) return -1;
        UniqueMappedView view(::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, sizeof(LONG)));
        return view ? *static_cast<const volatile LONG*>(view.get()) : -1;
    }

    // The log and that release's journal as a writer of that release left them, its word
    // set by a writer of that release that failed (0) or finished (1).
    void AsFreshProcessWith(const std::string& logBytes, const std::string& journal, bool wordSaysFinished)
    {
        log::ReleaseLogFileLocks();
        WriteBytes(path, logBytes);
        WriteBytes(path + L".journal", journal);
        mOldLock.emplace(path);
        mOldLock->Take();
        mOldLock->Word() = wordSaysFinished ? 1 : 0;
        mOldLock->Release();
    }

    TempFolder folder;
    const std::wstring path = folder.Path() + std::wstring(log::kLogFileName);
    std::optional<PreviousReleaseLock> mOldLock;  // keeps the word while no writer runs
};

TEST_F(PreviousReleaseLockTest, HolderOfThePreviousReleasesLockMakesThisReleaseWait)
{
    WriteBytes(path, "old\r\n");
    for (const bool otherBitness : {false, true}) {
        auto holder = std::make_unique<HelperProcess>(std::vector<std::wstring>{L"old-hold", path, kReadyEvent}, otherBitness);
        ASSERT_TRUE(holder->WaitReady());
        const ULONGLONG start = ::GetTickCount64();
        ExpectRaised(RaisedBy([&] { AppendToLogFile(path, "lost"); }), 70, L"Permission denied");
        EXPECT_GE(::GetTickCount64() - start + 100, log::kLogLockWaitMilliseconds);
        EXPECT_EQ(ReadBytes(path), "old\r\n");
        // Its holder dies: the mutex is taken over.
        holder->Kill();
        AppendToLogFile(path, "works");
        EXPECT_EQ(ReadBytes(path), "old\r\nworks\r\n") << otherBitness;
        WriteBytes(path, "old\r\n");
    }
}

TEST_F(PreviousReleaseLockTest, WriterOfThisReleaseKeepsThePreviousReleasesWordTrue)
{
    // Confirmed after a write; not confirmed while a write is under way (its writer killed
    // there), so that a writer of that release repairs the torn end.
    PreviousReleaseLock stayingOpen(path);  // the word lives while one handle does
    AppendToLogFile(path, "first");
    EXPECT_EQ(Word(), 1);
    {
        HelperProcess writer({L"hang-at", path, kReadyEvent, L"mid-append", L"40"});
        ASSERT_TRUE(writer.WaitReady());
        EXPECT_NE(Word(), 1);
        writer.Kill();
    }
    EXPECT_NE(Word(), 1);
    PreviousReleaseAppend(stayingOpen, path, "old");
    EXPECT_EQ(ReadBytes(path), "first\r\n" + std::string(21, 'k') + "\r\nold\r\n");
    EXPECT_EQ(Word(), 1);
}

TEST_F(PreviousReleaseLockTest, PreviousReleasesWriterThatStoppedMidwayIsRepairedAfter)
{
    // This process has written and confirmed the log, so its own state says "whole"; a writer
    // of the previous release then stops in the middle of an append. The next entry starts on
    // a fresh line.
    struct Case {
        const char* name;
        bool killed;  // else it failed and left its word unconfirmed
    };
    for (const Case c : {Case{"killed holding the mutex", true}, Case{"left its word unconfirmed", false}}) {
        WriteBytes(path, "");
        AppendToLogFile(path, "first");
        if (c.killed) {
            HelperProcess writer({L"old-hang-in-append", path, kReadyEvent});
            ASSERT_TRUE(writer.WaitReady());
            writer.Kill();
        } else {
            PreviousReleaseLock lock(path);
            lock.Take();
            lock.Word() = 0;
            WriteBytes(path, ReadBytes(path) + "torn half");
            lock.Release();
        }
        AppendToLogFile(path, "new");
        const std::string torn = c.killed ? std::string(21, 'k') : "torn half";
        EXPECT_EQ(ReadBytes(path), "first\r\n" + torn + "\r\nnew\r\n") << c.name;
        log::ReleaseLogFileLocks();
    }
}

TEST_F(PreviousReleaseLockTest, PreviousReleasesUnfinishedInPlaceTrimIsCompletedOnlyWhenItsJournalFitsTheLog)
{
    // That release's in-place trim: its journal "<log>.journal" holds the new content (the
    // log's last 32001 bytes and the entry), then the log is overwritten from its first byte.
    // Its writer stopped before it finished, and its word says so; or the word says finished.
    const std::string old = FillerLines(70000);
    const std::string content = old.substr(70000 - 32001) + "entry of the previous release\r\n";
    const std::string halfDone = content.substr(0, content.size() / 2) + old.substr(content.size() / 2);
    const std::string trimmedNormally = old.substr(70000 - 32001) + "new\r\n";
    struct Case {
        const char* name;
        std::string log;
        std::string journal;
        bool wordSaysFinished;
        std::string expected;
    };
    const Case cases[] = {
        {"rewrite half done", halfDone, content, false, content + "new\r\n"},
        {"rewrite not begun", old, content, false, content + "new\r\n"},
        // A journal that is not this log's trim: removed, never read into the log.
        {"journal of another log", old, FillerLines(32001, 'z') + "stray\r\n", false, trimmedNormally},
        {"journal cut short", old, content.substr(0, 32000), false, trimmedNormally},
        {"log changed since", old.substr(0, 69000) + FillerLines(1000, 'c'), content, false,
         old.substr(0, 69000).substr(69000 - 31001) + FillerLines(1000, 'c') + "new\r\n"},
        // That release's writers finished: the journal is a stray.
        {"word says finished", old, content, true, trimmedNormally},
    };
    for (const Case& c : cases) {
        AsFreshProcessWith(c.log, c.journal, c.wordSaysFinished);
        AppendToLogFile(path, "new");
        EXPECT_EQ(ReadBytes(path), c.expected) << c.name;
        EXPECT_EQ(SideFiles(path), Names{}) << c.name;
        log::ReleaseLogFileLocks();
    }
}

TEST_F(PreviousReleaseLockTest, NamedObjectsAreMadeForTheCurrentUserOnly)
{
    AppendToLogFile(path, "first");
    UniqueHandle mutex(::OpenMutexW(READ_CONTROL, FALSE, MutexName().c_str()));
    ASSERT_TRUE(mutex);
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(::GetSecurityInfo(mutex.get(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    const UniqueLocalMemory heldDescriptor(descriptor);
    ASSERT_NE(dacl, nullptr);
    EXPECT_EQ(dacl->AceCount, 1);
    void* ace = nullptr;
    ASSERT_TRUE(::GetAce(dacl, 0, &ace));
    EXPECT_EQ(static_cast<ACE_HEADER*>(ace)->AceType, ACCESS_ALLOWED_ACE_TYPE);
    UniqueHandle token;
    ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put()));
    alignas(TOKEN_USER) BYTE user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    ASSERT_TRUE(::GetTokenInformation(token.get(), TokenUser, user, sizeof user, &size));
    EXPECT_TRUE(::EqualSid(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart, reinterpret_cast<TOKEN_USER*>(user)->User.Sid));
}

TEST_F(PreviousReleaseLockTest, NameTakenByAnotherObjectLeavesThisReleasesLockWhole)
{
    // The previous release's lock cannot be had (here its name is another kind of object):
    // writes go on, under the byte-range lock alone, which still excludes this release's writers.
    UniqueHandle squatter(::CreateEventW(nullptr, TRUE, FALSE, MutexName().c_str()));
    ASSERT_TRUE(squatter);
    WriteBytes(path, "old\r\n");
    AppendToLogFile(path, "works");
    EXPECT_EQ(ReadBytes(path), "old\r\nworks\r\n");
    log::ReleaseLogFileLocks();
    HelperProcess holder({L"hold-lock", path, kReadyEvent});
    ASSERT_TRUE(holder.WaitReady());
    ExpectRaised(RaisedBy([&] { AppendToLogFile(path, "lost"); }), 70, L"Permission denied");
    holder.Kill();
    AppendToLogFile(path, "again");
    EXPECT_EQ(ReadBytes(path), "old\r\nworks\r\nagain\r\n");
}

TEST_F(PreviousReleaseLockTest, WritersOfBothReleasesAndBitnessesLoseNothing)
{
    // Writers 0 and 1 of the previous release, 2 and 3 of this one; 1 and 3 of the other
    // bitness. No trim: every entry must be there once, whole.
    constexpr int kEntries = 55;
    const std::wstring startName = L"Brisel3LogTestStart." + std::to_wstring(::GetCurrentProcessId());
    UniqueHandle start(::CreateEventW(nullptr, TRUE, FALSE, startName.c_str()));
    ASSERT_TRUE(start);
    std::vector<std::unique_ptr<HelperProcess>> writers;
    for (int writer = 0; writer < 4; ++writer) {
        const std::vector<std::wstring> args{writer < 2 ? L"old-write" : L"write", path, kReadyEvent, std::to_wstring(writer),
                                             std::to_wstring(kEntries), startName,
                                             folder.Path() + L"times-" + std::to_wstring(writer)};
        writers.push_back(std::make_unique<HelperProcess>(args, writer % 2 == 1));
        ASSERT_TRUE(writers.back()->WaitReady());
    }
    ::SetEvent(start.get());
    for (auto& w : writers) EXPECT_EQ(w->WaitExit(), 0u);

    const std::vector<std::string> lines = LogLines(ReadBytes(path));
    ASSERT_LE(ReadBytes(path).size(), static_cast<std::size_t>(log::kTrimThreshold));
    std::map<int, std::set<int>> present;
    ASSERT_EQ(lines.size() % 3, 0u);
    for (std::size_t i = 0; i < lines.size(); i += 3) {
        int writer = -1, seq = -1;
        ASSERT_EQ(std::sscanf(lines[i].c_str(), "W%d %d ", &writer, &seq), 2) << lines[i];
        ASSERT_EQ(lines[i], ConcurrentEntryLine(writer, seq, "begin")) << "line " << i;
        ASSERT_EQ(lines[i + 1], ConcurrentEntryLine(writer, seq, "middle")) << "line " << i + 1;
        ASSERT_EQ(lines[i + 2], ConcurrentEntryLine(writer, seq, "end")) << "line " << i + 2;
        EXPECT_TRUE(present[writer].insert(seq).second) << "writer " << writer << " entry " << seq << " twice";
    }
    for (int writer = 0; writer < 4; ++writer) EXPECT_EQ(present[writer].size(), static_cast<std::size_t>(kEntries)) << writer;
}

}  // namespace

}  // namespace brisel3::test
