// How failures leave the library: HRESULT and error information for early-bound callers,
// DISP_E_EXCEPTION with the same in EXCEPINFO for late-bound ones.
#include <windows.h>
#include <oleauto.h>

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include <PBrisel3.h>

#include "FakeApplication.h"
#include "FakeErrObject.h"
#include "LateBound.h"
#include "RealServer.h"
#include "com/Boundary.h"
#include "shared/AutomationError.h"
#include "shared/UniqueBstr.h"

namespace brisel3::test {
namespace {

constexpr HRESULT kObjectNotSet = static_cast<HRESULT>(0x800A005B);
const std::wstring kObjectNotSetText = L"Object variable or With block variable not set";

// The thread's error information, read and cleared.
struct ThreadError {
    bool present = false;
    GUID guid{};
    std::wstring source, description, helpFile;
    DWORD helpContext = 0;
    ComPtr<IErrorInfo> info;
};
ThreadError TakeErrorInfo()
{
    ThreadError e;
    if (::GetErrorInfo(0, e.info.put()) != S_OK || !e.info) return e;
    e.present = true;
    UniqueBstr source, description, helpFile;
    e.info->GetGUID(&e.guid);
    e.info->GetSource(source.put());
    e.info->GetDescription(description.put());
    e.info->GetHelpFile(helpFile.put());
    e.info->GetHelpContext(&e.helpContext);
    e.source = source.view();
    e.description = description.view();
    e.helpFile = helpFile.view();
    return e;
}

TEST(BoundaryConversion, LibraryErrorNumberBecomesFacilityControlWithErrorInformation)
{
    ::SetErrorInfo(0, nullptr);
    const HRESULT hr = com::Boundary(IID__CBrisel3, [] { throw AutomationError::Raised(53); });
    EXPECT_EQ(hr, static_cast<HRESULT>(0x800A0035));
    const ThreadError e = TakeErrorInfo();
    ASSERT_TRUE(e.present);
    EXPECT_EQ(e.source, L"PBrisel3");
    EXPECT_EQ(e.description, L"File not found");
    EXPECT_EQ(e.guid, IID__CBrisel3);
    EXPECT_EQ(HresultToErrorNumber(hr), 53);
}

TEST(BoundaryConversion, CalledObjectsFailureLeavesUnchangedWithItsOwnErrorInformation)
{
    ComPtr<FakeErrObject> error = FakeErrObject::Create();
    error->SetError(static_cast<long>(0x80040201), L"Client.modData", L"Custom failure");
    error->helpFile = L"client.hlp";
    error->helpContext = 42;
    ComPtr<IErrorInfo> raised;
    const HRESULT hr = com::Boundary(IID__CBrisel3, [&] {
        CallObject([&] {
            VARIANT missing;
            V_VT(&missing) = VT_ERROR;
            V_ERROR(&missing) = DISP_E_PARAMNOTFOUND;
            const HRESULT r = error->Raise(static_cast<long>(0x80040201), &missing, &missing, &missing, &missing);
            ::GetErrorInfo(0, raised.put());  // what Raise set, put back for the caller
            ::SetErrorInfo(0, raised.get());
            return r;
        });
    });
    EXPECT_EQ(hr, static_cast<HRESULT>(0x80040201));
    const ThreadError e = TakeErrorInfo();
    ASSERT_TRUE(e.present);
    EXPECT_EQ(e.info.get(), raised.get());  // the very same error information
    EXPECT_EQ(e.source, L"Client.modData");
    EXPECT_EQ(e.description, L"Custom failure");
    EXPECT_EQ(e.helpFile, L"client.hlp");
    EXPECT_EQ(e.helpContext, 42u);
}

TEST(BoundaryConversion, NoCppExceptionPassesTheBoundary)
{
    ::SetErrorInfo(0, nullptr);
    EXPECT_EQ(com::Boundary(IID__CBrisel3, [] { throw std::bad_alloc(); }), static_cast<HRESULT>(0x800A0007));
    ThreadError e = TakeErrorInfo();
    EXPECT_EQ(e.description, L"Out of memory");
    EXPECT_EQ(e.source, L"PBrisel3");
    EXPECT_EQ(com::Boundary(IID__CBrisel3, [] { throw std::runtime_error("x"); }), E_UNEXPECTED);
    EXPECT_EQ(com::Boundary(IID__CBrisel3, [] { throw 7; }), E_UNEXPECTED);
    e = TakeErrorInfo();
    EXPECT_EQ(e.source, L"PBrisel3");
    EXPECT_EQ(com::Boundary(IID__CBrisel3, [] {}), S_OK);
}

// The real DLL's objects, with the client's doubles.
class RealObjectFailures : public ::testing::Test {
protected:
    void SetUp() override { object = server.Create(); }

    HRESULT EarlyInit()
    {
        UniqueBstr project(L"Proj");
        BSTR projectRef = project.get();  // the method never writes text parameters back
        IDispatch* appRef = app.get();
        _ErrObject* errorRef = error.get();
        return object->Init(&projectRef, &appRef, &errorRef);
    }
    LateCall LateInit()
    {
        TextArgument project(L"Proj");
        IDispatch* appRef = app.get();
        IDispatch* errorRef = error.get();
        return InvokeMethod(object.get(), L"Init", {project.Variant(), ObjectArgument(&appRef), ObjectArgument(&errorRef)});
    }

    // No box watcher: every failure here ends before the box, and a watcher without the log
    // lock could close another test's box.
    RealServer server;
    ComPtr<_CBrisel3> object;
    ComPtr<FakeApplication> app = FakeApplication::Create(L"Client");
    ComPtr<FakeErrObject> error = FakeErrObject::Create();
};

TEST_F(RealObjectFailures, LibraryErrorEarlyAndLateBound)
{
    // Report before Init: error 91, raised by the library itself.
    ::SetErrorInfo(0, nullptr);
    EXPECT_EQ(object->Report(), kObjectNotSet);
    const ThreadError e = TakeErrorInfo();
    ASSERT_TRUE(e.present);
    EXPECT_EQ(e.source, L"PBrisel3");
    EXPECT_EQ(e.description, kObjectNotSetText);

    const LateCall call = InvokeMethod(object.get(), L"Report", {});
    EXPECT_EQ(call.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(call.exception.scode, kObjectNotSet);
    EXPECT_EQ(call.exception.wCode, 0);
    EXPECT_EQ(call.exception.source, L"PBrisel3");
    EXPECT_EQ(call.exception.description, kObjectNotSetText);
    EXPECT_EQ(HresultToErrorNumber(call.exception.scode), 91);

    // The object stays usable after a failure.
    EXPECT_EQ(EarlyInit(), S_OK);
}

TEST_F(RealObjectFailures, PushRaiseReturnsExactlyWhatTheClientsRaiseReturned)
{
    struct Case {
        long number;
        HRESULT expected;
    };
    for (const Case c : {Case{53, static_cast<HRESULT>(0x800A0035)}, Case{static_cast<long>(0x80040201), static_cast<HRESULT>(0x80040201)}}) {
        ASSERT_EQ(EarlyInit(), S_OK);
        error->SetError(c.number, L"Client.modData", L"Client description");
        error->helpFile = L"client.hlp";
        error->helpContext = 7;

        UniqueBstr module(L"modData"), procedure(L"Load");
        BSTR moduleRef = module.get(), procedureRef = procedure.get();
        ::SetErrorInfo(0, nullptr);
        EXPECT_EQ(object->PushRaise(&moduleRef, &procedureRef), c.expected);
        const ThreadError e = TakeErrorInfo();
        ASSERT_TRUE(e.present);
        EXPECT_EQ(e.source, L"Client.modData");
        EXPECT_EQ(e.description, L"Client description");
        EXPECT_EQ(e.helpFile, L"client.hlp");
        EXPECT_EQ(e.helpContext, 7u);

        TextArgument lateModule(L"modData"), lateProcedure(L"Load");
        const LateCall call = InvokeMethod(object.get(), L"PushRaise", {lateModule.Variant(), lateProcedure.Variant()});
        EXPECT_EQ(call.hr, DISP_E_EXCEPTION);
        EXPECT_EQ(call.exception.scode, c.expected);
        EXPECT_EQ(call.exception.source, L"Client.modData");
        EXPECT_EQ(call.exception.description, L"Client description");
        EXPECT_EQ(call.exception.helpFile, L"client.hlp");
        EXPECT_EQ(call.exception.helpContext, 7u);
        EXPECT_EQ(error->raiseCalls.size(), 2u);
        error->raiseCalls.clear();
    }
}

TEST_F(RealObjectFailures, ApplicationExceptionFromExeNameLeavesWithItsCodeSourceAndDescription)
{
    app->mode = FakeApplication::Mode::RaisesException;
    app->exceptionCode = static_cast<HRESULT>(0x800A01A8);
    app->exceptionSource = L"ClientApp";
    app->exceptionDescription = L"Application failed";
    error->SetError(5, L"s", L"d");

    ASSERT_EQ(EarlyInit(), S_OK);
    ::SetErrorInfo(0, nullptr);
    EXPECT_EQ(object->Report(), static_cast<HRESULT>(0x800A01A8));
    const ThreadError e = TakeErrorInfo();
    ASSERT_TRUE(e.present);
    EXPECT_EQ(e.source, L"ClientApp");
    EXPECT_EQ(e.description, L"Application failed");

    const LateCall init = LateInit();
    ASSERT_EQ(init.hr, S_OK);
    const LateCall call = InvokeMethod(object.get(), L"Report", {});
    EXPECT_EQ(call.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(call.exception.scode, static_cast<HRESULT>(0x800A01A8));
    EXPECT_EQ(call.exception.source, L"ClientApp");
    EXPECT_EQ(call.exception.description, L"Application failed");
}

}  // namespace
}  // namespace brisel3::test
