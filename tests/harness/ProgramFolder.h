#pragma once
// The running program's path and folder, where the build puts what the tests load beside it
// (the VBA stand-in type library, the fake and planted DLLs, the helper programs).
#include <string>

namespace brisel3::test {

// Full path of the running program (paths longer than MAX_PATH too).
std::wstring ProgramPath();
// Directory of the running program, ending in a backslash.
std::wstring ProgramFolder();

}  // namespace brisel3::test
