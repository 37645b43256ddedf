#pragma once
// Thin adapter over the registry calls that registration needs. Every key is opened in one
// explicit registry view (32-bit or 64-bit) so that each build writes its own class entries;
// failures throw AutomationError with the Win32 code as HRESULT.
#include <windows.h>

#include <optional>
#include <string>

#include "shared/UniqueHandle.h"

namespace brisel3::com {

// The registry view this build's own entries live in, and the view of the other bitness.
inline constexpr REGSAM kOwnView = sizeof(void*) == 8 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
inline constexpr REGSAM kOtherView = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;

// Creates (or opens) root\path for writing.
UniqueHKey CreateKey(HKEY root, const std::wstring& path, REGSAM view);
// The same, but an empty key where the caller may not write there (access denied).
UniqueHKey CreateKeyIfAllowed(HKEY root, const std::wstring& path, REGSAM view);
// Opens root\path for reading and writing: an empty key where it is missing or the caller may
// not write there.
UniqueHKey OpenKeyIfAllowed(HKEY root, const std::wstring& path, REGSAM view);
// Sets a REG_SZ (or REG_EXPAND_SZ) value; an empty name sets the key's default value.
void SetString(HKEY key, const std::wstring& name, const std::wstring& value, DWORD type = REG_SZ);
void SetDword(HKEY key, const std::wstring& name, DWORD value);
// A REG_SZ or REG_EXPAND_SZ value as stored (not expanded); nothing when it is missing.
std::optional<std::wstring> ReadString(HKEY key, const std::wstring& name);
bool KeyExists(HKEY root, const std::wstring& path, REGSAM view);
// Whether root\path exists and has at least one subkey.
bool HasSubkeys(HKEY root, const std::wstring& path, REGSAM view);
// Removes root\path with everything below it; a key that is not there counts as removed.
void DeleteTree(HKEY root, const std::wstring& path, REGSAM view);

}  // namespace brisel3::com
