#pragma once
// Helpers for the settings tests under Wine: a test fixture whose settings object writes below
// scratch keys, reading back what a member stored from the real registry, writing raw values, a
// client's byte array, the check of a raised error, the process's own handle count, and
// reg.exe's view of a key.
#include <windows.h>
#include <oleauto.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "settings/CRegSettings.h"

namespace brisel3::test {

// "32" or "64": keeps the names of the two bitnesses' test programs apart.
std::wstring Bitness();

struct StoredValue {
    DWORD type = 0;
    std::vector<BYTE> bytes;
    bool operator==(const StoredValue&) const = default;
};

// The value as the registry holds it (read with the wide functions, so a text comes back as
// UTF-16 bytes with whatever terminator is stored); a null name is the unnamed value.
std::optional<StoredValue> ReadStored(HKEY root, const std::wstring& path, const wchar_t* name);
bool KeyExists(HKEY root, const std::wstring& path);
std::vector<std::wstring> ValueNames(HKEY root, const std::wstring& path);

// Writes a value's raw bytes with RegSetValueExA, creating the key when needed.
void WriteRaw(HKEY root, const std::wstring& path, const char* name, DWORD type, std::string_view bytes);
// Creates a key (and the keys above it).
void CreateKey(HKEY root, const std::wstring& path);

// A REG_SZ value as stored: the text's UTF-16 bytes and a NUL.
StoredValue Text(std::wstring_view text);
StoredValue Bytes(DWORD type, std::vector<BYTE> bytes);

// Gives a key a DACL that grants everyone read access only, so that opening it with full
// access fails; the key stays deletable by its owner, since the owner may rewrite the DACL.
void MakeReadOnly(HKEY root, const std::wstring& path);

// Keys (with everything below them) that a test creates, removed when the object goes. A
// read-only key is opened up again first.
class ScratchKeys {
public:
    ScratchKeys() = default;
    ~ScratchKeys();
    ScratchKeys(const ScratchKeys&) = delete;
    ScratchKeys& operator=(const ScratchKeys&) = delete;
    void Add(HKEY root, std::wstring path);

private:
    struct Entry {
        HKEY root;
        std::wstring path;
    };
    std::vector<Entry> mKeys;
};

// A test whose settings object writes below a company of its own: the company's keys under the
// three roots are removed before and after each test.
class ScratchSettingsTest : public ::testing::Test {
protected:
    explicit ScratchSettingsTest(const std::wstring& company);
    ScratchKeys scratch;
    settings::CRegSettings settings;
};

// A SAFEARRAY the test owns, destroyed with the object.
class OwnedArray {
public:
    explicit OwnedArray(SAFEARRAY* array) : mArray(array) {}
    ~OwnedArray();
    OwnedArray(const OwnedArray&) = delete;
    OwnedArray& operator=(const OwnedArray&) = delete;
    SAFEARRAY** Address() { return &mArray; }

    // One dimension of bytes with the given bounds, filled with 1, 2, 3, ...
    static SAFEARRAY* Bytes(LONG lower, ULONG count, VARTYPE type = VT_UI1);

private:
    SAFEARRAY* mArray;
};

// Expects call to raise the library's own error number: its HRESULT, source and description.
void ExpectRaised(long number, const std::function<void()>& call);

// The slot the process's next handle takes. Handles are handed out from the lowest free slot,
// so it stays put over calls that close every handle they open and moves up by one for each
// handle left open. (Counting the process's entries in the system's handle table instead
// crashes Wine's server while other processes come and go.)
std::size_t NextHandleSlot();

// The output of "reg query <key> [/v name]", run from this process (so in its registry view).
std::wstring RegQuery(const std::wstring& key, const std::wstring& valueName = {});

}  // namespace brisel3::test
