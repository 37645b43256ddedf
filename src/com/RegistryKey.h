#pragma once
// Thin adapter over the registry calls that registration needs. Every key is opened in one
// explicit registry view (32-bit or 64-bit) so that each build writes its own class entries;
// failures throw AutomationError with the Win32 code as HRESULT.
#include <windows.h>

#include <string>

#include "shared/UniqueHandle.h"

namespace brisel3::com {

// The registry view this build's own entries live in, and the view of the other bitness.
inline constexpr REGSAM kOwnView = sizeof(void*) == 8 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
inline constexpr REGSAM kOtherView = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;

// Creates (or opens) root\path for writing.
UniqueHKey CreateKey(HKEY root, const std::wstring& path, REGSAM view);
// Sets a REG_SZ value; an empty name sets the key's default value.
void SetString(HKEY key, const std::wstring& name, const std::wstring& value);
bool KeyExists(HKEY root, const std::wstring& path, REGSAM view);
// Whether root\path exists and has at least one subkey.
bool HasSubkeys(HKEY root, const std::wstring& path, REGSAM view);
// Removes root\path with everything below it; a key that is not there counts as removed.
void DeleteTree(HKEY root, const std::wstring& path, REGSAM view);

}  // namespace brisel3::com
