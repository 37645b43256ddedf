#pragma once
// Process-wide facts of the library: its module handle, and the object and lock counts that
// decide whether the DLL may be unloaded. The counts change atomically because objects live on
// many client threads.
#include <windows.h>

#include <string>

namespace brisel3::automation {

void SetModuleHandle(HMODULE module) noexcept;
// The DLL's own module; in a program that links the library statically, the program itself.
HMODULE ModuleHandle() noexcept;
// Full path of ModuleHandle(), as registration writes it.
std::wstring ModuleFullPath();
// The same file named so that calls limited to MAX_PATH characters can open it (the type
// library loader among them): the full path when it fits, else its short form where the volume
// keeps short names, else the full path.
std::wstring ModulePath();

void ObjectCreated() noexcept;
void ObjectDestroyed() noexcept;
void LockAdded() noexcept;
void LockRemoved() noexcept;
bool CanUnload() noexcept;

}  // namespace brisel3::automation
