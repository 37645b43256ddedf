#pragma once
// The folder of the running test program, where the build puts what the tests load beside it
// (the VBA stand-in type library, the fake and planted DLLs).
#include <string>

namespace brisel3::test {

// Directory of the running program, ending in a backslash.
std::wstring ProgramFolder();

}  // namespace brisel3::test
