/*
 * Swaps the registry entries of one type library for a chosen test state and puts the earlier ones
 * back afterwards. The constructor copies the whole key tree into memory, Set deletes the tree and
 * writes the entries of one state, and the destructor deletes whatever is there and writes the
 * copy back. Read and Write are mirror images that recurse through the subkeys, and registry
 * failures on the way become exceptions through Check. The registry is shared by the whole machine
 * view, so two of these objects should not overlap in time.
 */
#include "AutomationLibraryRegistry.h"

#include <oleauto.h>

#include <stdexcept>

#include "ProgramFolder.h"
#include "shared/UniqueHandle.h"

namespace brisel3::test {

namespace {

// Relative to HKEY_CLASSES_ROOT. It also serves as the name of the snapshot's top node, so Write
// can recreate the full path from there.
const std::wstring kLibraryKey = L"TypeLib\\{000204EF-0000-0000-C000-000000000046}";

void Check(LSTATUS status, const char* what)
{
    if (status != ERROR_SUCCESS) throw std::runtime_error(std::string(what) + " failed: " + std::to_string(status));
}

// RegCreateKeyExW opens the key if it exists and creates missing parents on the way, so callers
// need not build a path level by level.
UniqueHKey Create(HKEY parent, const std::wstring& path)
{
    UniqueHKey key;
    Check(::RegCreateKeyExW(parent, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr), "RegCreateKeyExW");
    return key;
}

// Sets the key's default value, which is what the null value name means. The size is in bytes and
// includes the terminating null: "0" is stored as 2 * sizeof(wchar_t) = 4 bytes.
void SetText(HKEY parent, const std::wstring& path, const std::wstring& text)
{
    UniqueHKey key = Create(parent, path);
    Check(::RegSetValueExW(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
          "RegSetValueExW");
}

AutomationLibraryRegistry::Key Read(HKEY key, const std::wstring& name)
{
    AutomationLibraryRegistry::Key tree;
    tree.name = name;
    for (DWORD i = 0;; ++i) {
        // Registry value names have at most 16383 characters, so this buffer holds the longest one
        // and its null.
        wchar_t valueName[16384];
        DWORD nameLength = 16384, type = 0, size = 0;
        // With no data buffer this call only reports the name, type and data size. Any failure,
        // not just the end of the list, finishes the loop.
        if (::RegEnumValueW(key, i, valueName, &nameLength, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
        AutomationLibraryRegistry::Value value{std::wstring(valueName, nameLength), type, std::vector<BYTE>(size)};
        // The first call replaced the buffer capacity with the length of the name, so it must be
        // reset before the second call or that call would find the buffer too small.
        nameLength = 16384;
        Check(::RegEnumValueW(key, i, valueName, &nameLength, nullptr, &type, value.data.data(), &size), "RegEnumValueW");
        value.data.resize(size);
        tree.values.push_back(std::move(value));
    }
    for (DWORD i = 0;; ++i) {
        wchar_t subkeyName[256];
        DWORD nameLength = 256;
        if (::RegEnumKeyExW(key, i, subkeyName, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        UniqueHKey subkey;
        Check(::RegOpenKeyExW(key, subkeyName, 0, KEY_READ, subkey.put()), "RegOpenKeyExW");
        // Subkeys carry only their own short name, while the top node carries the path it was
        // given. Write relies on this when it creates each node below its parent.
        tree.subkeys.push_back(Read(subkey.get(), subkeyName));
    }
    return tree;
}

void Write(HKEY parent, const AutomationLibraryRegistry::Key& tree)
{
    UniqueHKey key = Create(parent, tree.name);
    for (const auto& value : tree.values)
        Check(::RegSetValueExW(key.get(), value.name.c_str(), 0, value.type, value.data.data(),
                               static_cast<DWORD>(value.data.size())),
              "RegSetValueExW");
    for (const auto& subkey : tree.subkeys) Write(key.get(), subkey);
}

void Remove()
{
    // A tree that is already absent counts as removed, so this can run before the first
    // registration and after a state that registers nothing.
    const LSTATUS status = ::RegDeleteTreeW(HKEY_CLASSES_ROOT, kLibraryKey.c_str());
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) Check(status, "RegDeleteTreeW");
}

// One version's entries, for the given platforms, pointing at the stand-in beside the tests.
void RegisterVersion(const std::wstring& version, std::initializer_list<const wchar_t*> platforms)
{
    // For 6.0 and win32 the path becomes the library key followed by \6.0\9\win32, whose default
    // value is the full path of the type library file.
    const std::wstring versionKey = kLibraryKey + L"\\" + version;
    SetText(HKEY_CLASSES_ROOT, versionKey, L"Visual Basic For Applications");
    SetText(HKEY_CLASSES_ROOT, versionKey + L"\\FLAGS", L"0");
    SetText(HKEY_CLASSES_ROOT, versionKey + L"\\HELPDIR", ProgramFolder());
    for (const wchar_t* platform : platforms)
        SetText(HKEY_CLASSES_ROOT, versionKey + L"\\9\\" + platform, ProgramFolder() + L"VBA6.tlb");
}

}  // namespace

const char* Name(AutomationLibraryState state)
{
    switch (state) {
    case AutomationLibraryState::NotRegistered: return "not registered";
    case AutomationLibraryState::OnlyVersion42: return "only 4.2";
    case AutomationLibraryState::Only60Win32: return "only 6.0 win32";
    case AutomationLibraryState::Only60ForThisBitness: return "6.0 for this bitness";
    }
    // Reached only for a value outside the enumerators, which a cast could produce.
    return "?";
}

AutomationLibraryRegistry::AutomationLibraryRegistry()
{
    UniqueHKey key;
    // Failure to open is taken as "was not registered", and the destructor then leaves the key
    // absent.
    mExisted = ::RegOpenKeyExW(HKEY_CLASSES_ROOT, kLibraryKey.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
    if (mExisted) mSnapshot = Read(key.get(), kLibraryKey);
}

AutomationLibraryRegistry::~AutomationLibraryRegistry()
{
    // An exception leaving a destructor would end the program, so a failed restore is swallowed
    // here.
    try {
        Remove();
        if (mExisted) Write(HKEY_CLASSES_ROOT, mSnapshot);
    } catch (const std::exception&) {
        // The next test program registers the stand-in again at its start.
    }
}

void AutomationLibraryRegistry::Set(AutomationLibraryState state)
{
    // Removing first keeps states from mixing: without it, 4.2 entries from an earlier call would
    // survive beside 6.0.
    Remove();
    switch (state) {
    case AutomationLibraryState::NotRegistered: break;
    case AutomationLibraryState::OnlyVersion42: RegisterVersion(L"4.2", {L"win32", L"win64"}); break;
    case AutomationLibraryState::Only60Win32: RegisterVersion(L"6.0", {L"win32"}); break;
    case AutomationLibraryState::Only60ForThisBitness:
        // The pointer size tells the bitness of this process: 8 bytes selects win64, 4 bytes
        // win32.
        RegisterVersion(L"6.0", {sizeof(void*) == 8 ? L"win64" : L"win32"});
        break;
    }
}

}  // namespace brisel3::test
