// Registration-free use as an application ships it: this program runs as Payroll.exe from a
// folder of its own that holds Brisel3.dll and Brisel3.X.manifest, with the example client
// manifest beside it as Payroll.exe.manifest, in a prefix where nothing of the library is
// registered (the VBA stand-in type library is, as VBA's own is on every machine that runs VB6
// programs or macros). app_local_test.sh lays out the folders and runs the cases that fit each.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <PBrisel3.h>

#include "ComExpectations.h"
#include "FakeApplication.h"
#include "FakeErrObject.h"
#include "ProgramFolder.h"
#include "TestFiles.h"
#include "shared/UniqueBstr.h"
#include "shared/UniqueHandle.h"

namespace brisel3::test {
namespace {

std::wstring GuidText(const GUID& guid)
{
    wchar_t text[40] = {};
    ::StringFromGUID2(guid, text, 40);
    return text;
}

bool KeyExists(const std::wstring& path, REGSAM view)
{
    UniqueHKey key;
    return ::RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ | view, key.put()) == ERROR_SUCCESS;
}

// Runs `job` on a thread in a single-threaded apartment of its own while this thread, the
// object's apartment, dispatches the calls that arrive for it.
void OnAnotherApartment(const std::function<void()>& job)
{
    std::atomic<bool> done{false};
    std::thread other([&] {
        const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        EXPECT_EQ(hr, S_OK);
        if (SUCCEEDED(hr)) {
            job();
            ::CoUninitialize();
        }
        done = true;
    });
    while (!done) {
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
    }
    other.join();
}

// The calls a second apartment makes on the handler it was handed, which the handler's own
// apartment set up with the client's objects: a text in, the library's own error out, and the
// client's error raised again through its error object (called in the handler's apartment).
void CallThroughTheProxy(_CBrisel3& handler, const _CBrisel3* original, FakeErrObject& error)
{
    EXPECT_NE(&handler, original) << "a proxy, not the object itself";
    EXPECT_EQ(early::SetProjectName(handler, L"Payroll"), S_OK);
    EXPECT_EQ(early::Push(handler, L"modMain", L"Main"), S_OK);
    error.SetError(53, L"Payroll", L"File not found");
    EXPECT_EQ(early::PushRaise(handler, L"modRates", L"ReadRate"), kFileNotFound);
    // Late bound through the same proxy, as a script or VBA macro calls.
    ComPtr<IDispatch> dispatch;
    ASSERT_EQ(handler.QueryInterface(IID_IDispatch, dispatch.put_void()), S_OK);
    LPOLESTR name = const_cast<LPOLESTR>(L"SetProjectName");
    DISPID id = DISPID_UNKNOWN;
    ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id), S_OK);
    UniqueBstr project(L"Payroll");
    BSTR projectText = project.get();
    VARIANT argument;
    ::VariantInit(&argument);
    V_VT(&argument) = VT_BSTR | VT_BYREF;
    V_BSTRREF(&argument) = &projectText;
    DISPPARAMS params{&argument, nullptr, 1, 0};
    EXCEPINFO exception{};
    EXPECT_EQ(dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, &exception, nullptr),
              S_OK);
    EXPECT_EQ(projectText, project.get()) << "the argument is left as it was";
}

// In every folder, before anything else: the library's class, ProgID, type library and
// interface are in neither registry view.
void ExpectNoKeys(std::initializer_list<std::wstring> keys)
{
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
        SCOPED_TRACE(view == KEY_WOW64_32KEY ? "32-bit view" : "64-bit view");
        for (const std::wstring& key : keys) EXPECT_FALSE(KeyExists(key, view)) << Printable(key);
    }
}

TEST(NothingRegistered, NoClassOrProgId)
{
    ExpectNoKeys({L"CLSID\\" + GuidText(CLSID_CBrisel3), L"PBrisel3.CBrisel3"});
}

TEST(NothingRegistered, NoTypeLibraryOrInterface)
{
    ExpectNoKeys({L"TypeLib\\" + GuidText(LIBID_PBrisel3), L"Interface\\" + GuidText(IID__CBrisel3)});
}

// A program without the client manifest, on a machine where the class is not registered: the
// class is unknown.
TEST(ClassUnknown, ByClsidAndByProgId)
{
    ComPtr<IUnknown> object;
    EXPECT_EQ(::CoCreateInstance(CLSID_CBrisel3, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.put_void()),
              REGDB_E_CLASSNOTREG);
    CLSID fromProgId{};
    EXPECT_EQ(::CLSIDFromProgID(L"PBrisel3.CBrisel3", &fromProgId), CO_E_CLASSSTRING);
}

// A program without the client manifest where a setup has registered a shared copy: the class
// comes by its ProgID from the DLL that BRISEL3_EXPECTED_DLL names (shared_copy_test.sh).
TEST(Registered, CreatesTheClassByProgIdFromTheRegisteredDll)
{
    wchar_t expected[MAX_PATH] = {};
    ASSERT_NE(::GetEnvironmentVariableW(L"BRISEL3_EXPECTED_DLL", expected, MAX_PATH), 0u);
    CLSID fromProgId{};
    ASSERT_EQ(::CLSIDFromProgID(L"PBrisel3.CBrisel3", &fromProgId), S_OK);
    EXPECT_EQ(fromProgId, CLSID_CBrisel3);
    ComPtr<_CBrisel3> handler;
    ASSERT_EQ(::CoCreateInstance(fromProgId, nullptr, CLSCTX_INPROC_SERVER, IID__CBrisel3, handler.put_void()), S_OK);
    wchar_t loaded[MAX_PATH] = {};
    ::GetModuleFileNameW(::GetModuleHandleW(L"Brisel3.dll"), loaded, MAX_PATH);
    EXPECT_EQ(_wcsicmp(loaded, expected), 0) << Printable(loaded);
    EXPECT_EQ(handler->Report(), kObjectNotSet);
}

TEST(AppLocal, CreatesTheClassByClsidAndByProgIdFromTheDllBesideTheProgram)
{
    ComPtr<_CBrisel3> byClsid;
    ASSERT_EQ(::CoCreateInstance(CLSID_CBrisel3, nullptr, CLSCTX_INPROC_SERVER, IID__CBrisel3, byClsid.put_void()), S_OK);
    CLSID fromProgId{};
    ASSERT_EQ(::CLSIDFromProgID(L"PBrisel3.CBrisel3", &fromProgId), S_OK);
    ComPtr<_CBrisel3> byProgId;
    ASSERT_EQ(::CoCreateInstance(fromProgId, nullptr, CLSCTX_INPROC_SERVER, IID__CBrisel3, byProgId.put_void()), S_OK);

    wchar_t loaded[MAX_PATH] = {};
    ::GetModuleFileNameW(::GetModuleHandleW(L"Brisel3.dll"), loaded, MAX_PATH);
    EXPECT_EQ(_wcsicmp(loaded, (ProgramFolder() + L"Brisel3.dll").c_str()), 0) << Printable(loaded);
    for (_CBrisel3* handler : {byClsid.get(), byProgId.get()}) {
        EXPECT_EQ(early::SetProjectName(*handler, L"Payroll"), S_OK);
        EXPECT_EQ(handler->Report(), kObjectNotSet);
    }
    // The type library, which the marshaller reads, is found through the manifest too.
    ComPtr<ITypeLib> library;
    EXPECT_EQ(::LoadRegTypeLib(LIBID_PBrisel3, 1, 0, 0, library.put()), S_OK);
}

// The handler handed to another apartment, both ways a program does it; the interface is
// marshalled by the type-library marshaller that the manifest names for _CBrisel3.
TEST(AppLocal, CallsOnTheInterfaceFromAnotherApartment)
{
    ComPtr<_CBrisel3> handler;
    ASSERT_EQ(::CoCreateInstance(CLSID_CBrisel3, nullptr, CLSCTX_INPROC_SERVER, IID__CBrisel3, handler.put_void()), S_OK);
    auto error = FakeErrObject::Create();
    auto application = FakeApplication::Create(L"Payroll");
    ASSERT_EQ(early::Init(*handler.get(), application.get(), error.get()), S_OK);

    {
        SCOPED_TRACE("CoMarshalInterThreadInterfaceInStream");
        ComPtr<IStream> stream;
        ASSERT_EQ(::CoMarshalInterThreadInterfaceInStream(IID__CBrisel3, handler.get(), stream.put()), S_OK);
        OnAnotherApartment([&] {
            ComPtr<_CBrisel3> proxy;
            // The call releases the stream.
            ASSERT_EQ(::CoGetInterfaceAndReleaseStream(stream.Detach(), IID__CBrisel3, proxy.put_void()), S_OK);
            CallThroughTheProxy(*proxy.get(), handler.get(), *error.get());
        });
    }
    {
        SCOPED_TRACE("global interface table");
        ComPtr<IGlobalInterfaceTable> table;
        ASSERT_EQ(::CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IGlobalInterfaceTable, table.put_void()),
                  S_OK);
        DWORD cookie = 0;
        ASSERT_EQ(table->RegisterInterfaceInGlobal(handler.get(), IID__CBrisel3, &cookie), S_OK);
        OnAnotherApartment([&] {
            ComPtr<_CBrisel3> proxy;
            ASSERT_EQ(table->GetInterfaceFromGlobal(cookie, IID__CBrisel3, proxy.put_void()), S_OK);
            CallThroughTheProxy(*proxy.get(), handler.get(), *error.get());
        });
        EXPECT_EQ(table->RevokeInterfaceFromGlobal(cookie), S_OK);
    }
    // Each PushRaise called the client's error object once, in the handler's apartment.
    ASSERT_EQ(error->raiseCalls.size(), 2u);
    EXPECT_EQ(error->raiseCalls[1].number, 53);
}

// The earlier manifest, without the element that names the marshaller for _CBrisel3: the
// object is created, but cannot be handed to another apartment.
TEST(WithoutTheProxyStub, TheInterfaceCannotBeMarshalled)
{
    ComPtr<_CBrisel3> handler;
    ASSERT_EQ(::CoCreateInstance(CLSID_CBrisel3, nullptr, CLSCTX_INPROC_SERVER, IID__CBrisel3, handler.put_void()), S_OK);
    ComPtr<IStream> stream;
    EXPECT_EQ(::CoMarshalInterThreadInterfaceInStream(IID__CBrisel3, handler.get(), stream.put()), E_NOINTERFACE);
}

}  // namespace
}  // namespace brisel3::test
