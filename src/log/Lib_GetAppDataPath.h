#pragma once
// The per-user data folder that holds the log: "<local application data>\Ekro 6\".
#include <string>

namespace brisel3::log {

// The data folder path, ending in a backslash. Worked out and created on the first call on
// each thread, then returned from that thread's cache without lookup or creation. The first
// call throws AutomationError when the lookup or the creation fails; a failed lookup is tried
// again by the next call, a failed creation is not.
std::wstring Lib_GetAppDataPath();

// The shell's local application-data folder (CSIDL_LOCAL_APPDATA), empty when the shell
// reports failure.
std::wstring GetLocalAppDataFolder();

}  // namespace brisel3::log
