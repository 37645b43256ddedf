#pragma once
// Loads a library of the operating system from the system folder only.
#include <windows.h>

#include <string>

#include "shared/UniqueHandle.h"

namespace brisel3 {

// Full path of fileName in the system folder (GetSystemDirectoryW; a 32-bit process on 64-bit
// Windows is redirected from there to its own folder of system libraries), or the empty text
// when the folder cannot be read.
std::wstring SystemLibraryPath(const wchar_t* fileName);

// Loads the library by its full path, with the libraries it needs searched from its own folder
// first; a bare name would be searched for in the client program's folder (and the current
// folder) before the system's, where anyone who can write there could plant one. Null when
// it cannot be loaded.
UniqueLibrary LoadLibraryByPath(const std::wstring& path) noexcept;

// LoadLibraryByPath(SystemLibraryPath(fileName)).
UniqueLibrary LoadSystemLibrary(const wchar_t* fileName);

}  // namespace brisel3
