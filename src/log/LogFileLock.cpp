#include "log/LogFileLock.h"

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "log/FileSteps.h"
#include "log/LegacyLogLock.h"
#include "log/LogFormat.h"
#include "shared/AutomationError.h"
#include "shared/ErrorNumbers.h"
#include "shared/UniqueHandle.h"

namespace brisel3::log {

namespace {

// The shared state at the start of the lock file (LogFormat.h has the layout). Read and
// written under the lock, except waiterTick, a hint that writers are waiting.
struct SharedLogState {
    volatile std::uint32_t magic;
    volatile std::uint32_t status;
    volatile std::uint32_t pendingTrimIdLow;
    volatile std::uint32_t pendingTrimIdHigh;
    volatile std::uint32_t pendingTrimPhase;
    volatile std::uint32_t waiterTick;
    volatile std::uint32_t layout;
    volatile std::uint32_t layoutCheck;
};
static_assert(sizeof(SharedLogState) <= kStateBlockBytes);
static_assert(offsetof(SharedLogState, magic) == kStateMagicOffset);
static_assert(offsetof(SharedLogState, status) == kStateStatusOffset);
static_assert(offsetof(SharedLogState, pendingTrimIdLow) == kStateTrimIdLowOffset);
static_assert(offsetof(SharedLogState, pendingTrimIdHigh) == kStateTrimIdHighOffset);
static_assert(offsetof(SharedLogState, pendingTrimPhase) == kStateTrimPhaseOffset);
static_assert(offsetof(SharedLogState, waiterTick) == kStateWaiterTickOffset);
static_assert(offsetof(SharedLogState, layout) == kStateLayoutOffset);
static_assert(offsetof(SharedLogState, layoutCheck) == kStateLayoutCheckOffset);

// A writer that saw another one wait within this time lets the waiters try first.
constexpr std::uint32_t kWaiterHintMilliseconds = 50;

// The log's full path, case-folded, so that every spelling of a log's path shares one entry of
// the cache (and so one handle: its byte-range lock also excludes this process's other
// threads). The release before the lock file named its mutex after the same text.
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

// Renames what stands at the lock file's name to "<lock>.stray-<tick>", never following it.
// A hard link set aside is removed at once: that removes a name, never the file's content.
// A rename refused because another program holds the file without sharing is waited out for
// a moment, then fails the write with 70; something that can be neither used nor set aside
// (where the platform cannot rename a link that leads nowhere) fails it with 75.
void SetAside(const std::wstring& lockPath, bool removeAfter)
{
    ULONGLONG tick = ::GetTickCount64();
    for (int attempt = 0; attempt < 8; ++attempt, ++tick) {
        const std::wstring aside = lockPath + std::wstring(kStraySuffix) + std::to_wstring(tick);
        if (MoveWaiting(lockPath, aside)) {
            if (removeAfter) RemoveLinkName(aside);
            return;
        }
        const DWORD error = ::GetLastError();
        if (IsSharingError(error)) RaiseFileError(error);
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) break;
    }
    RaiseError(err::PathFileAccessError);
}

// What stands at the name, from a handle opened without following a link.
LockFileFacts FactsOf(HANDLE file)
{
    LockFileFacts facts;
    facts.fileType = ::GetFileType(file);
    if (facts.fileType != FILE_TYPE_DISK) return facts;
    FILE_BASIC_INFO basic;
    FILE_STANDARD_INFO standard;
    if (!::GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) ||
        !::GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard))
        RaiseLastFileError();
    facts.attributes = basic.FileAttributes;
    facts.links = standard.NumberOfLinks;
    return facts;
}

// A second name of a plain file: removing it removes a name, never the file's content.
bool IsHardLink(const LockFileFacts& facts)
{
    return facts.fileType == FILE_TYPE_DISK && facts.links > 1 &&
           (facts.attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0;
}

// True when the folder of the path is there as a folder.
bool FolderExists(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(FolderOf(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The lock file, opened for the state and the lock: a plain file of the log's folder with one
// link and no reparse point, made new where something else stood at its name. Nothing is ever
// made through a link: a new lock file is created only where no name exists. A folder there
// is removed when empty, else set aside; a read-only lock file is made writable. Neither is
// trusted: its state is checked like any. A folder that is missing, or whose name is a link
// that leads nowhere, fails with 76.
UniqueFile OpenPlainLockFile(const std::wstring& lockPath)
{
    constexpr DWORD kNoFollow = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
    constexpr DWORD kAccess = GENERIC_READ | GENERIC_WRITE;
    constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
    for (int attempt = 0; attempt < 4; ++attempt) {
        const DWORD attributes = ::GetFileAttributesW(lockPath.c_str());
        UniqueFile file;
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            const DWORD missing = ::GetLastError();
            if (missing == ERROR_FILE_NOT_FOUND || missing == ERROR_PATH_NOT_FOUND) {
                file = TryOpen(lockPath, kAccess, kShare, CREATE_NEW, kNoFollow);
                if (!file) {
                    DWORD error = ::GetLastError();
                    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
                        // Another writer made it just now; or a name stands there that no
                        // query sees, a link that leads nowhere.
                        if (::GetFileAttributesW(lockPath.c_str()) == INVALID_FILE_ATTRIBUTES) SetAside(lockPath, false);
                        continue;
                    }
                    if (error == ERROR_FILE_NOT_FOUND && !FolderExists(lockPath)) error = ERROR_PATH_NOT_FOUND;
                    RaiseFileError(error);
                }
            }
        } else {
            if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                SetAside(lockPath, false);
                continue;
            }
            if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
                if (!::RemoveDirectoryW(lockPath.c_str())) SetAside(lockPath, false);
                continue;
            }
            if (attributes & FILE_ATTRIBUTE_READONLY) {
                // Made writable only once it proves to be a lock file: the attribute of a
                // linked file is that file's.
                UniqueFile probe = TryOpen(lockPath, FILE_READ_ATTRIBUTES, kShare, OPEN_EXISTING, kNoFollow);
                if (probe) {
                    const LockFileFacts facts = FactsOf(probe.get());
                    probe.reset();
                    if (!IsUsableLockFile(facts)) {
                        SetAside(lockPath, IsHardLink(facts));
                        continue;
                    }
                }
                ClearReadOnly(lockPath);
            }
        }
        if (!file) {
            file = TryOpen(lockPath, kAccess, kShare, OPEN_EXISTING, kNoFollow);
            if (!file) {
                const DWORD error = ::GetLastError();
                if (error == ERROR_FILE_NOT_FOUND) continue;  // gone meanwhile, or leads nowhere
                RaiseFileError(error);
            }
        }
        const LockFileFacts facts = FactsOf(file.get());
        if (IsUsableLockFile(facts)) return file;
        file.reset();
        SetAside(lockPath, IsHardLink(facts));
    }
    RaiseError(err::PathFileAccessError);
}

using StateBlock = LogFileLock::StateBlock;

StateBlock ReadBlock(const SharedLogState& state)
{
    if (state.magic != kStateMagic) return StateBlock::Foreign;
    const std::uint32_t layout = state.layout;
    const std::uint32_t check = state.layoutCheck;
    if (layout == 0 && check == 0) return StateBlock::Known;
    if (check != static_cast<std::uint32_t>(~layout) || layout == 0) return StateBlock::Foreign;
    return layout <= kStateLayout ? StateBlock::Known : StateBlock::Later;
}

}  // namespace

struct LockFileObjects {
    UniqueFile file;
    UniqueHandle mapping;
    UniqueMappedView view;
    // The lock of the release before the lock file, where it can be had.
    std::optional<LegacyLogLock> legacy;
    // Whether this process has looked at the log since it opened the lock file; under the lock.
    bool lookedAt = false;

    SharedLogState& State() const noexcept { return *static_cast<SharedLogState*>(view.get()); }

    // Makes the state durable: only the in-place trim needs it to survive a power loss.
    void FlushState() const
    {
        if (!::FlushViewOfFile(view.get(), kStateBlockBytes)) RaiseLastFileError();
        Flush(file.get());
    }
};

namespace {

std::shared_ptr<LockFileObjects> OpenLockFile(const std::wstring& lockPath, const std::wstring& foldedLogPath)
{
    auto objects = std::make_shared<LockFileObjects>();
    objects->file = OpenPlainLockFile(lockPath);
    // Grows a new lock file to the state block's size, zero-filled: "not confirmed".
    objects->mapping.reset(
        ::CreateFileMappingW(objects->file.get(), nullptr, PAGE_READWRITE, 0, kStateBlockBytes, nullptr));
    if (!objects->mapping) RaiseLastFileError();
    objects->view.reset(::MapViewOfFile(objects->mapping.get(), FILE_MAP_WRITE, 0, 0, kStateBlockBytes));
    if (!objects->view) RaiseLastFileError();
    objects->legacy = LegacyLogLock::Open(foldedLogPath);
    return objects;
}

// An absolute path with its drive or server: its full path depends on the text alone, never on
// the current directory or drive, so the text may stand for its folded full path.
bool NamesItsFolderAlone(const std::wstring& path) noexcept
{
    const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    if (path.size() >= 3 && path[1] == L':' && separator(path[2])) return true;
    return path.size() >= 2 && separator(path[0]) && separator(path[1]);
}

// Lock files by folded path, and by each absolute spelling already seen, so that a write of a
// spelling seen before makes neither the full-path call nor the case folding. A relative
// spelling is looked up by its folded path every time: the current folder may have changed.
// Entries in use stay alive through their shared pointers while the cache is emptied.
class LockFileCache {
public:
    std::shared_ptr<LockFileObjects> Get(const std::wstring& logPath)
    {
        const bool bySpelling = NamesItsFolderAlone(logPath);
        if (bySpelling) {
            const std::lock_guard<std::mutex> hold(mGuard);
            const auto spelled = mBySpelling.find(logPath);
            if (spelled != mBySpelling.end()) return spelled->second;
        }
        const std::wstring key = FoldedFullPath(logPath);
        const std::lock_guard<std::mutex> hold(mGuard);
        auto found = mObjects.find(key);
        if (found == mObjects.end()) found = mObjects.emplace(key, OpenLockFile(LockFilePath(logPath), key)).first;
        if (bySpelling) mBySpelling.emplace(logPath, found->second);
        return found->second;
    }

    void Clear() noexcept
    {
        const std::lock_guard<std::mutex> hold(mGuard);
        mBySpelling.clear();
        mObjects.clear();
    }

private:
    std::mutex mGuard;
    std::map<std::wstring, std::shared_ptr<LockFileObjects>> mObjects;
    std::map<std::wstring, std::shared_ptr<LockFileObjects>> mBySpelling;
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

// The tick is the low half of GetTickCount64, which GetTickCount is.
bool OthersWaiting(const SharedLogState& state, ULONGLONG now)
{
    return static_cast<std::uint32_t>(static_cast<std::uint32_t>(now) - state.waiterTick) < kWaiterHintMilliseconds;
}

// Polls the byte-range lock until the deadline: a lock wait with a time limit needs an
// overlapped wait, which not every platform this runs on completes. A writer that finds
// others waiting lets them go first, so that the threads of one busy process cannot keep the
// lock among themselves.
bool TakeByteRangeLock(LockFileObjects& objects, ULONGLONG now, ULONGLONG deadline)
{
    SharedLogState& state = objects.State();
    bool mayTry = !OthersWaiting(state, now);
    for (;;) {
        if (mayTry) {
            OVERLAPPED at = LockByte();
            if (::LockFileEx(objects.file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
                return true;
            const DWORD error = ::GetLastError();
            if (!IsSharingError(error) && error != ERROR_IO_PENDING) RaiseFileError(error);
        }
        mayTry = true;
        now = ::GetTickCount64();
        if (now >= deadline) return false;
        state.waiterTick = static_cast<std::uint32_t>(now);
        ::Sleep(1);
    }
}

}  // namespace

LogFileLock::LogFileLock(const std::wstring& logPath) : mObjects(Cache().Get(logPath))
{
    // The previous release's mutex first, then the byte-range lock, within the one wait.
    const ULONGLONG start = ::GetTickCount64();
    const ULONGLONG deadline = start + kLogLockWaitMilliseconds;
    if (mObjects->legacy) {
        switch (mObjects->legacy->Take(kLogLockWaitMilliseconds)) {
        case LegacyLogLock::Taken::No:
            RaiseError(err::PermissionDenied);
        case LegacyLogLock::Taken::FromAWriterThatDied:
            mLegacyUnfinished = true;
            break;
        case LegacyLogLock::Taken::Yes:
            break;
        }
        mLegacyHeld = true;
        mLegacyUnfinished = mLegacyUnfinished || mObjects->legacy->Word() != kLegacyWordConfirmed;
    }
    try {
        // A tick read again only after a wait for the previous release's mutex.
        if (!TakeByteRangeLock(*mObjects, mLegacyHeld ? ::GetTickCount64() : start, deadline))
            RaiseError(err::PermissionDenied);
    } catch (...) {
        if (mLegacyHeld) mObjects->legacy->Release();
        throw;
    }
    mBlock = ReadBlock(mObjects->State());
}

LogFileLock::~LogFileLock()
{
    OVERLAPPED at = LockByte();
    ::UnlockFileEx(mObjects->file.get(), 0, 1, 0, &at);
    if (mLegacyHeld) mObjects->legacy->Release();
}

bool LogFileLock::LayoutKnown() const noexcept { return mBlock != StateBlock::Later; }

bool LogFileLock::LegacyWriterUnfinished() const noexcept { return mLegacyHeld && mLegacyUnfinished; }

bool LogFileLock::FileConfirmed() const noexcept
{
    const SharedLogState& state = mObjects->State();
    return mObjects->lookedAt && mBlock != StateBlock::Foreign &&
           state.status == kStatusIdle && !LegacyWriterUnfinished();
}

void LogFileLock::Unconfirm() noexcept
{
    SharedLogState& state = mObjects->State();
    if (mBlock == StateBlock::Foreign) {
        state.pendingTrimIdLow = 0;
        state.pendingTrimIdHigh = 0;
        state.pendingTrimPhase = 0;
        state.magic = kStateMagic;
        mBlock = StateBlock::Known;
    }
    if (mBlock == StateBlock::Known) {
        state.layout = kStateLayout;
        state.layoutCheck = ~kStateLayout;
    }
    state.status = kStatusBusy;
    if (mLegacyHeld) mObjects->legacy->SetWord(kLegacyWordWriting);
}

void LogFileLock::Confirm() noexcept
{
    SharedLogState& state = mObjects->State();
    state.status = kStatusIdle;
    mObjects->lookedAt = true;
    if (mLegacyHeld) mObjects->legacy->SetWord(kLegacyWordConfirmed);
}

std::uint64_t LogFileLock::PendingTrimId() const noexcept
{
    const SharedLogState& state = mObjects->State();
    if (mBlock != StateBlock::Known) return 0;
    return (static_cast<std::uint64_t>(state.pendingTrimIdHigh) << 32) | state.pendingTrimIdLow;
}

bool LogFileLock::PendingTrimOvertaken() const noexcept
{
    // This release confirms a write only with no trim pending; the previous release's word
    // reads "finished" only after one of its writers wrote the log.
    return mLegacyHeld && !mLegacyUnfinished && PendingTrimId() != 0;
}

TrimPhase LogFileLock::PendingTrimPhase() const noexcept
{
    const SharedLogState& state = mObjects->State();
    if (mBlock != StateBlock::Known) return TrimPhase::None;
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
    if (::FlushViewOfFile(mObjects->view.get(), kStateBlockBytes)) ::FlushFileBuffers(mObjects->file.get());
}

void ReleaseLogFileLocks() noexcept { Cache().Clear(); }

}  // namespace brisel3::log
