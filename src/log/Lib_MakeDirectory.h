#pragma once
// Creates one directory level; a directory that is already there is not an error.
#include <string_view>

namespace brisel3::log {

// Throws AutomationError with the file error number of any other failure (76 for a missing
// parent, for example). An existing directory is reported as 75, which is accepted.
void Lib_MakeDirectory(std::wstring_view path);

}  // namespace brisel3::log
