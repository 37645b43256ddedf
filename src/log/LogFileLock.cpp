#include "log/LogFileLock.h"

#include <windows.h>

#include "log/LogLockName.h"
#include "log/RaiseFileError.h"
#include "shared/ErrorNumbers.h"

namespace brisel3::log {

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
    const std::wstring name = LogLockNameForPath(logPath);
    mutex_.reset(::CreateMutexW(nullptr, FALSE, name.c_str()));
    if (!mutex_) RaiseLastFileError();
    switch (::WaitForSingleObject(mutex_.get(), kLogLockWaitMilliseconds)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:  // its last owner died; the file itself is consistent
        return;
    case WAIT_TIMEOUT:
        RaiseError(err::PermissionDenied);
    default:
        RaiseLastFileError();
    }
}

LogFileLock::~LogFileLock() { ::ReleaseMutex(mutex_.get()); }

}  // namespace brisel3::log
