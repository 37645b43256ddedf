/*
 * Wraps the ANSI registry functions behind UTF-16 names and owned key handles. OpenKey or
 * CreateKey supplies the handle that the value, deletion and enumeration calls then work on. Each
 * wrapper holds its converted text in a local that lasts through the call and hands the registry's
 * result code back unchanged, leaving the caller to judge it.
 */
#include "settings/RegistryCalls.h"

#include <optional>

#include "shared/AnsiText.h"

namespace brisel3::settings {

namespace {

// A value name in ANSI; "*" is the key's unnamed value and passes as a null pointer.
class ValueName {
public:
    explicit ValueName(std::wstring_view key)
    {
        // An empty key still fills the optional, so it passes as an empty string; only "*" leaves
        // it unset and gives null.
        if (key != L"*") mAnsi = ToAnsi(key);
    }
    // The pointer is valid only while this object lives, so callers keep it in a named local.
    const char* get() const noexcept { return mAnsi ? mAnsi->c_str() : nullptr; }

private:
    std::optional<std::string> mAnsi;
};

// The predefined key of a root handle value (sign-extended, as the headers define them).
HKEY RootKey(std::uint32_t root) noexcept
{
    // Going through signed LONG fills the upper half in a 64-bit process: 0x80000001 becomes
    // 0xFFFFFFFF80000001, the value of HKEY_CURRENT_USER.
    return reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(root)));
}

}  // namespace

LONG OpenKey(std::uint32_t root, std::wstring_view path, REGSAM access, UniqueHKey& key)
{
    const std::string ansiPath = ToAnsi(path);
    HKEY opened = nullptr;
    const LONG result = ::RegOpenKeyExA(RootKey(root), ansiPath.c_str(), 0, access, &opened);
    if (result == ERROR_SUCCESS) key.reset(opened);
    return result;
}

LONG CreateKey(std::uint32_t root, std::wstring_view path, UniqueHKey& key)
{
    const std::string ansiPath = ToAnsi(path);
    HKEY created = nullptr;
    DWORD disposition = 0;
    const LONG result = ::RegCreateKeyExA(RootKey(root), ansiPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                          kAllAccess, nullptr, &created, &disposition);
    if (result == ERROR_SUCCESS) key.reset(created);
    return result;
}

LONG QueryValueSize(HKEY key, std::wstring_view name, DWORD& size)
{
    const ValueName valueName(name);
    DWORD type = 0;
    size = 0;
    return ::RegQueryValueExA(key, valueName.get(), nullptr, &type, nullptr, &size);
}

LONG QueryValueData(HKEY key, std::wstring_view name, DWORD size, std::string& bytes)
{
    const ValueName valueName(name);
    bytes.assign(size, ' ');
    DWORD type = 0;
    // The call overwrites count, not the caller's size; if the data has shrunk since the size
    // query, the tail of bytes stays blank.
    DWORD count = size;
    return ::RegQueryValueExA(key, valueName.get(), nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &count);
}

LONG SetTextValue(HKEY key, std::wstring_view name, std::wstring_view text)
{
    const ValueName valueName(name);
    // std::string keeps a NUL after its last byte: the one NUL that follows the text.
    const std::string data = ToAnsi(text);
    // Counting stops at the first NUL, so anything after an embedded one is not stored.
    const int count = ::lstrlenA(data.c_str());
    return ::RegSetValueExA(key, valueName.get(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                            static_cast<DWORD>(count));
}

LONG SetValue(HKEY key, std::wstring_view name, DWORD type, const BYTE* data, DWORD count)
{
    const ValueName valueName(name);
    return ::RegSetValueExA(key, valueName.get(), 0, type, data, count);
}

LONG DeleteValue(HKEY key, std::wstring_view name)
{
    const ValueName valueName(name);
    return ::RegDeleteValueA(key, valueName.get());
}

LONG DeleteSubKey(HKEY key, std::wstring_view subKey)
{
    const std::string ansiName = ToAnsi(subKey);
    // The registry refuses to delete a key that still has sub-keys, and that failure is returned.
    return ::RegDeleteKeyA(key, ansiName.c_str());
}

LONG EnumValueName(HKEY key, std::int32_t index, std::string& buffer, DWORD& length)
{
    buffer.assign(kValueNameBuffer, '\0');
    // Goes in as the buffer's capacity and comes back as the name's length, so it is set anew for
    // every call.
    length = kValueNameBuffer;
    return ::RegEnumValueA(key, static_cast<DWORD>(index), buffer.data(), &length, nullptr, nullptr, nullptr, nullptr);
}

LONG EnumKeyName(HKEY key, std::int32_t index, std::wstring& buffer)
{
    std::string name(kKeyNameBuffer, '\0');
    const LONG result = ::RegEnumKeyA(key, static_cast<DWORD>(index), name.data(), kKeyNameBuffer);
    buffer = FromAnsi(name);
    return result;
}

}  // namespace brisel3::settings
