#include "log/LogFile.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>

#include "log/FileSteps.h"
#include "log/LogFileLock.h"
#include "log/LogFormat.h"
#include "log/TrimJournal.h"
#include "shared/AutomationError.h"
#include "shared/ErrorNumbers.h"
#include "shared/ScopeExit.h"
#include "shared/UniqueHandle.h"

namespace brisel3::log {

namespace {

WriteStepHook gWriteStepHook = nullptr;

void AtStep(WriteStep step)
{
    if (gWriteStepHook) gWriteStepHook(step);
}

// With a test hook set, the bytes go in two writes with the hook between them.
void WriteAllAtAround(HANDLE file, std::int64_t offset, std::string_view bytes, WriteStep middle)
{
    if (!gWriteStepHook) return WriteAllAt(file, offset, bytes);
    const std::size_t half = bytes.size() / 2;
    WriteAllAt(file, offset, bytes.substr(0, half));
    gWriteStepHook(middle);
    WriteAll(file, bytes.substr(half));
}

// A new id for the side files of one trim: unique across the processes and threads that may
// write the log, never zero. It needs to be unique, not secret.
std::uint64_t NewTrimId()
{
    static std::atomic<std::uint32_t> counter{0};
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    std::uint64_t x = static_cast<std::uint64_t>(now.QuadPart) ^ (static_cast<std::uint64_t>(::GetCurrentProcessId()) << 32) ^
                      (static_cast<std::uint64_t>(::GetCurrentThreadId()) << 16) ^
                      (static_cast<std::uint64_t>(++counter) << 48) ^ ::GetTickCount64();
    // splitmix64's finaliser spreads the bits over the whole id.
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    x ^= x >> 31;
    return x != 0 ? x : 1;
}

// Readers of the log (viewers, editors) may keep it open as long as they share writing.
// "Not found" from an open that creates a missing file, in a folder that the lock file shows
// is there, means that the name holds a link that leads nowhere: 75, which the user cures by
// removing the link.
UniqueFile OpenLog(const std::wstring& path)
{
    UniqueFile file = TryOpen(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS);
    if (file) return file;
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) RaiseError(err::PathFileAccessError);
    RaiseFileError(error);
}

// Windows refuses write access to a read-only file; a process whose file system lets it
// through (Wine running as root) must not write there either.
void RefuseReadOnly(HANDLE file)
{
    FILE_BASIC_INFO basic;
    if (!::GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) RaiseLastFileError();
    if (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) RaiseFileError(ERROR_ACCESS_DENIED);
}

// A write that stopped midway (its writer was killed) leaves a file without its final CR LF.
bool EndsTorn(HANDLE file, std::int64_t length)
{
    if (length == 0) return false;
    const std::int64_t last = std::min<std::int64_t>(length, kLineEnd.size());
    return ReadAt(file, length - last, last) != kLineEnd;
}

// Removes a left side file; a read-only one is made writable first. A directory of such a
// name goes only when it is empty: it is not ours to empty. What cannot go now stays, and
// is harmless: no side file is read unless the shared state names it.
void RemoveSideFile(const std::wstring& path, bool isDirectory)
{
    if (isDirectory) {
        ::RemoveDirectoryW(path.c_str());
        return;
    }
    ClearReadOnly(path);
    DeleteWaiting(path);
}

// A folder set aside from the lock file's name goes once it is empty; a file set aside there
// (a hard link that could not be removed at once) goes while the file has another name, so
// that only a name goes, never content.
void RemoveStray(const std::wstring& path, bool isDirectory)
{
    if (isDirectory) {
        ::RemoveDirectoryW(path.c_str());
        return;
    }
    DWORD links = 0;
    {
        const UniqueFile file = TryOpen(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
        FILE_STANDARD_INFO standard;
        if (file && ::GetFileInformationByHandleEx(file.get(), FileStandardInfo, &standard, sizeof standard))
            links = standard.NumberOfLinks;
    }
    if (links > 1) RemoveLinkName(path);
}

// Every side file that a trim of this log left behind: temporary files and journals of
// writers that died, and the fixed names of earlier versions; and the folders set aside from
// the lock file's name, once they are empty. A link is never removed by the folder call,
// which on some platforms acts on the link's target.
void RemoveLeftSideFiles(const std::wstring& path)
{
    const std::wstring folder = FolderOf(path);
    const std::wstring logName = path.substr(folder.size());
    WIN32_FIND_DATAW found;
    const std::wstring pattern = path + L".*";
    const UniqueFind search(
        ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0));
    if (!search) return;
    do {
        const bool isDirectory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const bool isLink = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if (IsLeftSideFileName(logName, found.cFileName) && !(isDirectory && isLink))
            RemoveSideFile(folder + found.cFileName, isDirectory);
        else if (IsStrayLockName(logName, found.cFileName) && !isLink)
            RemoveStray(folder + found.cFileName, isDirectory);
    } while (::FindNextFileW(search.get(), &found));
}

// The journal of the pending trim, when it is whole and belongs to this trim of this log in
// its present state.
std::optional<TrimJournal> ReadPendingJournal(const std::wstring& journalPath, std::uint64_t trimId, HANDLE log)
{
    const UniqueFile file = TryOpen(journalPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING);
    if (!file) {
        // Only a journal that is not there is no journal. One that cannot be read now fails
        // this write and stays pending for the next, which must not leave the log half done.
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
        RaiseFileError(error);
    }
    std::optional<TrimJournal> journal = DecodeTrimJournal(ReadAt(file.get(), 0, FileLength(file.get())));
    if (!journal || journal->header.trimId != trimId) return std::nullopt;
    const FileIdentity identity = IdentityOf(log);
    if (journal->header.volumeSerial != identity.volumeSerial || journal->header.fileIndex != identity.fileIndex)
        return std::nullopt;
    // An unfinished trim leaves the log between its old and its new length.
    const auto length = static_cast<std::uint64_t>(FileLength(log));
    const std::uint64_t newLength = journal->content.size();
    if (length < std::min(journal->header.oldLength, newLength) || length > std::max(journal->header.oldLength, newLength))
        return std::nullopt;
    return journal;
}

// Overwrites the log from its first byte with the content and cuts it there. Writes only
// where the file already has its bytes, so it needs no more room on the disk.
void Overwrite(HANDLE log, std::string_view content)
{
    WriteAllAtAround(log, 0, content, WriteStep::MidRewrite);
    CutAt(log, static_cast<std::int64_t>(content.size()));
    Flush(log);
}

// Finishes the in-place trim that a writer left: one that had begun to overwrite the log is
// completed from its journal; one that had not is undone, which leaves the old content. A
// journal that does not prove itself is ignored.
void CompletePendingTrim(const std::wstring& path, HANDLE log, LogFileLock& lock)
{
    const std::uint64_t trimId = lock.PendingTrimId();
    if (trimId == 0) return;
    if (lock.PendingTrimOvertaken()) {
        lock.ClearPendingTrim();
        return;
    }
    const std::optional<TrimJournal> journal = ReadPendingJournal(TrimJournalPath(path, trimId), trimId, log);
    if (journal) {
        if (lock.PendingTrimPhase() == TrimPhase::Overwriting) {
            Overwrite(log, journal->content);
        } else {
            CutAt(log, static_cast<std::int64_t>(journal->header.oldLength));
            Flush(log);
        }
    }
    lock.ClearPendingTrim();
}

// The in-place trim of the release before the lock file wrote its new content (the log's last
// kTailLength bytes, then its entry) to "<log>.journal", with nothing to check it by, then over
// the log from its first byte. A writer of this release completes such a trim only while that
// release's state says its last writer did not finish, and only when the journal proves to be
// that trim of this log as it now stands: the log is over the trim size and no shorter than
// the journal, the log's first bytes are the journal's as far as the rewrite got, and the
// log's bytes beyond that are the journal's first kTailLength bytes, the tail the trim kept.
// Any other journal is removed with the other left side files, never read into the log.
void CompleteLegacyTrim(const std::wstring& path, HANDLE log)
{
    const UniqueFile file =
        TryOpen(path + std::wstring(kJournalSuffix), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING);
    if (!file) return;
    const std::int64_t length = FileLength(log);
    const std::int64_t journalLength = FileLength(file.get());
    if (length <= kTrimThreshold || journalLength < kTailLength || journalLength > length) return;
    const std::string journal = ReadAt(file.get(), 0, journalLength);
    const std::string current = ReadAt(log, 0, length);
    if (static_cast<std::int64_t>(journal.size()) != journalLength || static_cast<std::int64_t>(current.size()) != length)
        return;
    std::size_t written = 0;  // how far the rewrite got, as far as the bytes show
    while (written < journal.size() && current[written] == journal[written]) ++written;
    const auto tailStart = static_cast<std::size_t>(TailOffset(length));
    const std::size_t from = std::max(written, tailStart);
    if (std::string_view(current).substr(from) != std::string_view(journal).substr(from - tailStart, current.size() - from))
        return;
    Overwrite(log, journal);
}

// Deletes the file it names when it goes, unless kept.
class TemporaryFile {
public:
    explicit TemporaryFile(std::wstring path) : mPath(std::move(path)) {}
    ~TemporaryFile()
    {
        if (!mPath.empty()) DeleteWaiting(mPath);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    void Keep() noexcept { mPath.clear(); }

private:
    std::wstring mPath;
};

// Writes a new file with the bytes and flushes it, so that a power loss cannot leave a
// replaced log or a journal empty.
void WriteNewFile(const std::wstring& path, std::string_view bytes)
{
    const UniqueFile file = Open(path, GENERIC_WRITE, 0, CREATE_NEW);
    WriteAll(file.get(), bytes);
    Flush(file.get());
}

// The new content goes to a temporary file, which replaces the log in one step. False, with
// the log untouched, when another program holds the log open so that it cannot be replaced.
bool TrimByReplace(const std::wstring& path, UniqueFile& log, std::string_view content)
{
    const std::wstring temporaryPath = TrimTemporaryPath(path, NewTrimId());
    TemporaryFile cleanup(temporaryPath);
    WriteNewFile(temporaryPath, content);
    log.reset();  // our own handle would refuse the replace
    AtStep(WriteStep::BeforeReplace);
    if (::MoveFileExW(temporaryPath.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        cleanup.Keep();
        return true;
    }
    const DWORD refused = ::GetLastError();
    if (refused != ERROR_ACCESS_DENIED && !IsSharingError(refused)) RaiseFileError(refused);
    return false;
}

// Rewrites the log in place with the new content, protected by a journal: first the part
// beyond the old end, so that a full disk stops the trim while the old content is whole; then
// the rest over the old bytes, which needs no room. The shared state names the trim and its
// phase, so that a writer that finds it unfinished undoes it or completes it from the journal.
void TrimInPlace(const std::wstring& path, HANDLE log, LogFileLock& lock, std::string_view content)
{
    const std::int64_t oldLength = FileLength(log);
    const auto newLength = static_cast<std::int64_t>(content.size());
    const FileIdentity identity = IdentityOf(log);
    const std::uint64_t trimId = NewTrimId();
    const std::wstring journalPath = TrimJournalPath(path, trimId);
    TemporaryFile journal(journalPath);
    WriteNewFile(journalPath, EncodeTrimJournal({trimId, identity.volumeSerial, identity.fileIndex,
                                                 static_cast<std::uint64_t>(oldLength)},
                                                content));
    if (newLength > oldLength) {
        lock.SetPendingTrim(trimId, TrimPhase::Extending);
        AtStep(WriteStep::JournalNamed);
        ScopeExit undo([&]() noexcept {
            TryCutAt(log, oldLength);
            lock.DropPendingTrim();
        });
        WriteAllAtAround(log, oldLength, content.substr(static_cast<std::size_t>(oldLength)), WriteStep::MidExtend);
        Flush(log);
        lock.SetPendingTrim(trimId, TrimPhase::Overwriting);
        undo.Dismiss();
    } else {
        ScopeExit undo([&]() noexcept { lock.DropPendingTrim(); });
        lock.SetPendingTrim(trimId, TrimPhase::Overwriting);
        undo.Dismiss();
        AtStep(WriteStep::JournalNamed);
    }
    // A failure from here on leaves the trim, with its journal, to the next writer, which
    // completes it: the log must not stay a mix of old and new.
    journal.Keep();
    Overwrite(log, content);
    // The entry is in the log now: the report must not fail after this point.
    lock.DropPendingTrim();
    DeleteWaiting(journalPath);
}

// Appends at the end; a write that fails midway is cut off again so that no torn entry stays.
void AppendAtEnd(HANDLE file, std::int64_t length, std::string_view bytes)
{
    ScopeExit cutOff([&]() noexcept { TryCutAt(file, length); });
    WriteAllAtAround(file, length, bytes, WriteStep::MidAppend);
    cutOff.Dismiss();
}

}  // namespace

void SetWriteStepHookForTests(WriteStepHook hook) noexcept { gWriteStepHook = hook; }

void AppendToLogFile(const std::wstring& path, std::string_view ansiText)
{
    const std::string line = LogLine(ansiText);
    LogFileLock lock(path);
    // Whether the last writer finished its write; until this one finishes, it did not.
    const bool confirmed = lock.FileConfirmed();
    lock.Unconfirm();

    UniqueFile file = OpenLog(path);
    RefuseReadOnly(file.get());
    // A state block of a later layout: this writer only appends, and leaves every trim, side
    // file and journal to the writers that know that layout.
    const bool layoutKnown = lock.LayoutKnown();
    if (!confirmed && layoutKnown) {
        CompletePendingTrim(path, file.get(), lock);
        if (lock.LegacyWriterUnfinished()) CompleteLegacyTrim(path, file.get());
        RemoveLeftSideFiles(path);
    }
    std::int64_t length = FileLength(file.get());
    const bool torn = !confirmed && EndsTorn(file.get(), length);
    // The next entry starts on a line of its own, not glued to a torn one.
    const std::string bytes = torn ? std::string(kLineEnd) + line : line;

    if (layoutKnown && NeedsTrim(length)) {
        // The retained tail gains a CR LF of its own when it ends in a torn entry.
        const std::string content = RetainedTail(ReadAt(file.get(), TailOffset(length), kTailLength)) + line;
        if (TrimByReplace(path, file, content)) {
            lock.Confirm();
            return;
        }
        file = OpenLog(path);
        length = FileLength(file.get());
        if (MayRewriteInPlace(length)) {
            TrimInPlace(path, file.get(), lock, RetainedTail(ReadAt(file.get(), TailOffset(length), kTailLength)) + line);
            lock.Confirm();
            return;
        }
    }
    AppendAtEnd(file.get(), length, bytes);
    lock.Confirm();
    // The final close; like any close of a written file, its outcome is not checked.
}

}  // namespace brisel3::log
