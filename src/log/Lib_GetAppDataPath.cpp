#include "log/Lib_GetAppDataPath.h"

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "log/Lib_MakeDirectory.h"
#include "log/Lib_SHGetFolderPath.h"
#include "log/LogFormat.h"
#include "shared/AutomationError.h"
#include "shared/ErrorNumbers.h"

namespace brisel3::log {

namespace {

constexpr std::int32_t kCsidlLocalAppData = 28;
// The shell's path fits a MAX_PATH buffer; the suffix and a NUL follow it.
constexpr std::size_t kPathCapacity = MAX_PATH + kFolderSuffix.size() + 1;

// Per-thread cache; the path is NUL-terminated and holds no NUL of its own (the lookup's text
// ends at its first one). Trivially destructible on purpose: a thread_local with a destructor
// breaks thread exit once the DLL has been unloaded.
thread_local bool AppDataPathKnown = false;
thread_local wchar_t AppDataPath[kPathCapacity];

}  // namespace

std::wstring GetLocalAppDataFolder() { return Lib_SHGetFolderPath(kCsidlLocalAppData); }

std::wstring Lib_GetAppDataPath()
{
    if (!AppDataPathKnown) {
        // Without a path to cache, the next call looks it up again rather than writing the log
        // to a relative path.
        std::wstring path = GetLocalAppDataFolder();
        path += kFolderSuffix;
        if (path.size() >= kPathCapacity) RaiseError(err::BadFileNameOrNumber);
        *std::copy(path.begin(), path.end(), AppDataPath) = L'\0';
        AppDataPathKnown = true;
        // A failed creation stays cached like a successful one; writes then fail in the log
        // writer with the file error of the missing folder.
        Lib_MakeDirectory(path);
    }
    return std::wstring(AppDataPath);
}

}  // namespace brisel3::log
