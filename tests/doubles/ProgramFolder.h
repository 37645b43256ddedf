#pragma once
#include <string>

namespace brisel3::test {

// Directory of the running program, ending in a backslash.
std::wstring ProgramFolder();

}  // namespace brisel3::test
