#pragma once
// Name of the cross-process lock that guards one log file, derived from the file's path.
#include <string>
#include <string_view>

namespace brisel3::log {

// A kernel object name for the case-folded full path of a log file: a fixed prefix and a
// 64-bit hash in hexadecimal, with no backslash in it, so that it lands in the session's
// own namespace. The same path always gives the same name, in every process.
std::wstring LogLockName(std::wstring_view foldedFullPath);

}  // namespace brisel3::log
