#pragma once
// The path after which the release before the lock file named its mutex for a log.
#include <windows.h>

#include <stdexcept>
#include <string>

namespace brisel3::test {

// The case-folded full path, as that release named its mutex after it.
inline std::wstring PreviousReleaseFoldedPath(const std::wstring& logPath)
{
    wchar_t full[MAX_PATH * 2] = {};
    const DWORD length = ::GetFullPathNameW(logPath.c_str(), MAX_PATH * 2, full, nullptr);
    if (length == 0 || length >= MAX_PATH * 2) throw std::runtime_error("GetFullPathNameW");
    ::CharUpperBuffW(full, length);
    return std::wstring(full, length);
}

}  // namespace brisel3::test
