#include "log/LegacyLogLock.h"

#include "log/FileSteps.h"
#include "log/LogFormat.h"
#include "log/OwnerOnlySecurity.h"

namespace brisel3::log {

namespace {

// Creates the object or opens the existing one with the given call; an existing object
// counts only when it is the current user's.
template <typename Create>
UniqueHandle CreateOrOpenOwn(OwnerOnlySecurity& security, Create&& create)
{
    if (!security.Attributes()) return {};
    UniqueHandle object(create(security.Attributes()));
    if (!object) return {};
    if (::GetLastError() == ERROR_ALREADY_EXISTS && !security.OwnedByCurrentUser(object.get())) return {};
    return object;
}

}  // namespace

std::optional<LegacyLogLock> LegacyLogLock::Open(const std::wstring& foldedFullLogPath)
{
    const std::wstring name = LegacyLockName(foldedFullLogPath);
    std::wstring stateName = name;
    stateName += kLegacyLockStateSuffix;
    OwnerOnlySecurity mutexSecurity(MUTEX_ALL_ACCESS);
    OwnerOnlySecurity mappingSecurity(SECTION_ALL_ACCESS);
    LegacyLogLock lock;
    lock.mMutex = CreateOrOpenOwn(mutexSecurity, [&](SECURITY_ATTRIBUTES* attributes) {
        return ::CreateMutexW(attributes, FALSE, name.c_str());
    });
    if (!lock.mMutex) return std::nullopt;
    // Page-file backed and zero-filled when new: "the last writer did not finish".
    lock.mMapping = CreateOrOpenOwn(mappingSecurity, [&](SECURITY_ATTRIBUTES* attributes) {
        return ::CreateFileMappingW(INVALID_HANDLE_VALUE, attributes, PAGE_READWRITE, 0, sizeof(LONG), stateName.c_str());
    });
    if (!lock.mMapping) return std::nullopt;
    lock.mView.reset(::MapViewOfFile(lock.mMapping.get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, sizeof(LONG)));
    if (!lock.mView) return std::nullopt;
    lock.mWord = static_cast<volatile LONG*>(lock.mView.get());
    return lock;
}

LegacyLogLock::Taken LegacyLogLock::Take(DWORD milliseconds)
{
    switch (::WaitForSingleObject(mMutex.get(), milliseconds)) {
    case WAIT_OBJECT_0:
        return Taken::Yes;
    case WAIT_ABANDONED:
        return Taken::FromAWriterThatDied;
    case WAIT_TIMEOUT:
        return Taken::No;
    default:
        RaiseLastFileError();
    }
}

void LegacyLogLock::Release() noexcept { ::ReleaseMutex(mMutex.get()); }

}  // namespace brisel3::log
