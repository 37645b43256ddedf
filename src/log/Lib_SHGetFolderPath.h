#pragma once
// The shell's special-folder lookup, through SHGetFolderPathA of the system folder's
// shfolder.dll.
#include <cstdint>
#include <string>

namespace brisel3::log {

// The special folder's path up to its first NUL, or the empty text when the shell reports
// failure. The folder number is always combined with CSIDL_FLAG_CREATE (0x8000). Throws
// AutomationError 53 "File not found" when the library or its function cannot be found.
std::wstring Lib_SHGetFolderPath(std::int32_t folder);

// Test seam: look the function up in another library (its full path) or under another name;
// null for either restores the real one. Both texts must outlive their use.
void SetShellFolderFunctionForTests(const wchar_t* libraryPath, const char* functionName) noexcept;

}  // namespace brisel3::log
