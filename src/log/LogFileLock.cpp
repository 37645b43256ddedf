#include "log/LogFileLock.h"

#include <map>
#include <mutex>
#include <utility>

#include "log/FileSteps.h"
#include "log/LogFormat.h"
#include "shared/AutomationError.h"
#include "shared/ErrorNumbers.h"
#include "shared/UniqueHandle.h"

namespace brisel3::log {

namespace {

// The shared state at the start of the lock file. Read and written under the lock, except
// waiterTick, a hint that writers are waiting.
struct SharedLogState {
    volatile std::uint32_t magic;
    volatile std::uint32_t status;
    volatile std::uint32_t pendingTrimIdLow;
    volatile std::uint32_t pendingTrimIdHigh;
    volatile std::uint32_t pendingTrimPhase;
    volatile std::uint32_t waiterTick;
};
constexpr DWORD kStateBytes = 64;
static_assert(sizeof(SharedLogState) <= kStateBytes);

constexpr std::uint32_t kStateMagic = 0x534C3342;  // "B3LS"
constexpr std::uint32_t kIdle = 1;
constexpr std::uint32_t kBusy = 2;
// A writer that saw another one wait within this time lets the waiters try first.
constexpr std::uint32_t kWaiterHintMilliseconds = 50;

// The lock file's full path, case-folded, so that every spelling of a log's path shares one
// entry of the cache (and so one handle: its byte-range lock also excludes this process's
// other threads).
std::wstring FoldedFullPath(const std::wstring& path)
{
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD needed = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (needed == 0) RaiseLastFileError();
        if (needed < full.size()) {
            full.resize(needed);
            break;
        }
        full.resize(needed);
    }
    if (!full.empty()) ::CharUpperBuffW(full.data(), static_cast<DWORD>(full.size()));
    return full;
}

// A directory where the lock file belongs is removed when empty, else renamed aside; a
// read-only lock file is made writable. Neither is trusted: its state is checked like any.
void PrepareLockFilePath(const std::wstring& lockPath)
{
    const DWORD attributes = ::GetFileAttributesW(lockPath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (::RemoveDirectoryW(lockPath.c_str())) return;
        const std::wstring aside = lockPath + L".stray-" + std::to_wstring(::GetTickCount64());
        if (!::MoveFileExW(lockPath.c_str(), aside.c_str(), 0)) RaiseLastFileError();
        return;
    }
    ClearReadOnly(lockPath);
}

}  // namespace

struct LockFileObjects {
    UniqueFile file;
    UniqueHandle mapping;
    UniqueMappedView view;
    // Whether this process has looked at the log since it opened the lock file; under the lock.
    bool lookedAt = false;

    SharedLogState& State() const noexcept { return *static_cast<SharedLogState*>(view.get()); }

    // Makes the state durable: only the in-place trim needs it to survive a power loss.
    void FlushState() const
    {
        if (!::FlushViewOfFile(view.get(), kStateBytes)) RaiseLastFileError();
        Flush(file.get());
    }
};

namespace {

std::shared_ptr<LockFileObjects> OpenLockFile(const std::wstring& lockPath)
{
    PrepareLockFilePath(lockPath);
    auto objects = std::make_shared<LockFileObjects>();
    objects->file = Open(lockPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS);
    // Grows a new lock file to the state block's size, zero-filled: "not confirmed".
    objects->mapping.reset(::CreateFileMappingW(objects->file.get(), nullptr, PAGE_READWRITE, 0, kStateBytes, nullptr));
    if (!objects->mapping) RaiseLastFileError();
    objects->view.reset(::MapViewOfFile(objects->mapping.get(), FILE_MAP_WRITE, 0, 0, kStateBytes));
    if (!objects->view) RaiseLastFileError();
    return objects;
}

// Lock files by folded path. Entries in use stay alive through their shared pointers while
// the cache is emptied.
class LockFileCache {
public:
    std::shared_ptr<LockFileObjects> Get(const std::wstring& logPath)
    {
        const std::wstring lockPath = LockFilePath(logPath);
        const std::wstring key = FoldedFullPath(lockPath);
        const std::lock_guard<std::mutex> hold(mGuard);
        const auto found = mObjects.find(key);
        if (found != mObjects.end()) return found->second;
        auto opened = OpenLockFile(lockPath);
        mObjects.emplace(key, opened);
        return opened;
    }

    void Clear() noexcept
    {
        const std::lock_guard<std::mutex> hold(mGuard);
        mObjects.clear();
    }

private:
    std::mutex mGuard;
    std::map<std::wstring, std::shared_ptr<LockFileObjects>> mObjects;
};

// Constructed on first use and never destroyed: its destructor would run at library unload,
// after the threads that might still use it.
union UndestroyedCache {
    LockFileCache cache;
    UndestroyedCache() : cache() {}
    ~UndestroyedCache() {}
};

LockFileCache& Cache()
{
    static UndestroyedCache holder;
    return holder.cache;
}

OVERLAPPED LockByte()
{
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(kLockByteOffset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(kLockByteOffset >> 32);
    return at;
}

bool OthersWaiting(const SharedLogState& state)
{
    return static_cast<std::uint32_t>(::GetTickCount() - state.waiterTick) < kWaiterHintMilliseconds;
}

}  // namespace

LogFileLock::LogFileLock(const std::wstring& logPath) : mObjects(Cache().Get(logPath))
{
    // Polled: a lock wait with a time limit needs an overlapped wait, which not every platform
    // this runs on completes. A writer that finds others waiting lets them go first, so that
    // the threads of one busy process cannot keep the lock among themselves.
    SharedLogState& state = mObjects->State();
    const ULONGLONG deadline = ::GetTickCount64() + kLogLockWaitMilliseconds;
    bool mayTry = !OthersWaiting(state);
    for (;;) {
        if (mayTry) {
            OVERLAPPED at = LockByte();
            if (::LockFileEx(mObjects->file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
                return;
            const DWORD error = ::GetLastError();
            if (!IsSharingError(error) && error != ERROR_IO_PENDING) RaiseFileError(error);
        }
        mayTry = true;
        if (::GetTickCount64() >= deadline) RaiseError(err::PermissionDenied);
        state.waiterTick = ::GetTickCount();
        ::Sleep(1);
    }
}

LogFileLock::~LogFileLock()
{
    OVERLAPPED at = LockByte();
    ::UnlockFileEx(mObjects->file.get(), 0, 1, 0, &at);
}

bool LogFileLock::FileConfirmed() const noexcept
{
    const SharedLogState& state = mObjects->State();
    return mObjects->lookedAt && state.magic == kStateMagic && state.status == kIdle;
}

void LogFileLock::Unconfirm() noexcept
{
    SharedLogState& state = mObjects->State();
    if (state.magic != kStateMagic) {
        state.pendingTrimIdLow = 0;
        state.pendingTrimIdHigh = 0;
        state.pendingTrimPhase = 0;
        state.magic = kStateMagic;
    }
    state.status = kBusy;
}

void LogFileLock::Confirm() noexcept
{
    SharedLogState& state = mObjects->State();
    state.magic = kStateMagic;
    state.status = kIdle;
    mObjects->lookedAt = true;
}

std::uint64_t LogFileLock::PendingTrimId() const noexcept
{
    const SharedLogState& state = mObjects->State();
    if (state.magic != kStateMagic) return 0;
    return (static_cast<std::uint64_t>(state.pendingTrimIdHigh) << 32) | state.pendingTrimIdLow;
}

TrimPhase LogFileLock::PendingTrimPhase() const noexcept
{
    const SharedLogState& state = mObjects->State();
    if (state.magic != kStateMagic) return TrimPhase::None;
    switch (state.pendingTrimPhase) {
    case static_cast<std::uint32_t>(TrimPhase::Extending):
        return TrimPhase::Extending;
    case static_cast<std::uint32_t>(TrimPhase::Overwriting):
        return TrimPhase::Overwriting;
    default:
        return TrimPhase::None;
    }
}

void LogFileLock::SetPendingTrim(std::uint64_t trimId, TrimPhase phase)
{
    SharedLogState& state = mObjects->State();
    state.magic = kStateMagic;
    state.pendingTrimIdLow = static_cast<std::uint32_t>(trimId & 0xFFFFFFFFu);
    state.pendingTrimIdHigh = static_cast<std::uint32_t>(trimId >> 32);
    state.pendingTrimPhase = static_cast<std::uint32_t>(phase);
    mObjects->FlushState();
}

void LogFileLock::ClearPendingTrim() { SetPendingTrim(0, TrimPhase::None); }

void LogFileLock::DropPendingTrim() noexcept
{
    SharedLogState& state = mObjects->State();
    state.pendingTrimIdLow = 0;
    state.pendingTrimIdHigh = 0;
    state.pendingTrimPhase = 0;
    if (::FlushViewOfFile(mObjects->view.get(), kStateBytes)) ::FlushFileBuffers(mObjects->file.get());
}

void ReleaseLogFileLocks() noexcept { Cache().Clear(); }

}  // namespace brisel3::log
