// How failures leave the library: HRESULT and error information for early-bound callers,
// DISP_E_EXCEPTION with the same in EXCEPINFO for late-bound ones.
#include <windows.h>
#include <oleauto.h>

#include <functional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include <PBrisel3.h>

#include "BoxWatcher.h"
#include "ComExpectations.h"
#include "ExpectedLog.h"
#include "FakeApplication.h"
#include "FakeErrObject.h"
#include "LateBound.h"
#include "RealServer.h"
#include "TestFiles.h"
#include "automation/Boundary.h"
#include "shared/AutomationError.h"
#include "shared/UniqueBstr.h"

namespace brisel3::test {
namespace {

TEST(BoundaryConversion, LibraryErrorNumberBecomesFacilityControlWithErrorInformation)
{
    ::SetErrorInfo(0, nullptr);
    const HRESULT hr = automation::Boundary(IID__CBrisel3, [] { throw AutomationError::Raised(53); });
    EXPECT_EQ(hr, kFileNotFound);
    const auto e = TakeErrorInfo();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->source, L"PBrisel3");
    EXPECT_EQ(e->description, L"File not found");
    EXPECT_EQ(e->guid, IID__CBrisel3);
    EXPECT_EQ(HresultToErrorNumber(hr), 53);
}

TEST(BoundaryConversion, CalledObjectsFailureLeavesUnchangedWithItsOwnErrorInformation)
{
    ComPtr<FakeErrObject> error = FakeErrObject::Create();
    error->SetError(static_cast<long>(0x80040201), L"Client.modData", L"Custom failure");
    error->SetHelp(L"client.hlp", 42);
    ComPtr<IErrorInfo> raised;
    const HRESULT hr = automation::Boundary(IID__CBrisel3, [&] {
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
    const auto e = TakeErrorInfo();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->info.get(), raised.get());  // the very same error information
    EXPECT_EQ(e->source, L"Client.modData");
    EXPECT_EQ(e->description, L"Custom failure");
    EXPECT_EQ(e->helpFile, L"client.hlp");
    EXPECT_EQ(e->helpContext, 42u);
}

TEST(BoundaryConversion, NoCppExceptionPassesTheBoundary)
{
    ::SetErrorInfo(0, nullptr);
    EXPECT_RAISED(automation::Boundary(IID__CBrisel3, [] { throw std::bad_alloc(); }), kOutOfMemory, L"PBrisel3",
                  L"Out of memory");
    EXPECT_EQ(automation::Boundary(IID__CBrisel3, [] { throw std::runtime_error("x"); }), E_UNEXPECTED);
    EXPECT_EQ(automation::Boundary(IID__CBrisel3, [] { throw 7; }), E_UNEXPECTED);
    EXPECT_EQ(TakeErrorInfo().value_or(ThreadError{}).source, L"PBrisel3");
    EXPECT_EQ(automation::Boundary(IID__CBrisel3, [] {}), S_OK);
}

// The real DLL's objects, with the client's doubles.
class RealObjectFailures : public ::testing::Test {
protected:
    void SetUp() override { object = server.Create(); }

    HRESULT EarlyInit() { return early::Init(*object.get(), app.get(), error.get()); }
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
    EXPECT_RAISED(object->Report(), kObjectNotSet, L"PBrisel3", kObjectNotSetText);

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
    // The numbers at the borders of the two forms: 1..65535 leave as 0x800A0000 + N, the rest,
    // vbObjectError + 513 and -1 among them, as the number itself.
    const Case cases[] = {
        {53, kFileNotFound},
        {1, static_cast<HRESULT>(0x800A0001)},
        {65535, static_cast<HRESULT>(0x800AFFFF)},
        {-1, static_cast<HRESULT>(0xFFFFFFFF)},
        {static_cast<long>(0x80040201), static_cast<HRESULT>(0x80040201)},
        {static_cast<long>(0x800A0000), static_cast<HRESULT>(0x800A0000)},
    };
    for (const Case c : cases) {
        ASSERT_EQ(EarlyInit(), S_OK);
        error->SetError(c.number, L"Client.modData", L"Client description");
        error->SetHelp(L"client.hlp", 7);

        ::SetErrorInfo(0, nullptr);
        EXPECT_EQ(early::PushRaise(*object.get(), L"modData", L"Load"), c.expected) << c.number;
        const auto e = TakeErrorInfo();
        ASSERT_TRUE(e) << c.number;
        EXPECT_EQ(e->source, L"Client.modData");
        EXPECT_EQ(e->description, L"Client description");
        EXPECT_EQ(e->helpFile, L"client.hlp");
        EXPECT_EQ(e->helpContext, 7u);

        TextArgument lateModule(L"modData"), lateProcedure(L"Load");
        const LateCall call = InvokeMethod(object.get(), L"PushRaise", {lateModule.Variant(), lateProcedure.Variant()});
        EXPECT_EQ(call.hr, DISP_E_EXCEPTION);
        EXPECT_EQ(call.exception.scode, c.expected) << c.number;
        EXPECT_EQ(call.exception.wCode, 0) << c.number;
        EXPECT_EQ(call.exception.source, L"Client.modData");
        EXPECT_EQ(call.exception.description, L"Client description");
        EXPECT_EQ(call.exception.helpFile, L"client.hlp");
        EXPECT_EQ(call.exception.helpContext, 7u);
        EXPECT_EQ(error->raiseCalls.size(), 2u);
        error->raiseCalls.clear();
    }
}

TEST_F(RealObjectFailures, PushRaiseWhoseRaiseGivesASuccessCodeSucceeds)
{
    // Numbers 0 and 65536 come back from Raise as the success codes 0 and 0x00010000.
    for (const long number : {0L, 65536L}) {
        ASSERT_EQ(EarlyInit(), S_OK);
        error->SetError(number, L"Client.modData", L"Client description");
        EXPECT_EQ(early::PushRaise(*object.get(), L"modData", L"Load"), S_OK) << number;

        TextArgument lateModule(L"modData"), lateProcedure(L"Load");
        EXPECT_EQ(InvokeMethod(object.get(), L"PushRaise", {lateModule.Variant(), lateProcedure.Variant()}).hr, S_OK)
            << number;
        ASSERT_EQ(error->raiseCalls.size(), 2u) << number;
        EXPECT_EQ(error->raiseCalls[1].number, number);
        error->raiseCalls.clear();
    }
}

TEST_F(RealObjectFailures, ApplicationExceptionFromExeNameLeavesWithItsCodeSourceAndDescription)
{
    app->mode = FakeApplication::Mode::RaisesException;
    app->exceptionCode = kObjectRequired;
    app->exceptionSource = L"ClientApp";
    app->exceptionDescription = L"Application failed";
    error->SetError(5, L"s", L"d");

    ASSERT_EQ(EarlyInit(), S_OK);
    ::SetErrorInfo(0, nullptr);
    EXPECT_RAISED(object->Report(), kObjectRequired, L"ClientApp", L"Application failed");

    const LateCall init = LateInit();
    ASSERT_EQ(init.hr, S_OK);
    const LateCall call = InvokeMethod(object.get(), L"Report", {});
    EXPECT_EQ(call.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(call.exception.scode, kObjectRequired);
    EXPECT_EQ(call.exception.source, L"ClientApp");
    EXPECT_EQ(call.exception.description, L"Application failed");
}

// Report's read of EXEName, in every way the application object can fail it. Each failure
// reaches the client, early bound as the HRESULT with error information, late bound as
// DISP_E_EXCEPTION with the same in EXCEPINFO; nothing is shown or logged, and the stack keeps
// its entries, so the next successful report lists them (and shows that boxes are seen).
class ApplicationFailures : public RealObjectFailures {
protected:
    void SetUp() override
    {
        RealObjectFailures::SetUp();
        ::CreateDirectoryW(RealLogFolder().c_str(), nullptr);
        DeleteFileIfPresent(RealLogPath());
    }
    void TearDown() override { DeleteFileIfPresent(RealLogPath()); }

    HRESULT EarlyPushReport(const wchar_t* module, const wchar_t* procedure)
    {
        return early::PushReport(*object.get(), module, procedure);
    }
    LateCall LatePushReport(const wchar_t* module, const wchar_t* procedure)
    {
        TextArgument m(module), p(procedure);
        return InvokeMethod(object.get(), L"PushReport", {m.Variant(), p.Variant()});
    }
};

TEST_F(ApplicationFailures, EveryFailureOfExeNameReachesTheClientBeforeTheBox)
{
    using Arrange = std::function<void(FakeApplication&)>;
    auto raises = [](HRESULT scode, WORD number, std::wstring source, std::wstring description, bool deferred) {
        return Arrange([=](FakeApplication& a) {
            a.mode = FakeApplication::Mode::RaisesException;
            a.exceptionCode = scode;
            a.exceptionNumber = number;
            a.exceptionSource = source;
            a.exceptionDescription = description;
            a.deferFill = deferred;
        });
    };
    struct Case {
        const char* name;
        Arrange arrange;
        HRESULT expected;
        std::wstring source, description;
    };
    const Case cases[] = {
        {"scode", raises(static_cast<HRESULT>(0x80040203), 0, L"ClientApp", L"Application failed", false),
         static_cast<HRESULT>(0x80040203), L"ClientApp", L"Application failed"},
        {"wCode", raises(0, 1004, L"ClientApp", L"Application failed", false), static_cast<HRESULT>(0x800A03EC),
         L"ClientApp", L"Application failed"},
        {"wCode without texts", raises(0, 65535, L"", L"", false), static_cast<HRESULT>(0x800AFFFF), L"", L""},
        {"no code, texts", raises(0, 0, L"ClientApp", L"Application failed", false), kAutomationError, L"ClientApp",
         L"Application failed"},
        {"no code, no texts", raises(0, 0, L"", L"", false), kAutomationError, L"PBrisel3", L"Automation error"},
        {"no code, source only", raises(0, 0, L"ClientApp", L"", false), kAutomationError, L"ClientApp",
         L"Automation error"},
        {"success code in scode", raises(1, 0, L"ClientApp", L"Application failed", false), kAutomationError,
         L"ClientApp", L"Application failed"},
        {"deferred scode", raises(kObjectRequired, 0, L"Later", L"Filled in later", true), kObjectRequired, L"Later",
         L"Filled in later"},
        {"deferred wCode", raises(0, 7, L"Later", L"Filled in later", true), kOutOfMemory,
         L"Later", L"Filled in later"},
        {"deferred, nothing filled in", raises(0, 0, L"", L"", true), kAutomationError, L"PBrisel3",
         L"Automation error"},
        {"EXEName unknown to Invoke", [](FakeApplication& a) { a.mode = FakeApplication::Mode::MemberNotFound; },
         kNoSuchMember, L"PBrisel3", kNoSuchMemberText},
        {"EXEName unknown to GetIDsOfNames", [](FakeApplication& a) { a.mode = FakeApplication::Mode::NoSuchMember; },
         kNoSuchMember, L"PBrisel3", kNoSuchMemberText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileIfPresent(RealLogPath());
        app = FakeApplication::Create(L"Client");
        c.arrange(*app.get());
        error->SetError(5, L"Client.modData", L"Client description");
        ASSERT_EQ(EarlyInit(), S_OK);
        BoxWatcher boxes;

        ::SetErrorInfo(0, nullptr);
        EXPECT_RAISED(EarlyPushReport(L"modData", L"Load"), c.expected, c.source, c.description);

        const LateCall call = LatePushReport(L"modCalc", L"Run");
        EXPECT_EQ(call.hr, DISP_E_EXCEPTION);
        EXPECT_EQ(call.exception.scode, c.expected);
        EXPECT_EQ(call.exception.wCode, 0);
        EXPECT_EQ(call.exception.source, c.source);
        EXPECT_EQ(call.exception.description, c.description);
        EXPECT_EQ(boxes.Count(), 0u);
        EXPECT_FALSE(FileExists(RealLogPath()));

        app->mode = FakeApplication::Mode::Answers;
        EXPECT_EQ(EarlyPushReport(L"frmMain", L"Form_Load"), S_OK);
        const std::vector<SeenBox> seen = boxes.Boxes();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].text, L"Error number: 5\r\nSource: Client.modData (Client)\r\nDescription: Client description\r\n"
                                L"Call stack:\r\n     modData Load\r\n     modCalc Run\r\n     frmMain Form_Load");
        // One entry, after the separators where it is the thread's first.
        const std::string log = ReadBytes(RealLogPath());
        const std::string entry = EntryBytes(L"", seen[0].text);
        const std::string masked = MaskStamps(log);
        EXPECT_TRUE(masked == entry || masked == SeparatorLines() + entry) << log;
    }
}

}  // namespace
}  // namespace brisel3::test
