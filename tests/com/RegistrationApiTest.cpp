// Self-registration in this build's own registry view, read back with the registry API, and
// creation through COM by CLSID and ProgID, in-process and across apartments.
#include <windows.h>
#include <oleauto.h>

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
    std::wstring folder = temp.Path();
    for (int level = 0; folder.size() < 300; ++level) {
        folder += L"level" + std::to_wstring(level) + L"-" + std::wstring(40, L'x') + L"\\";
        ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr)) << ::GetLastError();
    }
    const std::wstring path = folder + L"Brisel3.dll";
    ASSERT_GE(path.size(), 300u);
    ASSERT_TRUE(::CopyFileW(RealDllPath().c_str(), path.c_str(), TRUE)) << ::GetLastError();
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

}  // namespace
}  // namespace brisel3::test
