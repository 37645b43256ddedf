#pragma once
// A stand-in for the writer of the release before the lock file, as its code was: the named
// mutex "Brisel3.LogLock.<hash>" made with the default access list, the mapped word ".State"
// that reads 1 when its last writer finished, and an append at the end of the log under them
// (a writer that found the word otherwise starts its entry on a fresh line after a torn end).
// It never trims: the tests that use it keep the log below the trim threshold.
#include <windows.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "PreviousReleasePath.h"
#include "log/LogFormat.h"
#include "shared/UniqueHandle.h"

namespace brisel3::test {

class PreviousReleaseLock {
public:
    explicit PreviousReleaseLock(const std::wstring& logPath)
    {
        const std::wstring name = log::LegacyLockName(PreviousReleaseFoldedPath(logPath));
        mMutex.reset(::CreateMutexW(nullptr, FALSE, name.c_str()));
        if (!mMutex) throw std::runtime_error("CreateMutexW");
        std::wstring stateName = name;
        stateName += log::kLegacyLockStateSuffix;
        mMapping.reset(::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(LONG), stateName.c_str()));
        if (!mMapping) throw std::runtime_error("CreateFileMappingW");
        mView.reset(::MapViewOfFile(mMapping.get(), FILE_MAP_WRITE, 0, 0, sizeof(LONG)));
        if (!mView) throw std::runtime_error("MapViewOfFile");
    }

    // As that release did: a mutex left by a writer that died is taken over.
    void Take()
    {
        const DWORD waited = ::WaitForSingleObject(mMutex.get(), log::kLogLockWaitMilliseconds);
        if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) throw std::runtime_error("lock wait");
    }
    void Release() { ::ReleaseMutex(mMutex.get()); }

    volatile LONG& Word() const { return *static_cast<volatile LONG*>(mView.get()); }

private:
    UniqueHandle mMutex;
    UniqueHandle mMapping;
    UniqueMappedView mView;
};

// One write of that release: the text and CR LF at the end of the log. With a stop, the first
// half is written, then stop() runs (a test kills the process there).
template <typename Stop>
void PreviousReleaseAppend(PreviousReleaseLock& lock, const std::wstring& logPath, std::string_view text, Stop&& stop)
{
    lock.Take();
    const bool confirmed = lock.Word() == 1;
    lock.Word() = 0;
    UniqueFile file(::CreateFileW(logPath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        lock.Release();
        throw std::runtime_error("open");
    }
    LARGE_INTEGER size{};
    ::GetFileSizeEx(file.get(), &size);
    std::string bytes(text);
    bytes += "\r\n";
    if (!confirmed && size.QuadPart > 0) {
        char last[2] = {};
        DWORD read = 0;
        LARGE_INTEGER at{};
        at.QuadPart = size.QuadPart >= 2 ? size.QuadPart - 2 : 0;
        ::SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN);
        ::ReadFile(file.get(), last, size.QuadPart >= 2 ? 2 : 1, &read, nullptr);
        if (!(read == 2 && last[0] == '\r' && last[1] == '\n')) bytes = "\r\n" + bytes;
    }
    ::SetFilePointerEx(file.get(), size, nullptr, FILE_BEGIN);
    const std::size_t half = bytes.size() / 2;
    DWORD written = 0;
    ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(half), &written, nullptr);
    stop();
    ::WriteFile(file.get(), bytes.data() + half, static_cast<DWORD>(bytes.size() - half), &written, nullptr);
    lock.Word() = 1;
    lock.Release();
}

inline void PreviousReleaseAppend(PreviousReleaseLock& lock, const std::wstring& logPath, std::string_view text)
{
    PreviousReleaseAppend(lock, logPath, text, [] {});
}

}  // namespace brisel3::test
