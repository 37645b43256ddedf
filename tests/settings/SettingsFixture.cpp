/*
 * Prepares and inspects the registry by direct API calls, so tests can compare what the settings
 * object reports with what is really stored. Setup steps that must succeed throw
 * std::runtime_error, while a missing key or value comes back as an ordinary result. The fixture
 * deletes its company's keys under three roots before pointing the settings object at that
 * company, and the scratch list deletes them again on destruction. Helpers for client arrays,
 * raised errors and handle slots serve the same tests.
 */
#include "SettingsFixture.h"

#include <aclapi.h>
#include <sddl.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>

#include "shared/AutomationError.h"
#include "shared/UniqueHandle.h"

namespace brisel3::test {

namespace {

void Check(LONG result, const char* what)
{
    if (result != ERROR_SUCCESS) throw std::runtime_error(std::string(what) + " failed: " + std::to_string(result));
}

// Replaces the key's DACL by the one sddl describes.
void SetDacl(HKEY root, const std::wstring& path, const wchar_t* sddl)
{
    UniqueHKey key;
    // WRITE_DAC alone is requested because the owner keeps that right even when the DACL grants
    // nothing but reading; asking for more would fail on a key that MakeReadOnly locked.
    Check(::RegOpenKeyExW(root, path.c_str(), 0, WRITE_DAC, key.put()), "RegOpenKeyExW(WRITE_DAC)");
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd, nullptr))
        throw std::runtime_error("security descriptor");
    // The result is held back so that the descriptor is freed before Check can throw.
    const LONG result = ::RegSetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, sd);
    ::LocalFree(sd);
    Check(result, "RegSetKeySecurity");
}

// Removes the key with everything below it, opening up a read-only key first.
void DeleteTree(HKEY root, const std::wstring& path)
{
    UniqueHKey key;
    // This open is only a probe: a missing key must not reach SetDacl, whose Check would throw.
    if (::RegOpenKeyExW(root, path.c_str(), 0, WRITE_DAC, key.put()) == ERROR_SUCCESS) {
        key.reset();
        SetDacl(root, path, L"D:P(A;OICI;KA;;;WD)");
    }
    ::RegDeleteTreeW(root, path.c_str());
    ::RegDeleteKeyW(root, path.c_str());
}

}  // namespace

std::wstring Bitness() { return sizeof(void*) == 8 ? L"64" : L"32"; }

std::optional<StoredValue> ReadStored(HKEY root, const std::wstring& path, const wchar_t* name)
{
    UniqueHKey key;
    if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS) return std::nullopt;
    StoredValue value;
    DWORD size = 0;
    // Without a buffer the call yields just the type and size; the second call then fills a buffer
    // of that size.
    if (::RegQueryValueExW(key.get(), name, nullptr, &value.type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
    value.bytes.resize(size);
    Check(::RegQueryValueExW(key.get(), name, nullptr, &value.type, value.bytes.data(), &size), "RegQueryValueExW");
    value.bytes.resize(size);
    return value;
}

bool KeyExists(HKEY root, const std::wstring& path)
{
    UniqueHKey key;
    return ::RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE, key.put()) == ERROR_SUCCESS;
}

std::vector<std::wstring> ValueNames(HKEY root, const std::wstring& path)
{
    UniqueHKey key;
    Check(::RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE, key.put()), "RegOpenKeyExW");
    std::vector<std::wstring> names;
    for (DWORD i = 0;; ++i) {
        wchar_t name[16384];
        // The call takes the buffer size in characters and overwrites it with the name's length,
        // so it has to be set again each round. 16384 holds the longest value name, 16383
        // characters, and its NUL.
        DWORD length = 16384;
        if (::RegEnumValueW(key.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
    }
    return names;
}

void CreateKey(HKEY root, const std::wstring& path)
{
    UniqueHKey key;
    Check(::RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr),
          "RegCreateKeyExW");
}

void WriteRaw(HKEY root, const std::wstring& path, const char* name, DWORD type, std::string_view bytes)
{
    UniqueHKey key;
    Check(::RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr),
          "RegCreateKeyExW");
    // The A function takes REG_SZ data as ANSI text and stores it as UTF-16, so callers must count
    // the terminating NUL in bytes.
    Check(::RegSetValueExA(key.get(), name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                           static_cast<DWORD>(bytes.size())),
          "RegSetValueExA");
}

StoredValue Text(std::wstring_view text)
{
    StoredValue value{REG_SZ, {}};
    // Low byte first: "A" gives 41 00, and with the terminator 41 00 00 00.
    for (wchar_t c : text) {
        value.bytes.push_back(static_cast<BYTE>(c & 0xFF));
        value.bytes.push_back(static_cast<BYTE>((c >> 8) & 0xFF));
    }
    value.bytes.push_back(0);
    value.bytes.push_back(0);
    return value;
}

StoredValue Bytes(DWORD type, std::vector<BYTE> bytes) { return StoredValue{type, std::move(bytes)}; }

void MakeReadOnly(HKEY root, const std::wstring& path) { SetDacl(root, path, L"D:P(A;;KR;;;WD)"); }

ScratchKeys::~ScratchKeys()
{
    for (auto it = mKeys.rbegin(); it != mKeys.rend(); ++it) DeleteTree(it->root, it->path);
}

void ScratchKeys::Add(HKEY root, std::wstring path)
{
    DeleteTree(root, path);  // left over from an interrupted run
    mKeys.push_back({root, std::move(path)});
}

ScratchSettingsTest::ScratchSettingsTest(const std::wstring& company)
{
    scratch.Add(HKEY_CURRENT_USER, L"Software\\" + company);
    scratch.Add(HKEY_LOCAL_MACHINE, L"Software\\" + company);
    scratch.Add(HKEY_CLASSES_ROOT, company);
    settings.Company(company);
}

OwnedArray::~OwnedArray()
{
    if (mArray) ::SafeArrayDestroy(mArray);
}

SAFEARRAY* OwnedArray::Bytes(LONG lower, ULONG count, VARTYPE type)
{
    SAFEARRAYBOUND bound{count, lower};
    SAFEARRAY* array = ::SafeArrayCreate(type, 1, &bound);
    // Only VT_UI1 arrays are filled; others keep the zeros from SafeArrayCreate. The pattern
    // wraps, so element 255 holds 0 and element 256 holds 1.
    if (array && count && type == VT_UI1) {
        BYTE* data = nullptr;
        ::SafeArrayAccessData(array, reinterpret_cast<void**>(&data));
        for (ULONG i = 0; i < count; ++i) data[i] = static_cast<BYTE>(i + 1);
        ::SafeArrayUnaccessData(array);
    }
    return array;
}

void ExpectRaised(long number, const std::function<void()>& call)
{
    try {
        call();
        ADD_FAILURE() << "no error raised, expected " << number;
    } catch (const AutomationError& e) {
        // Error 9, for example, must arrive as 0x800A0009. An exception of another type is not
        // caught here and reaches the caller.
        EXPECT_EQ(e.Code(), static_cast<HRESULT>(0x800A0000 + number));
        EXPECT_EQ(e.Number(), number);
        EXPECT_EQ(e.Source(), L"PBrisel3");
        EXPECT_EQ(e.Description(), number == 6 ? L"Overflow" : number == 9 ? L"Subscript out of range" : L"Type mismatch");
    }
}

std::size_t NextHandleSlot()
{
    // The event takes the lowest free slot and gives it back on return, so measuring does not
    // shift the result. A handle value of 0x5C is slot 23.
    UniqueHandle probe(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!probe) throw std::runtime_error("CreateEventW failed");
    // Handle values step by 4.
    return static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(probe.get()) / 4);
}

std::wstring RegQuery(const std::wstring& key, const std::wstring& valueName)
{
    std::wstring command = L"reg query \"" + key + L"\"";
    if (!valueName.empty()) command += L" /v \"" + valueName + L"\"";
    FILE* pipe = ::_wpopen(command.c_str(), L"rt");
    if (!pipe) throw std::runtime_error("reg query did not start");
    std::wstring output;
    wchar_t line[1024];
    while (std::fgetws(line, 1024, pipe)) output += line;
    ::_pclose(pipe);
    return output;
}

}  // namespace brisel3::test
