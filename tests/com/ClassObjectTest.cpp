// The class object, QueryInterface, error-information support, the unload counts and the
// type-information-driven IDispatch of the real DLL, reached through its exports.
#include <windows.h>
#include <oleauto.h>
#include <ocidl.h>

#include <cwctype>
#include <ios>
#include <string>

#include <gtest/gtest.h>

#include <PBrisel3.h>

#include "ComExpectations.h"
#include "FakeApplication.h"
#include "FakeErrObject.h"
#include "InterfaceMethods.h"
#include "LateBound.h"
#include "RealServer.h"

namespace brisel3::test {
namespace {


class ClassObjectTest : public ::testing::Test {
protected:
    ComPtr<IClassFactory> Factory()
    {
        ComPtr<IClassFactory> factory;
        EXPECT_EQ(server.GetClassObject(CLSID_CBrisel3, IID_IClassFactory, factory.put_void()), S_OK);
        return factory;
    }
    RealServer server;
};

TEST_F(ClassObjectTest, ClassObjectOnlyForTheOneClass)
{
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(server.GetClassObject(IID__CBrisel3, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    object = reinterpret_cast<void*>(1);
    EXPECT_EQ(server.GetClassObject(CLSID_CBrisel3, IID_IDispatch, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);

    ComPtr<IUnknown> unknown;
    EXPECT_EQ(server.GetClassObject(CLSID_CBrisel3, IID_IUnknown, unknown.put_void()), S_OK);
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(unknown.As(IID_IClassFactory, factory), S_OK);
}

TEST_F(ClassObjectTest, CreateInstanceRefusesAggregationAndMakesANewObjectEachTime)
{
    ComPtr<IClassFactory> factory = Factory();
    ComPtr<FakeApplication> outer = FakeApplication::Create();
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(outer.get(), IID_IUnknown, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    object = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);

    ComPtr<IUnknown> first, second;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, first.put_void()), S_OK);
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, second.put_void()), S_OK);
    EXPECT_NE(first.get(), second.get());
}

TEST_F(ClassObjectTest, QueryInterfaceForExactlyTheFourInterfaces)
{
    ComPtr<_CBrisel3> object = server.Create();
    ComPtr<IUnknown> unknown;
    ComPtr<IDispatch> dispatch;
    ComPtr<_CBrisel3> dual;
    ComPtr<ISupportErrorInfo> errorInfo;
    ASSERT_EQ(object.As(IID_IUnknown, unknown), S_OK);
    ASSERT_EQ(object.As(IID_IDispatch, dispatch), S_OK);
    ASSERT_EQ(object.As(IID__CBrisel3, dual), S_OK);
    ASSERT_EQ(object.As(IID_ISupportErrorInfo, errorInfo), S_OK);
    // IDispatch and _CBrisel3 are the one dual interface; identity holds from every interface.
    EXPECT_EQ(static_cast<IUnknown*>(dispatch.get()), static_cast<IUnknown*>(dual.get()));
    ComPtr<IUnknown> again;
    ASSERT_EQ(errorInfo.As(IID_IUnknown, again), S_OK);
    EXPECT_EQ(again.get(), unknown.get());

    for (const IID* iid : {&IID_IClassFactory, &IID_IMarshal, &IID_IPersist, &IID_IProvideClassInfo,
                           &IID__ErrObject, &IID_IConnectionPointContainer}) {
        void* other = reinterpret_cast<void*>(1);
        EXPECT_EQ(object->QueryInterface(*iid, &other), E_NOINTERFACE);
        EXPECT_EQ(other, nullptr);
    }
    EXPECT_EQ(object->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IID__CBrisel3), S_OK);
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IID_IUnknown), S_FALSE);
}

TEST_F(ClassObjectTest, CanUnloadNowOnlyWithoutObjectsAndLocks)
{
    ASSERT_EQ(server.CanUnloadNow(), S_OK);
    {
        ComPtr<_CBrisel3> object = server.Create();
        EXPECT_EQ(server.CanUnloadNow(), S_FALSE);  // one object
        ComPtr<_CBrisel3> second = server.Create();
        object.reset();
        EXPECT_EQ(server.CanUnloadNow(), S_FALSE);  // one object left
    }
    EXPECT_EQ(server.CanUnloadNow(), S_OK);

    ASSERT_EQ(Factory()->LockServer(TRUE), S_OK);
    EXPECT_EQ(server.CanUnloadNow(), S_FALSE);  // one lock, no object
    ASSERT_EQ(Factory()->LockServer(TRUE), S_OK);
    ASSERT_EQ(Factory()->LockServer(FALSE), S_OK);
    EXPECT_EQ(server.CanUnloadNow(), S_FALSE);
    ComPtr<_CBrisel3> object = server.Create();
    ASSERT_EQ(Factory()->LockServer(FALSE), S_OK);
    EXPECT_EQ(server.CanUnloadNow(), S_FALSE);  // the object remains
    object.reset();
    EXPECT_EQ(server.CanUnloadNow(), S_OK);
}

TEST_F(ClassObjectTest, DispatchTypeInformationAndNamesInAnyLetterCase)
{
    ComPtr<_CBrisel3> object = server.Create();
    UINT count = 0;
    ASSERT_EQ(object->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(object->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.put()), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->guid, IID__CBrisel3);
    info->ReleaseTypeAttr(attr);
    EXPECT_EQ(object->GetTypeInfo(1, LOCALE_USER_DEFAULT, info.put()), DISP_E_BADINDEX);

    // Every method of the table, as written and in other letter cases.
    for (const InterfaceMethod& m : kInterfaceMethods) {
        const std::wstring asWritten(m.name);
        std::wstring lower = asWritten, upper = asWritten, mixed = asWritten;
        for (std::size_t i = 0; i < asWritten.size(); ++i) {
            lower[i] = static_cast<wchar_t>(std::towlower(asWritten[i]));
            upper[i] = static_cast<wchar_t>(std::towupper(asWritten[i]));
            mixed[i] = i % 2 ? upper[i] : lower[i];
        }
        for (std::wstring buffer : {asWritten, lower, upper, mixed}) {
            const std::string label(buffer.begin(), buffer.end());
            LPOLESTR one[] = {buffer.data()};
            DISPID id = 0;
            EXPECT_EQ(object->GetIDsOfNames(IID_NULL, one, 1, LOCALE_USER_DEFAULT, &id), S_OK) << label;
            EXPECT_EQ(id, m.dispid) << label;
        }
    }

    // Parameter names map to their positions.
    std::wstring method = L"Push", parameter = L"SPROCEDURE";
    LPOLESTR two[] = {method.data(), parameter.data()};
    DISPID ids[2] = {};
    ASSERT_EQ(object->GetIDsOfNames(IID_NULL, two, 2, LOCALE_USER_DEFAULT, ids), S_OK);
    EXPECT_EQ(ids[0], 0x60030001);
    EXPECT_EQ(ids[1], 1);

    // Names outside the table's methods fail; the object is nonextensible.
    for (const wchar_t* unknownName : {L"Raise", L"Number", L"PushRaised", L""}) {
        std::wstring buffer = unknownName;
        LPOLESTR one[] = {buffer.data()};
        DISPID id = 0;
        EXPECT_EQ(object->GetIDsOfNames(IID_NULL, one, 1, LOCALE_USER_DEFAULT, &id), DISP_E_UNKNOWNNAME);
        EXPECT_EQ(id, DISPID_UNKNOWN);
    }
    // Ids that name no method, and the one after the table's last.
    DISPPARAMS none{};
    for (const DISPID noMethod : kIdsOfNoMethod) {
        EXPECT_EQ(object->Invoke(noMethod, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
                  DISP_E_MEMBERNOTFOUND)
            << std::hex << noMethod;
    }
    EXPECT_EQ(object->Invoke(kNextFreeDispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(object->Invoke(0x60030002, IID__CBrisel3, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
              DISP_E_UNKNOWNINTERFACE);
}

TEST_F(ClassObjectTest, LateBoundInitChecksThatTheErrorObjectIsOne)
{
    ComPtr<_CBrisel3> object = server.Create();
    ComPtr<FakeApplication> app = FakeApplication::Create();
    ComPtr<FakeErrObject> error = FakeErrObject::Create();

    // A plain IDispatch where the error object belongs: Type mismatch.
    {
        TextArgument project(L"Proj");
        IDispatch* appRef = app.get();
        IDispatch* notAnErrorObject = FakeApplication::Create().Detach();
        const LateCall call = InvokeMethod(object.get(), L"Init",
                                           {project.Variant(), ObjectArgument(&appRef), ObjectArgument(&notAnErrorObject)});
        notAnErrorObject->Release();
        EXPECT_EQ(call.hr, DISP_E_EXCEPTION);
        EXPECT_EQ(call.exception.scode, kTypeMismatch);
        EXPECT_EQ(call.exception.source, L"PBrisel3");
        EXPECT_EQ(call.exception.description, L"Type mismatch");
    }
    // The real thing passes, and the object then reads the client's error through it.
    {
        TextArgument project(L"Proj");
        IDispatch* appRef = app.get();
        IDispatch* errorRef = error.get();
        const LateCall call = InvokeMethod(object.get(), L"Init",
                                           {project.Variant(), ObjectArgument(&appRef), ObjectArgument(&errorRef)});
        EXPECT_EQ(call.hr, S_OK);
        EXPECT_GT(error->References(), 1u);
    }
    error->SetError(5, L"Src", L"Desc");
    TextArgument module(L"modA"), procedure(L"Proc");
    const LateCall raise = InvokeMethod(object.get(), L"PushRaise", {module.Variant(), procedure.Variant()});
    EXPECT_EQ(raise.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(raise.exception.scode, kInvalidProcedureCall);
    ASSERT_EQ(error->raiseCalls.size(), 1u);
}

}  // namespace
}  // namespace brisel3::test
