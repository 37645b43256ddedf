#include "log/LogFile.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include "log/LogFormat.h"
#include "shared/AutomationError.h"
#include "shared/ErrorNumbers.h"
#include "shared/FileErrorNumber.h"
#include "shared/UniqueHandle.h"

namespace brisel3::log {

namespace {

// The run-time error a classic client expects for a failed Win32 file operation.
[[noreturn]] void RaiseFileError(DWORD win32Error) { RaiseError(FileErrorNumber(win32Error)); }
[[noreturn]] void RaiseLastFileError() { RaiseFileError(::GetLastError()); }

// The lock's named objects of one log file, opened once per process: the mutex and the shared
// word of state.
struct LockObjects {
    UniqueHandle mutex;
    UniqueHandle stateMapping;
    UniqueMappedView stateView;
};

// Lock objects by mutex name. Entries are added and never removed, so the objects a writer
// was handed stay valid while it uses them without the guard.
class LockObjectCache {
public:
    const LockObjects& Get(const std::wstring& name)
    {
        const std::lock_guard<std::mutex> hold(mGuard);
        const auto found = mObjects.find(name);
        if (found != mObjects.end()) return found->second;
        LockObjects opened = Open(name);
        return mObjects.emplace(name, std::move(opened)).first->second;
    }

private:
    static LockObjects Open(const std::wstring& name)
    {
        LockObjects objects;
        objects.mutex.reset(::CreateMutexW(nullptr, FALSE, name.c_str()));
        if (!objects.mutex) RaiseLastFileError();
        // Page-file backed and zero-filled when new, which reads as "not confirmed".
        const std::wstring stateName = std::wstring(name).append(kLockStateSuffix);
        objects.stateMapping.reset(
            ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(LONG), stateName.c_str()));
        if (!objects.stateMapping) RaiseLastFileError();
        objects.stateView.reset(::MapViewOfFile(objects.stateMapping.get(), FILE_MAP_WRITE, 0, 0, sizeof(LONG)));
        if (!objects.stateView) RaiseLastFileError();
        return objects;
    }

    std::mutex mGuard;
    std::map<std::wstring, LockObjects> mObjects;
};

// Constructed on first use and never destroyed: its destructor would run at library unload.
union UndestroyedCache {
    LockObjectCache cache;
    UndestroyedCache() : cache() {}
    ~UndestroyedCache() {}
};

LockObjectCache& Cache()
{
    static UndestroyedCache holder;
    return holder.cache;
}

// The file steps of one write.

WriteStepHook gWriteStepHook = nullptr;

constexpr DWORD kChunk = 1u << 20;
constexpr DWORD kLongestSharingPause = 50;

bool IsSharingError(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

// Runs a file step again while another program holds the file without sharing for a moment
// (a virus scanner, an indexer), up to kSharingWaitMilliseconds. On failure the step's own
// error is the last error.
template <typename Step>
bool WaitingOutSharing(Step&& step)
{
    const ULONGLONG deadline = ::GetTickCount64() + kSharingWaitMilliseconds;
    DWORD pause = 1;
    for (;;) {
        if (step()) return true;
        const DWORD error = ::GetLastError();
        if (!IsSharingError(error) || ::GetTickCount64() >= deadline) {
            ::SetLastError(error);
            return false;
        }
        ::Sleep(pause);
        pause = std::min(pause * 2, kLongestSharingPause);
    }
}

UniqueFile TryOpen(const std::wstring& path, DWORD access, DWORD share, DWORD disposition)
{
    UniqueFile file;
    WaitingOutSharing([&] {
        file.reset(::CreateFileW(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
        return static_cast<bool>(file);
    });
    return file;
}

UniqueFile Open(const std::wstring& path, DWORD access, DWORD share, DWORD disposition)
{
    UniqueFile file = TryOpen(path, access, share, disposition);
    if (!file) RaiseLastFileError();
    return file;
}

// Readers of the log (viewers, editors) may keep it open as long as they share writing.
UniqueFile OpenLog(const std::wstring& path)
{
    return Open(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS);
}

// A leftover file of an earlier trim may be read-only (restored from a backup, copied by a
// user): that must neither block the trim nor pass the attribute on to the log.
void ClearReadOnly(const std::wstring& path)
{
    WaitingOutSharing([&] { return ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL) != 0; });
}

bool DeleteWaiting(const std::wstring& path)
{
    return WaitingOutSharing([&] { return ::DeleteFileW(path.c_str()) != 0; });
}

void WriteAll(HANDLE file, std::string_view bytes)
{
    while (!bytes.empty()) {
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), kChunk));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), wanted, &written, nullptr)) RaiseLastFileError();
        if (written == 0) RaiseFileError(ERROR_DISK_FULL);
        bytes.remove_prefix(written);
    }
}

// With a test hook set, the bytes go in two writes with the hook between them.
void WriteAllAround(HANDLE file, std::string_view bytes, WriteStep middle)
{
    if (!gWriteStepHook) return WriteAll(file, bytes);
    WriteAll(file, bytes.substr(0, bytes.size() / 2));
    gWriteStepHook(middle);
    WriteAll(file, bytes.substr(bytes.size() / 2));
}

void AtStep(WriteStep step)
{
    if (gWriteStepHook) gWriteStepHook(step);
}

void SeekTo(HANDLE file, std::int64_t offset, DWORD method)
{
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    if (!::SetFilePointerEx(file, distance, nullptr, method)) RaiseLastFileError();
}

std::string ReadAt(HANDLE file, std::int64_t offset, std::int64_t length)
{
    SeekTo(file, offset, FILE_BEGIN);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        DWORD read = 0;
        if (!::ReadFile(file, bytes.data() + got, static_cast<DWORD>(bytes.size() - got), &read, nullptr))
            RaiseLastFileError();
        if (read == 0) break;
        got += read;
    }
    bytes.resize(got);
    return bytes;
}

std::int64_t FileLength(HANDLE file)
{
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(file, &size)) RaiseLastFileError();
    return size.QuadPart;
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

// Writes the log from its first byte with the given content and cuts it there; flushed, so
// that the journal can go afterwards.
void RewriteInPlace(HANDLE log, std::string_view content)
{
    SeekTo(log, 0, FILE_BEGIN);
    WriteAllAround(log, content, WriteStep::MidRewrite);
    if (!::SetEndOfFile(log)) RaiseLastFileError();
    if (!::FlushFileBuffers(log)) RaiseLastFileError();
}

void RemoveJournal(const std::wstring& journalPath)
{
    ClearReadOnly(journalPath);
    if (!DeleteWaiting(journalPath)) RaiseLastFileError();
}

// A journal is complete once it has its name: its trim is finished before anything else
// touches the log. No journal, nothing to do.
void CompleteLeftJournal(const std::wstring& path, HANDLE log)
{
    const std::wstring journalPath = TrimJournalPath(path);
    UniqueFile journal = TryOpen(journalPath, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    if (!journal) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return;
        RaiseFileError(error);
    }
    const std::string content = ReadAt(journal.get(), 0, FileLength(journal.get()));
    journal.reset();
    RewriteInPlace(log, content);
    RemoveJournal(journalPath);
}

// The new content goes to a temporary file, which replaces the log in one step. When the
// replace is refused because another program holds the log open, the temporary file becomes
// the journal and the log is rewritten in place from it.
void TrimLog(const std::wstring& path, UniqueFile& log, std::string_view content)
{
    const std::wstring temporaryPath = TrimTemporaryPath(path);
    ClearReadOnly(temporaryPath);
    // Declared before the handle, so that the handle is closed before the file is deleted.
    TemporaryFile cleanup(temporaryPath);
    {
        const UniqueFile temporary = Open(temporaryPath, GENERIC_WRITE, 0, CREATE_ALWAYS);
        WriteAll(temporary.get(), content);
        // Flushed before the replace, so that a power loss cannot leave an empty log.
        if (!::FlushFileBuffers(temporary.get())) RaiseLastFileError();
    }
    log.reset();  // our own handle would refuse the replace
    AtStep(WriteStep::BeforeReplace);
    if (::MoveFileExW(temporaryPath.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        cleanup.Keep();
        return;
    }
    const DWORD refused = ::GetLastError();
    if (refused != ERROR_ACCESS_DENIED && !IsSharingError(refused)) RaiseFileError(refused);

    const std::wstring journalPath = TrimJournalPath(path);
    ClearReadOnly(journalPath);
    if (!WaitingOutSharing([&] {
            return ::MoveFileExW(temporaryPath.c_str(), journalPath.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        }))
        RaiseLastFileError();
    cleanup.Keep();
    AtStep(WriteStep::JournalNamed);
    log = OpenLog(path);
    RewriteInPlace(log.get(), content);
    RemoveJournal(journalPath);
}

// Appends at the end; a write that fails midway is cut off again so that no torn entry stays.
void AppendAtEnd(HANDLE file, std::int64_t length, std::string_view bytes)
{
    // Positioned from the start: the length is known, and a seek from the end costs more
    // (so does a write that carries its own offset).
    SeekTo(file, length, FILE_BEGIN);
    try {
        WriteAllAround(file, bytes, WriteStep::MidAppend);
    } catch (...) {
        LARGE_INTEGER oldLength;
        oldLength.QuadPart = length;
        if (::SetFilePointerEx(file, oldLength, nullptr, FILE_BEGIN)) ::SetEndOfFile(file);
        throw;
    }
}

}  // namespace

std::wstring LogLockNameForPath(const std::wstring& logPath)
{
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD needed = ::GetFullPathNameW(logPath.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (needed == 0) RaiseLastFileError();
        if (needed < full.size()) {
            full.resize(needed);
            break;
        }
        full.resize(needed);
    }
    if (!full.empty()) ::CharUpperBuffW(full.data(), static_cast<DWORD>(full.size()));
    return LogLockName(full);
}

LogFileLock::LogFileLock(const std::wstring& logPath)
{
    const LockObjects& objects = Cache().Get(LogLockNameForPath(logPath));
    mMutex = objects.mutex.get();
    mState = static_cast<volatile LONG*>(objects.stateView.get());
    switch (::WaitForSingleObject(mMutex, kLogLockWaitMilliseconds)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:  // its last owner died; the shared state tells what it left
        return;
    case WAIT_TIMEOUT:
        RaiseError(err::PermissionDenied);
    default:
        RaiseLastFileError();
    }
}

LogFileLock::~LogFileLock() { ::ReleaseMutex(mMutex); }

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
    if (!confirmed) CompleteLeftJournal(path, file.get());
    const std::int64_t length = FileLength(file.get());

    if (NeedsTrim(length)) {
        // The retained tail gains a CR LF of its own when it ends in a torn entry.
        const std::string tail = ReadAt(file.get(), TailOffset(length), kTailLength);
        TrimLog(path, file, RetainedTail(tail) + line);
    } else if (!confirmed && EndsTorn(file.get(), length)) {
        // The next entry starts on a line of its own, not glued to a torn one.
        AppendAtEnd(file.get(), length, std::string(kLineEnd) + line);
    } else {
        AppendAtEnd(file.get(), length, line);
    }
    lock.Confirm();
    // The final close; like any close of a written file, its outcome is not checked.
}

}  // namespace brisel3::log
