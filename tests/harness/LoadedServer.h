#pragma once
// The tree's Brisel3.dll as test programs, the stress campaign and the benchmark load it:
// found from the environment, loaded with LoadLibrary, its objects made through its exported
// class object, and, where a box must not wait for a user, its MessageBoxW import redirected.
// Free of the test framework, so that programs with their own entry point can use it.
#include <windows.h>

#include <string>

#include <PBrisel3.h>

#include "shared/ComPtr.h"

namespace brisel3::test {

// A Linux path (Wine's drive Z: is the Linux root) or a Windows path, as a Windows path.
std::wstring WindowsPath(std::wstring path);
// Windows path of the folder named by an environment variable that holds a Linux path
// (BRISEL3_BIN, BRISEL3_TEST_BIN, BRISEL3_SAMPLES_BIN), ending in a backslash; throws
// std::runtime_error when the variable is not set.
std::wstring FolderFromEnvironment(const wchar_t* variable);
// Full Windows path of the tree's Brisel3.dll.
std::wstring RealDllPath();

// A new object from the module's DllGetClassObject, with the caller's one reference; throws
// std::runtime_error when the module gives none.
ComPtr<::_CBrisel3> CreateFromModule(HMODULE module);

// Points the module's import address table entry of dll!function at the replacement, in this
// process only; false when the module does not import it by name.
bool RedirectImport(HMODULE module, const char* dll, const char* function, const void* replacement);

}  // namespace brisel3::test
