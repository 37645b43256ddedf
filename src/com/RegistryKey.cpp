/*
 * Wraps the Win32 registry calls so that callers get owned key handles, optional values and
 * exceptions instead of status codes. The view flag is merged into the access rights of each open
 * or create, and later calls on that handle stay in the same view. A missing key or value is an
 * ordinary result when reading, testing or deleting; a denied access is one only in the two
 * IfAllowed functions.
 */
#include "com/RegistryKey.h"

#include "shared/AutomationError.h"
#include "shared/ErrorNumbers.h"

namespace brisel3::com {

namespace {

// Wraps the Win32 code as an HRESULT, so access denied, code 5, becomes 0x80070005. Being
// noreturn, it lets KeyExists end without a return value.
[[noreturn]] void ThrowRegistryError(LSTATUS status, const std::wstring& what)
{
    throw AutomationError(HRESULT_FROM_WIN32(static_cast<unsigned long>(status)), std::wstring(kErrorSource),
                          L"Registry: cannot " + what);
}

// Windows reports a missing key or value with the first code and may use the second for a missing
// part of the path.
bool IsAbsent(LSTATUS status) noexcept { return status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND; }

}  // namespace

// Missing keys along the path are created too, so the entries of a registration need no parent
// written first.
UniqueHKey CreateKey(HKEY root, const std::wstring& path, REGSAM view)
{
    UniqueHKey key;
    const LSTATUS status = ::RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                             KEY_READ | KEY_WRITE | view, nullptr, key.put(), nullptr);
    if (status != ERROR_SUCCESS) ThrowRegistryError(status, L"create " + path);
    return key;
}

UniqueHKey CreateKeyIfAllowed(HKEY root, const std::wstring& path, REGSAM view)
{
    UniqueHKey key;
    const LSTATUS status = ::RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                             KEY_READ | KEY_WRITE | view, nullptr, key.put(), nullptr);
    // Only a refusal gives the empty key; any other failure still throws, so callers must test the
    // result before use.
    if (status == ERROR_ACCESS_DENIED) return {};
    if (status != ERROR_SUCCESS) ThrowRegistryError(status, L"create " + path);
    return key;
}

UniqueHKey OpenKeyIfAllowed(HKEY root, const std::wstring& path, REGSAM view)
{
    UniqueHKey key;
    const LSTATUS status = ::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | KEY_WRITE | view, key.put());
    if (status == ERROR_ACCESS_DENIED || IsAbsent(status)) return {};
    if (status != ERROR_SUCCESS) ThrowRegistryError(status, L"open " + path);
    return key;
}

void SetString(HKEY key, const std::wstring& name, const std::wstring& value, DWORD type)
{
    // The size is in bytes and counts the terminator: "Apartment", with 9 characters of 2 bytes,
    // is stored as 20.
    const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    const LSTATUS status = ::RegSetValueExW(key, name.empty() ? nullptr : name.c_str(), 0, type,
                                            reinterpret_cast<const BYTE*>(value.c_str()), bytes);
    if (status != ERROR_SUCCESS) ThrowRegistryError(status, L"set value " + name);
}

void SetDword(HKEY key, const std::wstring& name, DWORD value)
{
    const LSTATUS status = ::RegSetValueExW(key, name.empty() ? nullptr : name.c_str(), 0, REG_DWORD,
                                            reinterpret_cast<const BYTE*>(&value), sizeof value);
    if (status != ERROR_SUCCESS) ThrowRegistryError(status, L"set value " + name);
}

std::optional<std::wstring> ReadString(HKEY key, const std::wstring& name)
{
    const wchar_t* valueName = name.empty() ? nullptr : name.c_str();
    for (;;) {
        DWORD type = 0, bytes = 0;
        // The first call passes no buffer and asks only for the type and size.
        LSTATUS status = ::RegQueryValueExW(key, valueName, nullptr, &type, nullptr, &bytes);
        if (IsAbsent(status)) return std::nullopt;
        if (status != ERROR_SUCCESS) ThrowRegistryError(status, L"read value " + name);
        // A value of another type is treated like a missing one.
        if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
        // One character more than reported leaves room for an odd byte count or a missing
        // terminator.
        std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
        DWORD got = static_cast<DWORD>(text.size() * sizeof(wchar_t));
        status = ::RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &got);
        if (status == ERROR_MORE_DATA) continue;  // it grew in between
        if (IsAbsent(status)) return std::nullopt;
        if (status != ERROR_SUCCESS) ThrowRegistryError(status, L"read value " + name);
        // Stored text may end with no terminator or with several. "abc" stored in 8 bytes is cut
        // to 4 characters here, and the loop below strips the null to leave 3.
        text.resize(got / sizeof(wchar_t));
        while (!text.empty() && text.back() == L'\0') text.pop_back();
        return text;
    }
}

// Only a missing key gives false; a key that exists but may not be read throws, so it is not
// mistaken for an absent one.
bool KeyExists(HKEY root, const std::wstring& path, REGSAM view)
{
    UniqueHKey key;
    const LSTATUS status = ::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, key.put());
    if (status == ERROR_SUCCESS) return true;
    if (IsAbsent(status)) return false;
    ThrowRegistryError(status, L"open " + path);
}

bool HasSubkeys(HKEY root, const std::wstring& path, REGSAM view)
{
    UniqueHKey key;
    LSTATUS status = ::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, key.put());
    if (IsAbsent(status)) return false;
    if (status != ERROR_SUCCESS) ThrowRegistryError(status, L"open " + path);
    DWORD subkeys = 0;
    status = ::RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr);
    if (status != ERROR_SUCCESS) ThrowRegistryError(status, L"query " + path);
    return subkeys != 0;
}

void DeleteTree(HKEY root, const std::wstring& path, REGSAM view)
{
    // Splits off the last level, because the key is deleted by name through its parent. A path
    // without a backslash, such as the ProgID, has the root itself as parent.
    const auto split = path.find_last_of(L'\\');
    const std::wstring parentPath = split == std::wstring::npos ? std::wstring() : path.substr(0, split);
    const std::wstring name = split == std::wstring::npos ? path : path.substr(split + 1);

    UniqueHKey parent;
    LSTATUS status = ::RegOpenKeyExW(root, parentPath.empty() ? nullptr : parentPath.c_str(), 0,
                                     KEY_READ | KEY_WRITE | view, parent.put());
    if (IsAbsent(status)) return;
    if (status != ERROR_SUCCESS) ThrowRegistryError(status, L"open " + parentPath);

    {
        // The block closes this handle before the key itself is deleted, as a key deleted while
        // still open lingers until its last handle is closed.
        UniqueHKey key;
        status = ::RegOpenKeyExW(parent.get(), name.c_str(), 0, KEY_READ | KEY_WRITE | DELETE | view, key.put());
        if (IsAbsent(status)) return;
        if (status != ERROR_SUCCESS) ThrowRegistryError(status, L"open " + path);
        // With no subkey name this empties the key but leaves the key itself, in the view the
        // handle was opened with.
        status = ::RegDeleteTreeW(key.get(), nullptr);
        if (status != ERROR_SUCCESS && !IsAbsent(status)) ThrowRegistryError(status, L"delete below " + path);
    }
    // RegDeleteKeyExW refuses a key that still has subkeys, so the emptying has to come first. A
    // key that vanished meanwhile counts as deleted.
    status = ::RegDeleteKeyExW(parent.get(), name.c_str(), view, 0);
    if (status != ERROR_SUCCESS && !IsAbsent(status)) ThrowRegistryError(status, L"delete " + path);
}

}  // namespace brisel3::com
