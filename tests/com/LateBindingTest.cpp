// Late binding through IDispatch under every way the client automation library can be
// registered on a client machine: Init converts its arguments exactly as the platform's
// dispatcher does where the library's error object description resolves, the object outlives
// a client that drops it while the arguments are converted, and the other methods work after
// Init.
#include <windows.h>
#include <oleauto.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <PBrisel3.h>

#include "AutomationLibraryRegistry.h"
#include "BoxWatcher.h"
#include "ComExpectations.h"
#include "ExpectedLog.h"
#include "FakeApplication.h"
#include "FakeErrObject.h"
#include "RealServer.h"
#include "TestFiles.h"
#include "shared/ComPtr.h"

namespace brisel3::test {
namespace {

constexpr DISPID kInit = 0x60030000;

// The arguments of one Invoke, in the order of the declaration; owns what they refer to.
class Arguments {
public:
    Arguments() = default;
    Arguments(const Arguments&) = delete;
    Arguments& operator=(const Arguments&) = delete;
    ~Arguments()
    {
        for (VARIANT& v : mSlots) ::VariantClear(&v);
        for (VARIANT& v : mReferenced) ::VariantClear(&v);
        for (BSTR b : mTexts) ::SysFreeString(b);
        for (IUnknown* o : mObjects)
            if (o) o->Release();
    }

    Arguments& TextRef(const wchar_t* text) { return Add(VT_BYREF | VT_BSTR, &mTexts.emplace_back(::SysAllocString(text))); }
    Arguments& Text(const wchar_t* text)
    {
        VARIANT& v = NewSlot(VT_BSTR);
        V_BSTR(&v) = ::SysAllocString(text);
        return *this;
    }
    Arguments& ObjectRef(IUnknown* object) { return Add(VT_BYREF | VT_DISPATCH, Hold(object)); }
    Arguments& UnknownRef(IUnknown* object) { return Add(VT_BYREF | VT_UNKNOWN, Hold(object)); }
    Arguments& Object(IDispatch* object)
    {
        VARIANT& v = NewSlot(VT_DISPATCH);
        V_DISPATCH(&v) = object;
        if (object) object->AddRef();
        return *this;
    }
    Arguments& Unknown(IUnknown* object)
    {
        VARIANT& v = NewSlot(VT_UNKNOWN);
        V_UNKNOWN(&v) = object;
        if (object) object->AddRef();
        return *this;
    }
    Arguments& Long(long value)
    {
        V_I4(&NewSlot(VT_I4)) = value;
        return *this;
    }
    Arguments& Of(VARTYPE vt)
    {
        NewSlot(vt);
        return *this;
    }
    // An array of one text, by value.
    Arguments& TextArray(const wchar_t* text)
    {
        SAFEARRAY* array = ::SafeArrayCreateVector(VT_BSTR, 0, 1);
        LONG index = 0;
        BSTR element = ::SysAllocString(text);
        ::SafeArrayPutElement(array, &index, element);  // copies the text
        ::SysFreeString(element);
        V_ARRAY(&NewSlot(VT_ARRAY | VT_BSTR)) = array;
        return *this;
    }
    // VT_BYREF|VT_VARIANT to a variant holding the text, as script hosts pass variables.
    Arguments& VariantRef(const wchar_t* text)
    {
        VARIANT& target = mReferenced.emplace_back();
        ::VariantInit(&target);
        V_VT(&target) = VT_BSTR;
        V_BSTR(&target) = ::SysAllocString(text);
        return Add(VT_BYREF | VT_VARIANT, &target);
    }
    // The last ids.size() arguments are passed by name: ids[i] names the parameter of the i-th
    // of them.
    Arguments& Named(std::vector<DISPID> ids)
    {
        mNamed = std::move(ids);
        return *this;
    }

    // DISPPARAMS as a client builds them: the last argument first.
    DISPPARAMS Params()
    {
        mOrder.assign(mSlots.rbegin(), mSlots.rend());
        mNamedOrder.assign(mNamed.rbegin(), mNamed.rend());
        return DISPPARAMS{mOrder.empty() ? nullptr : mOrder.data(), mNamedOrder.empty() ? nullptr : mNamedOrder.data(),
                          static_cast<UINT>(mOrder.size()), static_cast<UINT>(mNamedOrder.size())};
    }
    // Slots as the call left them (the dispatcher may write by-value arguments back).
    void TakeBack()
    {
        for (std::size_t i = 0; i < mSlots.size(); ++i) mSlots[i] = mOrder[mOrder.size() - 1 - i];
    }

private:
    VARIANT& NewSlot(VARTYPE vt)
    {
        VARIANT& v = mSlots.emplace_back();
        ::VariantInit(&v);
        V_VT(&v) = vt;
        return v;
    }
    Arguments& Add(VARTYPE vt, void* reference)
    {
        V_BYREF(&NewSlot(vt)) = reference;
        return *this;
    }
    IUnknown** Hold(IUnknown* object)
    {
        if (object) object->AddRef();
        return &mObjects.emplace_back(object);
    }

    std::deque<VARIANT> mSlots;
    std::deque<VARIANT> mReferenced;
    std::deque<BSTR> mTexts;
    std::deque<IUnknown*> mObjects;
    std::vector<DISPID> mNamed;
    std::vector<VARIANT> mOrder;
    std::vector<DISPID> mNamedOrder;
};

struct Outcome {
    HRESULT hr = E_FAIL;
    UINT argError = 0xFFFF;
    SCODE scode = 0;
    WORD wCode = 0xFFFF;
    std::wstring source, description, helpFile;
    DWORD helpContext = 0xFFFF;
    bool deferred = false;
    VARTYPE resultType = VT_ILLEGAL;
};

Outcome Invoke(IDispatch* object, DISPID id, Arguments& arguments, WORD flags = DISPATCH_METHOD)
{
    DISPPARAMS params = arguments.Params();
    EXCEPINFO info{};
    VARIANT result;
    ::VariantInit(&result);
    V_VT(&result) = VT_I4;  // shows whether the call set the result
    Outcome out;
    out.hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &result, &info, &out.argError);
    arguments.TakeBack();
    out.resultType = V_VT(&result);
    ::VariantClear(&result);
    out.deferred = out.hr == DISP_E_EXCEPTION && info.pfnDeferredFillIn != nullptr;
    const Exception raised = TakeException(out.hr, info);
    if (out.hr == DISP_E_EXCEPTION) {
        out.scode = raised.scode;
        out.wCode = raised.wCode;
        out.source = raised.source;
        out.description = raised.description;
        out.helpFile = raised.helpFile;
        out.helpContext = raised.helpContext;
    }
    return out;
}

DISPID IdOf(IDispatch* object, const wchar_t* name)
{
    std::wstring buffer = name;
    LPOLESTR names[] = {buffer.data()};
    DISPID id = DISPID_UNKNOWN;
    EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK) << "name " << buffer.size();
    return id;
}

// The client's two objects, a third object that is neither, and one that has no IDispatch.
struct Clients {
    ComPtr<FakeApplication> app = FakeApplication::Create(L"LateClient");
    ComPtr<FakeErrObject> error = FakeErrObject::Create();
    ComPtr<FakeApplication> stranger = FakeApplication::Create(L"Stranger");
    ComPtr<FakeApplication> undispatchable = [] {
        ComPtr<FakeApplication> object = FakeApplication::Create(L"Undispatchable");
        object->identity = FakeApplication::Identity::WithoutDispatch;
        return object;
    }();
};

struct Expected {
    HRESULT hr;
    std::optional<UINT> argError;  // checked when set
    SCODE scode = 0;               // for DISP_E_EXCEPTION: the rest of EXCEPINFO is the library's
    bool holdsObjects = false;     // Init took both objects (a reference on each)
};

struct InitCase {
    const char* name;
    void (*build)(Arguments&, Clients&);
    Expected expected;
    std::optional<Expected> wineDispatcher = std::nullopt;  // where Wine's dispatcher differs from the platform's
};

constexpr UINT kUntouched = 0xFFFF;

// What the platform's dispatcher gives for each form where the error object's description
// resolves; the library's own conversion must give the same everywhere else.
const InitCase kInitCases[] = {
    {"all by reference", [](Arguments& a, Clients& c) { a.TextRef(L"P").ObjectRef(c.app.get()).ObjectRef(c.error.get()); },
     {S_OK, {}, 0, true}},
    {"all by value", [](Arguments& a, Clients& c) { a.Text(L"P").Object(c.app.get()).Object(c.error.get()); },
     {S_OK, {}, 0, true}},
    {"error object as IUnknown", [](Arguments& a, Clients& c) { a.TextRef(L"P").ObjectRef(c.app.get()).Unknown(c.error.get()); },
     {S_OK, {}, 0, true}},
    {"error object as IUnknown by reference",
     [](Arguments& a, Clients& c) { a.TextRef(L"P").ObjectRef(c.app.get()).UnknownRef(c.error.get()); },
     {DISP_E_TYPEMISMATCH, 0u}},
    {"Nothing by value", [](Arguments& a, Clients& c) { a.TextRef(L"P").ObjectRef(c.app.get()).Object(nullptr); },
     {S_OK, {}, 0, false}},
    {"Nothing by reference", [](Arguments& a, Clients& c) { a.TextRef(L"P").ObjectRef(c.app.get()).ObjectRef(nullptr); },
     {S_OK, {}, 0, false}},
    {"empty for the error object", [](Arguments& a, Clients& c) { a.TextRef(L"P").ObjectRef(c.app.get()).Of(VT_EMPTY); },
     {DISP_E_TYPEMISMATCH, 0u}},
    {"named, in another order",
     [](Arguments& a, Clients& c) { a.ObjectRef(c.error.get()).TextRef(L"P").ObjectRef(c.app.get()).Named({2, 0, 1}); },
     {S_OK, {}, 0, true}},
    {"application named again, error object missing",
     [](Arguments& a, Clients& c) { a.TextRef(L"P").ObjectRef(c.app.get()).ObjectRef(c.app.get()).Named({1}); },
     {DISP_E_PARAMNOTFOUND, {}}, Expected{DISP_E_EXCEPTION, {}, kTypeMismatch}},
    {"number for the text", [](Arguments& a, Clients& c) { a.Long(5).ObjectRef(c.app.get()).ObjectRef(c.error.get()); },
     {S_OK, {}, 0, true}},
    {"an object's default value for the text",
     [](Arguments& a, Clients& c) {
         c.stranger->defaultValue = L"P";
         a.Object(c.stranger.get()).ObjectRef(c.app.get()).ObjectRef(c.error.get());
     },
     // Wine's dispatcher calls Init, then fails to turn the text back into the caller's object.
     {S_OK, {}, 0, true}, Expected{DISP_E_TYPEMISMATCH, 2u, 0, true}},
    {"an array for the text",
     [](Arguments& a, Clients& c) { a.TextArray(L"P").ObjectRef(c.app.get()).ObjectRef(c.error.get()); },
     {DISP_E_TYPEMISMATCH, 2u}},
    {"a record for the text", [](Arguments& a, Clients& c) { a.Of(VT_RECORD).ObjectRef(c.app.get()).ObjectRef(c.error.get()); },
     {DISP_E_TYPEMISMATCH, 2u}},
    {"application as IUnknown", [](Arguments& a, Clients& c) { a.TextRef(L"P").Unknown(c.app.get()).ObjectRef(c.error.get()); },
     {S_OK, {}, 0, true}},
    {"application as IUnknown without IDispatch",
     [](Arguments& a, Clients& c) { a.TextRef(L"P").Unknown(c.undispatchable->Unknown()).ObjectRef(c.error.get()); },
     {DISP_E_TYPEMISMATCH, 1u}, Expected{E_NOINTERFACE, {}}},
    {"a non-error object", [](Arguments& a, Clients& c) { a.TextRef(L"P").ObjectRef(c.app.get()).ObjectRef(c.stranger.get()); },
     {DISP_E_EXCEPTION, {}, kTypeMismatch}},
    {"a number for the error object", [](Arguments& a, Clients& c) { a.TextRef(L"P").ObjectRef(c.app.get()).Long(7); },
     {DISP_E_TYPEMISMATCH, 0u}},
    {"a number for the application", [](Arguments& a, Clients& c) { a.TextRef(L"P").Long(7).ObjectRef(c.error.get()); },
     {DISP_E_TYPEMISMATCH, 1u}},
    {"a variant reference for the text",
     [](Arguments& a, Clients& c) { a.VariantRef(L"P").ObjectRef(c.app.get()).ObjectRef(c.error.get()); },
     {DISP_E_TYPEMISMATCH, 2u}},
    {"two arguments", [](Arguments& a, Clients& c) { a.TextRef(L"P").ObjectRef(c.app.get()); }, {DISP_E_BADPARAMCOUNT, {}}},
    {"four arguments",
     [](Arguments& a, Clients& c) { a.TextRef(L"P").ObjectRef(c.app.get()).ObjectRef(c.error.get()).Long(1); },
     {DISP_E_BADPARAMCOUNT, {}}, Expected{S_OK, {}, 0, true}},
};

// Whether the error object's description that the type library imports resolves in this
// process: the reference from Init's third parameter, under its two pointer levels.
bool ErrorObjectDescriptionResolves()
{
    ComPtr<ITypeLib> library;
    if (FAILED(::LoadTypeLibEx(RealDllPath().c_str(), REGKIND_NONE, library.put()))) return false;
    ComPtr<ITypeInfo> dispatchInfo, info;
    HREFTYPE vtable = 0;
    if (FAILED(library->GetTypeInfoOfGuid(IID__CBrisel3, dispatchInfo.put())) ||
        FAILED(dispatchInfo->GetRefTypeOfImplType(static_cast<UINT>(-1), &vtable)) ||
        FAILED(dispatchInfo->GetRefTypeInfo(vtable, info.put())))
        return false;
    FUNCDESC* init = nullptr;
    if (FAILED(info->GetFuncDesc(0, &init))) return false;
    const HREFTYPE errorObject = init->lprgelemdescParam[2].tdesc.lptdesc->lptdesc->hreftype;
    info->ReleaseFuncDesc(init);
    ComPtr<ITypeInfo> referenced;
    return info->GetRefTypeInfo(errorObject, referenced.put()) == S_OK;
}

class LateBinding : public ::testing::TestWithParam<AutomationLibraryState> {
protected:
    void SetUp() override
    {
        DeleteFileIfPresent(RealLogPath());
        registry.Set(GetParam());
        const bool resolves = GetParam() == AutomationLibraryState::Only60ForThisBitness ||
                              (GetParam() == AutomationLibraryState::Only60Win32 && sizeof(void*) == 4);
        ASSERT_EQ(ErrorObjectDescriptionResolves(), resolves) << "the registry is not in the state named";
        server.emplace();
    }
    void TearDown() override
    {
        // The module's cached description goes with its last object: the next state loads it anew.
        if (server) {
            EXPECT_EQ(server->CanUnloadNow(), S_OK);
        }
        server.reset();
        DeleteFileIfPresent(RealLogPath());
    }

    AutomationLibraryRegistry registry;
    std::optional<RealServer> server;
};

TEST_P(LateBinding, InitConvertsItsArgumentsAsTheDispatcherDoes)
{
    const bool dispatcherCarries = ErrorObjectDescriptionResolves();
    for (const InitCase& c : kInitCases) {
        SCOPED_TRACE(c.name);
        Clients clients;
        const ULONG appBefore = clients.app->References(), errorBefore = clients.error->References();
        ComPtr<_CBrisel3> object = server->Create();
        Outcome out;
        {
            Arguments arguments;
            c.build(arguments, clients);
            out = Invoke(object.get(), kInit, arguments);
        }
        const Expected& e = dispatcherCarries && c.wineDispatcher ? *c.wineDispatcher : c.expected;
        EXPECT_EQ(out.hr, e.hr);
        if (e.argError) {
            // Wine's dispatcher leaves *puArgErr as it was; the library's conversion names the
            // argument, as IDispatch::Invoke documents.
            EXPECT_EQ(out.argError, dispatcherCarries ? kUntouched : *e.argError);
        }
        EXPECT_EQ(out.resultType, VT_I4);  // a method without a result leaves the caller's variant alone
        if (e.hr == DISP_E_EXCEPTION) {
            EXPECT_EQ(out.scode, e.scode);
            EXPECT_EQ(out.wCode, 0);
            EXPECT_EQ(out.source, L"PBrisel3");
            EXPECT_EQ(out.description, L"Type mismatch");
            EXPECT_EQ(out.helpFile, L"");
            EXPECT_EQ(out.helpContext, 0u);
            EXPECT_FALSE(out.deferred);
        }
        const ULONG held = e.holdsObjects ? 1 : 0;
        EXPECT_EQ(clients.error->References(), errorBefore + held);
        // Every Init that ran keeps the application; a failed conversion holds on to nothing.
        const ULONG appHeld = e.hr == S_OK || e.holdsObjects ? 1 : 0;
        EXPECT_EQ(clients.app->References(), appBefore + appHeld);
    }
}

TEST_P(LateBinding, InitOnlyAsAMethod)
{
    Clients clients;
    ComPtr<_CBrisel3> object = server->Create();
    Arguments arguments;
    arguments.TextRef(L"P").ObjectRef(clients.app.get()).ObjectRef(clients.error.get());
    EXPECT_EQ(Invoke(object.get(), kInit, arguments, DISPATCH_PROPERTYGET).hr, DISP_E_MEMBERNOTFOUND);
    Arguments again;
    again.TextRef(L"P").ObjectRef(clients.app.get()).ObjectRef(clients.error.get());
    EXPECT_EQ(Invoke(object.get(), kInit, again, DISPATCH_METHOD | DISPATCH_PROPERTYGET).hr, S_OK);
}

// A client object that drops the caller's last reference to the handler while Init's
// arguments are converted: `release` is handed to it. The call's result is the one it has
// without the release (the conversion cases above).
struct ReleasingCase {
    const char* name;
    void (*build)(Arguments&, Clients&, std::function<void()> release);
    HRESULT expected = S_OK;
    std::optional<HRESULT> wineDispatcher = std::nullopt;
};

const ReleasingCase kReleasingCases[] = {
    {"text read from an object's default value",
     [](Arguments& a, Clients& c, std::function<void()> release) {
         c.stranger->defaultValue = L"P";
         c.stranger->whenValueRead = std::move(release);
         a.Object(c.stranger.get()).ObjectRef(c.app.get()).ObjectRef(c.error.get());
     },
     S_OK, DISP_E_TYPEMISMATCH},
    {"application queried as IUnknown",
     [](Arguments& a, Clients& c, std::function<void()> release) {
         c.app->whenQueried = std::move(release);
         a.TextRef(L"P").Unknown(c.app.get()).ObjectRef(c.error.get());
     }},
    {"error object queried as IUnknown",
     [](Arguments& a, Clients& c, std::function<void()> release) {
         c.error->whenQueried = std::move(release);
         a.TextRef(L"P").ObjectRef(c.app.get()).Unknown(c.error.get());
     }},
};

TEST_P(LateBinding, InitKeepsTheObjectAliveWhileItsArgumentsAreConverted)
{
    const bool dispatcherCarries = ErrorObjectDescriptionResolves();
    for (const ReleasingCase& c : kReleasingCases) {
        SCOPED_TRACE(c.name);
        Clients clients;
        ComPtr<_CBrisel3> client = server->Create();
        _CBrisel3* object = client.get();  // the call's target, not a reference
        bool released = false;
        HRESULT unloadAtRelease = E_FAIL;
        HRESULT hr = E_FAIL;
        {
            Arguments arguments;
            c.build(arguments, clients, [&] {
                client.Detach()->Release();
                released = true;
                unloadAtRelease = server->CanUnloadNow();
            });
            hr = Invoke(object, kInit, arguments).hr;
        }
        EXPECT_EQ(hr, dispatcherCarries && c.wineDispatcher ? *c.wineDispatcher : c.expected);
        EXPECT_TRUE(released);
        EXPECT_EQ(unloadAtRelease, S_FALSE);  // alive under the running call
        // Gone once the call returned, with the client's objects it held.
        EXPECT_EQ(server->CanUnloadNow(), S_OK);
        EXPECT_EQ(clients.app->References(), 1u);
        EXPECT_EQ(clients.error->References(), 1u);
        EXPECT_EQ(clients.stranger->References(), 1u);
    }
}

// Objects whose IUnknown is not their IDispatch: what Init keeps is the interface it calls.
TEST_P(LateBinding, ObjectsPassedAsIUnknownAreKeptAsTheInterfaceTheyAreCalledThrough)
{
    Clients clients;
    clients.app->identity = FakeApplication::Identity::Separate;
    clients.error->separateUnknown = true;
    clients.error->SetError(53, L"LateData", L"File not found");
    BoxWatcher boxes;
    ComPtr<_CBrisel3> object = server->Create();
    {
        Arguments a;
        a.TextRef(L"P").Unknown(clients.app->Unknown()).Unknown(clients.error->Unknown());
        ASSERT_EQ(Invoke(object.get(), kInit, a).hr, S_OK);
    }
    {
        Arguments a;
        a.TextRef(L"frmMain").TextRef(L"Form_Load");
        ASSERT_EQ(Invoke(object.get(), IdOf(object.get(), L"PushReport"), a).hr, S_OK);
    }
    ASSERT_TRUE(boxes.WaitForCount(1));
    EXPECT_EQ(boxes.Boxes()[0].text,
              L"Error number: 53\r\nSource: LateData (LateClient)\r\nDescription: File not found\r\nCall stack:\r\n"
              L"     frmMain Form_Load");
    EXPECT_EQ(clients.app->WrongInterfaceCalls(), 0);
    EXPECT_EQ(clients.error->WrongInterfaceCalls(), 0);
}

// Without an EXCEPINFO the caller reads the failure from the thread's error information.
TEST_P(LateBinding, AFailedInitWithoutExceptionInformationLeavesTheErrorInformation)
{
    Clients clients;
    ComPtr<_CBrisel3> object = server->Create();
    Arguments arguments;
    arguments.TextRef(L"P").ObjectRef(clients.app.get()).ObjectRef(clients.stranger.get());
    DISPPARAMS params = arguments.Params();
    ::SetErrorInfo(0, nullptr);
    const HRESULT hr = object->Invoke(kInit, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    EXPECT_RAISED(hr, DISP_E_EXCEPTION, L"PBrisel3", L"Type mismatch");
}

TEST_P(LateBinding, EveryMethodWorksAfterALateBoundInit)
{
    Clients clients;
    clients.error->SetError(53, L"LateData", L"File not found");
    BoxWatcher boxes;
    ComPtr<_CBrisel3> object = server->Create();
    IDispatch* dispatch = object.get();
    {
        Arguments a;
        a.TextRef(L"Late").ObjectRef(clients.app.get()).ObjectRef(clients.error.get());
        ASSERT_EQ(Invoke(dispatch, IdOf(dispatch, L"Init"), a).hr, S_OK);
    }
    {
        Arguments a;
        a.TextRef(L"Late Project");
        ASSERT_EQ(Invoke(dispatch, IdOf(dispatch, L"SetProjectName"), a).hr, S_OK);
    }
    {
        Arguments a;
        a.TextRef(L"modData").TextRef(L"ReadData");
        ASSERT_EQ(Invoke(dispatch, IdOf(dispatch, L"Push"), a).hr, S_OK);
    }
    {
        Arguments a;
        a.TextRef(L"modMain").TextRef(L"Load");
        const Outcome raised = Invoke(dispatch, IdOf(dispatch, L"PushRaise"), a);
        EXPECT_EQ(raised.hr, DISP_E_EXCEPTION);
        EXPECT_EQ(raised.scode, kFileNotFound);
        EXPECT_EQ(raised.source, L"LateData");
        EXPECT_EQ(raised.description, L"File not found");
    }
    {
        Arguments a;
        a.TextRef(L"frmMain").TextRef(L"Form_Load");
        ASSERT_EQ(Invoke(dispatch, IdOf(dispatch, L"PushReport"), a).hr, S_OK);
    }
    {
        Arguments none;
        ASSERT_EQ(Invoke(dispatch, IdOf(dispatch, L"Report"), none).hr, S_OK);  // the new, empty stack
    }
    ASSERT_TRUE(boxes.WaitForCount(2));
    const std::wstring report =
        L"Error number: 53\r\nSource: LateData (LateClient)\r\nDescription: File not found\r\nCall stack:\r\n"
        L"     modData ReadData\r\n     modMain Load\r\n     frmMain Form_Load";
    const std::wstring emptyStack = L"Error number: 53\r\nSource: LateData (LateClient)\r\nDescription: File not found\r\nCall stack:";
    const auto seen = boxes.Boxes();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, report);
    EXPECT_EQ(seen[1].text, emptyStack);

    const std::string log = ReadBytes(RealLogPath());
    EXPECT_EQ(MaskStamps(log),
              SeparatorLines() + EntryBytes(L"Late Project", report) + EntryBytes(L"Late Project", emptyStack))
        << log;
    EXPECT_EQ(EntryTimes(log).size(), 2u) << log;
}

INSTANTIATE_TEST_SUITE_P(AutomationLibrary, LateBinding,
                         ::testing::Values(AutomationLibraryState::Only60ForThisBitness, AutomationLibraryState::NotRegistered,
                                           AutomationLibraryState::OnlyVersion42, AutomationLibraryState::Only60Win32),
                         [](const auto& param) {
                             std::string name = Name(param.param);
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

}  // namespace
}  // namespace brisel3::test
