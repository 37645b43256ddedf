// Self-registration in this build's own registry view, read back with the registry API, and
// creation through COM by CLSID and ProgID, in-process and across apartments.
#include <windows.h>
#include <oleauto.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <PBrisel3.h>

#include "ComExpectations.h"
#include "LateBound.h"
#include "RealServer.h"
#include "TestFiles.h"
#include "shared/UniqueBstr.h"
#include "shared/UniqueHandle.h"

namespace brisel3::test {
namespace {

constexpr REGSAM kOwnView = sizeof(void*) == 8 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
constexpr REGSAM kOtherView = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
const std::wstring kClassKey = L"CLSID\\{7B61AA78-594A-48B3-A8C5-6AC8012409E7}";
const std::wstring kProgId = L"PBrisel3.CBrisel3";
const std::wstring kLibId = L"{91D44626-7B46-4DCB-815A-6CCACE9BB3C8}";

// A REG_SZ value under HKCR in this build's view, or nothing.
std::optional<std::wstring> Value(const std::wstring& path, const wchar_t* name = nullptr)
{
    UniqueHKey key;
    if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ | kOwnView, key.put()) != ERROR_SUCCESS) return std::nullopt;
    wchar_t data[1024] = {};
    DWORD size = sizeof data - sizeof(wchar_t);
    DWORD type = 0;
    if (::RegQueryValueExW(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) != ERROR_SUCCESS) return std::nullopt;
    if (type != REG_SZ) return L"<not REG_SZ>";
    return std::wstring(data, wcsnlen(data, size / sizeof(wchar_t)));
}

// Every key and value below HKCR\path in a view, as "subkey\" for a key and "subkey|name" for a
// value, mapped to the value's type and data; empty when the key is absent.
using RegistryTree = std::map<std::wstring, std::wstring>;
void ReadTree(HKEY key, const std::wstring& at, RegistryTree& tree)
{
    tree[at + L"\\"] = L"<key>";
    for (DWORD i = 0;; ++i) {
        wchar_t name[16384];
        DWORD nameLength = 16384;
        BYTE data[4096];
        DWORD dataSize = sizeof data;
        DWORD type = 0;
        if (::RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data, &dataSize) != ERROR_SUCCESS) break;
        std::wstring text = std::to_wstring(type) + L":";
        if (type == REG_SZ || type == REG_EXPAND_SZ)
            text += std::wstring(reinterpret_cast<const wchar_t*>(data), wcsnlen(reinterpret_cast<const wchar_t*>(data), dataSize / sizeof(wchar_t)));
        else
            for (DWORD b = 0; b < dataSize; ++b) text += std::to_wstring(data[b]) + L",";
        tree[at + L"|" + std::wstring(name, nameLength)] = text;
    }
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameLength = 256;
        if (::RegEnumKeyExW(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        UniqueHKey subkey;
        if (::RegOpenKeyExW(key, name, 0, KEY_READ, subkey.put()) != ERROR_SUCCESS) continue;
        ReadTree(subkey.get(), at + L"\\" + name, tree);
    }
}
RegistryTree Tree(const std::wstring& path, REGSAM view)
{
    RegistryTree tree;
    UniqueHKey key;
    if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ | view, key.put()) == ERROR_SUCCESS)
        ReadTree(key.get(), path, tree);
    return tree;
}
// The tree without the key at path and everything below it.
RegistryTree Without(RegistryTree tree, const std::wstring& path)
{
    std::erase_if(tree, [&](const auto& entry) {
        const std::wstring& at = entry.first;
        return at.starts_with(path) && (at.size() == path.size() || at[path.size()] == L'\\' || at[path.size()] == L'|');
    });
    return tree;
}

void SetString(const std::wstring& path, const std::wstring& value, REGSAM view)
{
    UniqueHKey key;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, key.put(),
                                nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(::RegSetValueExW(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                               static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

void DeleteKey(const std::wstring& path, REGSAM view)
{
    {
        UniqueHKey key;
        if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_ALL_ACCESS | view, key.put()) != ERROR_SUCCESS) return;
        ::RegDeleteTreeW(key.get(), nullptr);
    }
    ::RegDeleteKeyExW(HKEY_CLASSES_ROOT, path.c_str(), view, 0);
}

// A folder below the temp folder whose path alone is longer than MAX_PATH, holding a copy of
// the DLL; the copy's full path.
std::wstring CopyToLongPath(const TempFolder& temp)
{
    std::wstring folder = temp.Path();
    for (int level = 0; folder.size() < 300; ++level) {
        folder += L"level" + std::to_wstring(level) + L"-" + std::wstring(40, L'x') + L"\\";
        if (!::CreateDirectoryW(folder.c_str(), nullptr)) return {};
    }
    const std::wstring path = folder + L"Brisel3.dll";
    if (!::CopyFileW(RealDllPath().c_str(), path.c_str(), TRUE)) return {};
    return path;
}

const std::wstring kEventSourceKey = L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Ekro";

// The event source's key as the registry holds it: each value as "type:data", or nothing when
// the key is missing.
std::optional<std::map<std::wstring, std::wstring>> EventSource()
{
    UniqueHKey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kEventSourceKey.c_str(), 0, KEY_READ | kOwnView, key.put()) != ERROR_SUCCESS)
        return std::nullopt;
    std::map<std::wstring, std::wstring> values;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256] = {};
        DWORD nameLength = 256, type = 0;
        BYTE data[4096] = {};
        DWORD size = sizeof data - sizeof(wchar_t);
        if (::RegEnumValueW(key.get(), i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
        std::wstring shown;
        if (type == REG_DWORD)
            shown = L"REG_DWORD:" + std::to_wstring(*reinterpret_cast<const DWORD*>(data));
        else if (type == REG_EXPAND_SZ || type == REG_SZ)
            shown = std::wstring(type == REG_SZ ? L"REG_SZ:" : L"REG_EXPAND_SZ:") + reinterpret_cast<const wchar_t*>(data);
        else
            shown = L"type " + std::to_wstring(type);
        values[name] = shown;
    }
    DWORD subkeys = 0;
    ::RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (subkeys) values[L"<subkeys>"] = std::to_wstring(subkeys);
    return values;
}

std::map<std::wstring, std::wstring> EventSourceOf(const std::wstring& messageFiles)
{
    return {{L"EventMessageFile", L"REG_EXPAND_SZ:" + messageFiles}, {L"TypesSupported", L"REG_DWORD:1"}};
}

// The event source as a test found it, put back when the snapshot goes; in between the key is
// the test's alone.
class EventSourceSnapshot {
public:
    EventSourceSnapshot() : mBefore(EventSource()) { ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kEventSourceKey.c_str()); }
    ~EventSourceSnapshot()
    {
        ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kEventSourceKey.c_str());
        ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kEventSourceKey.c_str(), kOwnView, 0);
        if (!mBefore) return;
        UniqueHKey key;
        if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kEventSourceKey.c_str(), 0, nullptr, 0, KEY_WRITE | kOwnView, nullptr,
                              key.put(), nullptr) != ERROR_SUCCESS)
            return;
        for (const auto& [name, shown] : *mBefore) {
            const auto colon = shown.find(L':');
            if (colon == std::wstring::npos) continue;
            const std::wstring type = shown.substr(0, colon), data = shown.substr(colon + 1);
            if (type == L"REG_DWORD") {
                const DWORD number = std::stoul(data);
                ::RegSetValueExW(key.get(), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
            } else {
                ::RegSetValueExW(key.get(), name.c_str(), 0, type == L"REG_SZ" ? REG_SZ : REG_EXPAND_SZ,
                                 reinterpret_cast<const BYTE*>(data.c_str()), static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
            }
        }
    }
    EventSourceSnapshot(const EventSourceSnapshot&) = delete;
    EventSourceSnapshot& operator=(const EventSourceSnapshot&) = delete;

private:
    std::optional<std::map<std::wstring, std::wstring>> mBefore;
};

class RegistrationApiTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(server.Unregister(), S_OK); }
    void TearDown() override { EXPECT_EQ(server.Unregister(), S_OK); }

    RegistrationSnapshot snapshot;
    RealServer server;
    EventSourceSnapshot eventSource;
};

TEST_F(RegistrationApiTest, RegisterWritesTypeLibraryClassAndProgId)
{
    ASSERT_EQ(server.Register(), S_OK);
    const std::wstring path = RealDllPath();
    EXPECT_EQ(Value(kClassKey), kProgId);
    EXPECT_EQ(Value(kClassKey + L"\\InprocServer32"), path);
    EXPECT_EQ(Value(kClassKey + L"\\InprocServer32", L"ThreadingModel"), L"Apartment");
    EXPECT_EQ(Value(kClassKey + L"\\ProgID"), kProgId);
    EXPECT_EQ(Value(kClassKey + L"\\TypeLib"), kLibId);
    EXPECT_EQ(Value(kProgId + L"\\CLSID"), L"{7B61AA78-594A-48B3-A8C5-6AC8012409E7}");
    EXPECT_EQ(Value(L"TypeLib\\" + kLibId + L"\\1.0\\HELPDIR"), L"");
    EXPECT_EQ(Value(L"Interface\\{7CB9C4DE-FC22-46EC-B6E7-192D510615F7}\\ProxyStubClsid32"),
              L"{00020424-0000-0000-C000-000000000046}");

    UniqueBstr registered;
    ASSERT_EQ(::QueryPathOfRegTypeLib(LIBID_PBrisel3, 1, 0, 0, registered.put()), S_OK);
    EXPECT_EQ(std::wstring(registered.view().data()), path);

    // The event source, below HKLM: the message file names this DLL, and the source writes
    // errors only.
    EXPECT_EQ(EventSource(), EventSourceOf(path));

    // Registering again over an existing registration succeeds, and names the DLL once.
    EXPECT_EQ(server.Register(), S_OK);
    EXPECT_EQ(EventSource(), EventSourceOf(path));
}

// The message file list may name other DLLs (the other bitness, a copy elsewhere): a
// registration adds its own path after them and an unregistration takes only its own away.
TEST_F(RegistrationApiTest, EventSourceKeepsTheMessageFilesOfOtherRegistrations)
{
    const std::wstring path = RealDllPath();
    {
        UniqueHKey key;
        ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kEventSourceKey.c_str(), 0, nullptr, 0, KEY_WRITE | kOwnView, nullptr,
                                    key.put(), nullptr),
                  ERROR_SUCCESS);
        const std::wstring other = L"C:\\Other\\Brisel3.dll";
        ASSERT_EQ(::RegSetValueExW(key.get(), L"EventMessageFile", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(other.c_str()),
                                   static_cast<DWORD>((other.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    ASSERT_EQ(server.Register(), S_OK);
    EXPECT_EQ(EventSource(), EventSourceOf(L"C:\\Other\\Brisel3.dll;" + path));
    ASSERT_EQ(server.Unregister(), S_OK);
    EXPECT_EQ(EventSource(), EventSourceOf(L"C:\\Other\\Brisel3.dll"));
}

TEST_F(RegistrationApiTest, CreatedByClsidAndProgIdInProcessAndAcrossApartments)
{
    ASSERT_EQ(server.Register(), S_OK);
    CLSID fromProgId{};
    ASSERT_EQ(::CLSIDFromProgID(kProgId.c_str(), &fromProgId), S_OK);
    EXPECT_EQ(fromProgId, CLSID_CBrisel3);

    ComPtr<_CBrisel3> byClsid, byProgId;
    ASSERT_EQ(::CoCreateInstance(CLSID_CBrisel3, nullptr, CLSCTX_INPROC_SERVER, IID__CBrisel3, byClsid.put_void()), S_OK);
    ASSERT_EQ(::CoCreateInstance(fromProgId, nullptr, CLSCTX_INPROC_SERVER, IID__CBrisel3, byProgId.put_void()), S_OK);
    EXPECT_NE(byClsid.get(), byProgId.get());

    // A thread of the multithreaded apartment gets the object in a host apartment and calls it
    // through the type-library marshaler, which needs the Interface and TypeLib entries: the
    // failure HRESULT comes through. (Wine 8's channel does not carry the thread's error
    // information across apartments, so only the code is checked here.)
    HRESULT created = E_FAIL, reported = E_FAIL;
    std::thread mta([&] {
        ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        {
            ComPtr<_CBrisel3> proxy;
            created = ::CoCreateInstance(CLSID_CBrisel3, nullptr, CLSCTX_INPROC_SERVER, IID__CBrisel3, proxy.put_void());
            if (SUCCEEDED(created)) {
                reported = proxy->Report();
                // A proxy, not the object itself.
                ComPtr<IUnknown> marshal;
                if (proxy.As(IID_IMarshal, marshal) != S_OK) reported = E_UNEXPECTED;
            }
        }
        ::CoUninitialize();
    });
    // The host apartment's calls reach this thread's apartment through its messages.
    while (::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT) != WAIT_FAILED) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
        if (reported != E_FAIL || (created != E_FAIL && FAILED(created))) break;
    }
    mta.join();
    EXPECT_EQ(created, S_OK);
    EXPECT_EQ(reported, kObjectNotSet);
}

TEST_F(RegistrationApiTest, AfterUnregisteringCreationFailsAsThePlatformSays)
{
    ASSERT_EQ(server.Register(), S_OK);
    ASSERT_EQ(server.Unregister(), S_OK);
    EXPECT_EQ(Value(kClassKey), std::nullopt);
    EXPECT_EQ(Value(kProgId), std::nullopt);
    EXPECT_EQ(EventSource(), std::nullopt);
    UniqueBstr registered;
    EXPECT_NE(::QueryPathOfRegTypeLib(LIBID_PBrisel3, 1, 0, 0, registered.put()), S_OK);

    ComPtr<IUnknown> object;
    EXPECT_EQ(::CoCreateInstance(CLSID_CBrisel3, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.put_void()),
              REGDB_E_CLASSNOTREG);
    CLSID clsid{};
    EXPECT_EQ(::CLSIDFromProgID(kProgId.c_str(), &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(server.Unregister(), S_OK);  // nothing left to remove
}

TEST_F(RegistrationApiTest, FailedRegistrationReturnsTheFailureAndLeavesNothingBehind)
{
    // A volatile key where the ProgID goes: its non-volatile subkey cannot be created.
    {
        UniqueHKey blocker;
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CLASSES_ROOT, kProgId.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                                    KEY_ALL_ACCESS | kOwnView, nullptr, blocker.put(), nullptr),
                  ERROR_SUCCESS);
    }
    EXPECT_EQ(server.Register(), HRESULT_FROM_WIN32(ERROR_CHILD_MUST_BE_VOLATILE));
    EXPECT_EQ(Value(kClassKey + L"\\InprocServer32"), std::nullopt);
    EXPECT_EQ(EventSource(), std::nullopt);
    UniqueBstr registered;
    EXPECT_NE(::QueryPathOfRegTypeLib(LIBID_PBrisel3, 1, 0, 0, registered.put()), S_OK);
    ::RegDeleteKeyExW(HKEY_CLASSES_ROOT, kProgId.c_str(), kOwnView, 0);
}

// A DLL loaded through its short name (as an uninstaller started with a short folder loads
// it) is the same message file as through its long name: the long one is written, and either
// takes it away again.
TEST_F(RegistrationApiTest, EventSourceNamesTheLongPathOfADllLoadedThroughItsShortOne)
{
    TempFolder temp;
    const std::wstring folder = temp.Path() + L"Program Files Copy\\";
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring path = folder + L"Brisel3.dll";
    ASSERT_TRUE(::CopyFileW(RealDllPath().c_str(), path.c_str(), TRUE)) << ::GetLastError();
    wchar_t shortPath[MAX_PATH] = {};
    ASSERT_GT(::GetShortPathNameW(path.c_str(), shortPath, MAX_PATH), 0u);
    ASSERT_NE(std::wstring(shortPath), path);
    wchar_t longPath[MAX_PATH] = {};
    ASSERT_GT(::GetLongPathNameW(path.c_str(), longPath, MAX_PATH), 0u);
    {
        RealServer copy(shortPath);
        ASSERT_EQ(copy.Register(), S_OK);
        EXPECT_EQ(EventSource(), EventSourceOf(longPath));
        ASSERT_EQ(copy.Register(), S_OK);
        EXPECT_EQ(EventSource(), EventSourceOf(longPath));
        EXPECT_EQ(copy.Unregister(), S_OK);
        EXPECT_EQ(EventSource(), std::nullopt);
    }
    ::CoFreeUnusedLibrariesEx(0, 0);
}

// A copy of the DLL in a folder whose path alone is longer than MAX_PATH registers its full
// path, serves objects from there, and unregisters again.
TEST_F(RegistrationApiTest, RegistersFromAPathLongerThanMaxPath)
{
    TempFolder temp;
    const std::wstring path = CopyToLongPath(temp);
    ASSERT_GE(path.size(), 300u) << ::GetLastError();
    {
        RealServer copy(path);
        ASSERT_EQ(copy.Register(), S_OK);
        EXPECT_EQ(Value(kClassKey + L"\\InprocServer32"), path);
        EXPECT_EQ(Value(L"TypeLib\\" + kLibId + L"\\1.0\\0\\" + (sizeof(void*) == 8 ? L"win64" : L"win32")), path);
        EXPECT_EQ(EventSource(), EventSourceOf(path));

        {
            // Made by the copy's class object and called early and late bound.
            ComPtr<_CBrisel3> object = copy.Create();
            EXPECT_EQ(object->Report(), kObjectNotSet);  // Report before Init
            const LateCall call = InvokeMethod(object.get(), L"Report", {});
            EXPECT_EQ(call.hr, DISP_E_EXCEPTION);
            EXPECT_EQ(call.exception.scode, kObjectNotSet);
        }
        EXPECT_EQ(copy.Unregister(), S_OK);
        EXPECT_EQ(Value(kClassKey + L"\\InprocServer32"), std::nullopt);
        EXPECT_EQ(Value(L"TypeLib\\" + kLibId), std::nullopt);
        EXPECT_EQ(Value(L"Interface\\{7CB9C4DE-FC22-46EC-B6E7-192D510615F7}\\ProxyStubClsid32"), std::nullopt);
        EXPECT_EQ(EventSource(), std::nullopt);
    }
    ::CoFreeUnusedLibrariesEx(0, 0);  // so that the copy can be deleted with its folder
}

// Unregistering the copy at a path longer than MAX_PATH, where the platform cannot load the
// library again and the entries go key by key, with one platform's type-library entry under
// TypeLib\{...}\1.0\0 besides this build's own or instead of it, and with or without a class
// registration of the other bitness: exactly this build's entries go, and the other's stay
// value for value.
TEST_F(RegistrationApiTest, UnregisteringFromALongPathRemovesOnlyThisBuildsEntries)
{
    const std::wstring library = L"TypeLib\\" + kLibId;
    const std::wstring own = library + L"\\1.0\\0\\" + (sizeof(void*) == 8 ? L"win64" : L"win32");
    const std::wstring other = library + L"\\1.0\\0\\" + (sizeof(void*) == 8 ? L"win32" : L"win64");
    const std::wstring interfaceKey = L"Interface\\{7CB9C4DE-FC22-46EC-B6E7-192D510615F7}";
    const std::wstring otherDll = L"C:\\Program Files\\Other bitness\\Brisel3.dll";
    auto otherEntry = [&] { SetString(other, otherDll, kOwnView); };
    auto otherClass = [&] { SetString(kClassKey + L"\\InprocServer32", otherDll, kOtherView); };
    auto noOwnEntry = [&] { ASSERT_EQ(::RegDeleteKeyExW(HKEY_CLASSES_ROOT, own.c_str(), kOwnView, 0), ERROR_SUCCESS); };

    struct Registration {
        RegistryTree library, interfaceKey, progId, ownClass, otherClass;
    };
    auto read = [&] {
        return Registration{Tree(library, kOwnView), Tree(interfaceKey, kOwnView), Tree(kProgId, kOwnView),
                            Tree(kClassKey, kOwnView), Tree(kClassKey, kOtherView)};
    };
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<Registration(const Registration&)> expected;  // from what was there before
    };
    const Case cases[] = {
        {"only this build's entry, nothing of the other bitness", [] {},
         [](const Registration&) { return Registration{}; }},
        {"the other platform's entry beside this build's, no other class", otherEntry,
         [&](const Registration& before) {
             return Registration{Without(before.library, own), before.interfaceKey, {}, {}, {}};
         }},
        {"only the other platform's entry left, no other class",
         [&] {
             otherEntry();
             noOwnEntry();
         },
         [&](const Registration& before) { return Registration{before.library, before.interfaceKey, {}, {}, {}}; }},
        {"only this build's entry, the other bitness's class registered", otherClass,
         [&](const Registration& before) {
             return Registration{Without(before.library, own), before.interfaceKey, before.progId, {}, before.otherClass};
         }},
        {"both entries, the other bitness's class registered",
         [&] {
             otherEntry();
             otherClass();
         },
         [&](const Registration& before) {
             return Registration{Without(before.library, own), before.interfaceKey, before.progId, {}, before.otherClass};
         }},
    };

    TempFolder temp;
    const std::wstring path = CopyToLongPath(temp);
    ASSERT_GE(path.size(), 300u) << ::GetLastError();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            RealServer copy(path);
            ASSERT_EQ(copy.Register(), S_OK);
            c.arrange();
            const Registration before = read();
            ASSERT_FALSE(before.ownClass.empty());
            EXPECT_EQ(copy.Unregister(), S_OK);
            const Registration after = read();
            const Registration expected = c.expected(before);
            EXPECT_EQ(after.library, expected.library);
            EXPECT_EQ(after.interfaceKey, expected.interfaceKey);
            EXPECT_EQ(after.progId, expected.progId);
            EXPECT_EQ(after.ownClass, expected.ownClass);
            EXPECT_EQ(after.otherClass, expected.otherClass);
        }
        // What the other bitness had goes too, for the next case.
        DeleteKey(kClassKey, kOtherView);
        for (const std::wstring& key : {library, interfaceKey, kProgId}) DeleteKey(key, kOwnView);
        ::CoFreeUnusedLibrariesEx(0, 0);
    }
}

}  // namespace
}  // namespace brisel3::test
