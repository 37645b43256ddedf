#include "log/LogFileLock.h"

#include <map>
#include <mutex>

#include "log/LogLockName.h"
#include "log/RaiseFileError.h"
#include "shared/ErrorNumbers.h"
#include "shared/UniqueHandle.h"

namespace brisel3::log {

namespace {

// The named objects of one log file, opened once per process.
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
        const std::lock_guard<std::mutex> hold(guard_);
        const auto found = objects_.find(name);
        if (found != objects_.end()) return found->second;
        LockObjects opened = Open(name);
        return objects_.emplace(name, std::move(opened)).first->second;
    }

private:
    static LockObjects Open(const std::wstring& name)
    {
        LockObjects objects;
        objects.mutex.reset(::CreateMutexW(nullptr, FALSE, name.c_str()));
        if (!objects.mutex) RaiseLastFileError();
        // Page-file backed and zero-filled when new, which reads as "not confirmed".
        const std::wstring stateName = name + L".State";
        objects.stateMapping.reset(
            ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(LONG), stateName.c_str()));
        if (!objects.stateMapping) RaiseLastFileError();
        objects.stateView.reset(::MapViewOfFile(objects.stateMapping.get(), FILE_MAP_WRITE, 0, 0, sizeof(LONG)));
        if (!objects.stateView) RaiseLastFileError();
        return objects;
    }

    std::mutex guard_;
    std::map<std::wstring, LockObjects> objects_;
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
    mutex_ = objects.mutex.get();
    state_ = static_cast<volatile LONG*>(objects.stateView.get());
    switch (::WaitForSingleObject(mutex_, kLogLockWaitMilliseconds)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:  // its last owner died; the shared state tells what it left
        return;
    case WAIT_TIMEOUT:
        RaiseError(err::PermissionDenied);
    default:
        RaiseLastFileError();
    }
}

LogFileLock::~LogFileLock() { ::ReleaseMutex(mutex_); }

}  // namespace brisel3::log
