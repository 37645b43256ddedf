#pragma once
// The registry as the settings object reaches it: the ANSI functions of advapi32 and lstrlenA,
// called with exactly the arguments the settings layout relies on. Text goes to the process's
// ANSI code page just before each call; a buffer a call fills comes back to UTF-16 over its
// whole length, and the caller cuts it. Every call returns the registry's result code, which
// Succeeded turns into a member's Boolean result.
#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "shared/UniqueHandle.h"

namespace brisel3::settings {

inline constexpr REGSAM kQueryValue = 0x1;      // KEY_QUERY_VALUE, only to read one value
inline constexpr REGSAM kAllAccess = 0xF003F;   // KEY_ALL_ACCESS, every other open or create
inline constexpr DWORD kValueNameBuffer = 2000;  // characters for one value name
inline constexpr DWORD kKeyNameBuffer = 256;     // characters for one sub-key name

// The Boolean result of a storing or deleting member: True exactly when its call succeeded.
inline VARIANT_BOOL Succeeded(LONG result) noexcept { return result == ERROR_SUCCESS ? VARIANT_TRUE : VARIANT_FALSE; }

// root is a handle value of SettingsScope.h; key receives the handle only on success.
LONG OpenKey(std::uint32_t root, std::wstring_view path, REGSAM access, UniqueHKey& key);
// Opens the key, creating it and any missing key above it: non-volatile, full access.
LONG CreateKey(std::uint32_t root, std::wstring_view path, UniqueHKey& key);

// In every value call the name "*" stands for the key's unnamed value (a null name).
// Size query: no data buffer, byte count 0 in, the data's byte size out.
LONG QueryValueSize(HKEY key, std::wstring_view name, DWORD& size);
// Data query into a buffer of size blanks; bytes is the whole buffer afterwards, in ANSI.
LONG QueryValueData(HKEY key, std::wstring_view name, DWORD size, std::string& bytes);
// REG_SZ: the ANSI text and one NUL byte, with lstrlenA's count (the NUL not counted).
LONG SetTextValue(HKEY key, std::wstring_view name, std::wstring_view text);
LONG SetValue(HKEY key, std::wstring_view name, DWORD type, const BYTE* data, DWORD count);
LONG DeleteValue(HKEY key, std::wstring_view name);
LONG DeleteSubKey(HKEY key, std::wstring_view subKey);

// RegEnumValueA into 2000 NULs with count 2000: buffer is the whole buffer in ANSI, length the
// name length in bytes that the call returned.
LONG EnumValueName(HKEY key, std::int32_t index, std::string& buffer, DWORD& length);
// RegEnumKeyA into 256 NULs: buffer is the whole buffer converted back.
LONG EnumKeyName(HKEY key, std::int32_t index, std::wstring& buffer);

}  // namespace brisel3::settings
