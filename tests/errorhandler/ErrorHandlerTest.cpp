// The error handler object under Wine: real message box, real log file, client doubles.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "ErrorHandlerFixture.h"
#include "ExpectedLog.h"
#include "ReportTextCases.h"

namespace brisel3::test {
namespace {

// True when the log ends with the entry of a report, its date and time masked.
bool EndsWithEntry(const std::string& log, const std::wstring& project, const std::wstring& report)
{
    return MaskStamps(log).ends_with(EntryBytes(project, report));
}

TEST_F(ErrorHandlerTest, ReportShowsErrorAndStackInASystemModalBoxThenLogsIt)
{
    error->SetError(53, L"Payroll.modFiles", L"File not found");
    ASSERT_EQ(Init(), S_OK);
    ASSERT_EQ(SetProjectName(L"Payroll"), S_OK);
    ASSERT_EQ(Push(L"modFiles", L"OpenInput"), S_OK);
    ASSERT_EQ(Push(L"modImport", L"ReadAll"), S_OK);
    ASSERT_EQ(Push(L"frmMain", L"cmdImport_Click"), S_OK);

    const Watched report = Report();

    ASSERT_EQ(report.hr, S_OK);
    ASSERT_EQ(report.boxes.size(), 1u);
    const SeenBox& box = report.boxes[0];
    const std::wstring text =
        L"Error number: 53\r\nSource: Payroll.modFiles (client)\r\nDescription: File not found\r\nCall stack:"
        L"\r\n     modFiles OpenInput\r\n     modImport ReadAll\r\n     frmMain cmdImport_Click";
    EXPECT_EQ(box.title, L"Ekro Error");
    EXPECT_EQ(box.text, text);
    EXPECT_TRUE(box.topmost);
    EXPECT_TRUE(box.hasOkButton);
    EXPECT_FALSE(box.hasOtherButton);
    EXPECT_TRUE(EndsWithEntry(LogBytes(), L"Payroll", text)) << LogBytes();
}

// Every case of the shared table, made through the object: the client's error and EXEName, the
// pushed entries, the box's text.
TEST_F(ErrorHandlerTest, ReportTextCases)
{
    for (const ReportTextCase& c : ReportTextCases()) {
        application = FakeApplication::Create(c.exeName);
        ASSERT_EQ(Init(), S_OK);  // a fresh, empty stack for each case
        error->SetError(c.number, c.source, c.description);
        for (const auto& [module, procedure] : c.entries) ASSERT_EQ(Push(module, procedure), S_OK);
        const Watched report = Report();
        EXPECT_EQ(report.hr, S_OK) << c.name;
        ASSERT_EQ(report.boxes.size(), 1u) << c.name;
        EXPECT_EQ(report.boxes[0].text, c.expected) << c.name;
    }
}

TEST_F(ErrorHandlerTest, ExeNameIsReadByNameAndConvertedToText)
{
    struct Case {
        VARTYPE type;
        long number;
        const wchar_t* expected;
    };
    const Case cases[] = {{VT_I4, 42, L"42"}, {VT_BOOL, VARIANT_TRUE, L"True"}, {VT_EMPTY, 0, L"client"}};
    for (const Case& c : cases) {
        ::VariantClear(&application->exeNameValue);
        if (c.type == VT_I4) {
            V_VT(&application->exeNameValue) = VT_I4;
            V_I4(&application->exeNameValue) = c.number;
        } else if (c.type == VT_BOOL) {
            V_VT(&application->exeNameValue) = VT_BOOL;
            V_BOOL(&application->exeNameValue) = VARIANT_TRUE;
        }
        ASSERT_EQ(Init(), S_OK);
        error->SetError(1, L"s", L"d");
        const Watched report = Report();
        ASSERT_EQ(report.boxes.size(), 1u);
        EXPECT_EQ(report.boxes[0].text, std::wstring(L"Error number: 1\r\nSource: s (") + c.expected + L")\r\nDescription: d\r\nCall stack:");
        EXPECT_EQ(application->lastInvokeFlags & DISPATCH_PROPERTYGET, DISPATCH_PROPERTYGET);
        EXPECT_EQ(application->lastArgumentCount, 0u);
    }
}

TEST_F(ErrorHandlerTest, LogEntryCarriesTheTimeTheBoxWasClosedAndTheLastProjectName)
{
    ASSERT_EQ(Init(), S_OK);  // Init's own project name argument is not used
    error->SetError(9, L"src", L"Subscript out of range");
    ASSERT_EQ(Report().hr, S_OK);
    const std::wstring report = L"Error number: 9\r\nSource: src (client)\r\nDescription: Subscript out of range\r\nCall stack:";
    EXPECT_TRUE(EndsWithEntry(LogBytes(), L"", report)) << LogBytes();

    ASSERT_EQ(SetProjectName(L"First"), S_OK);
    ASSERT_EQ(SetProjectName(L"Second"), S_OK);
    SYSTEMTIME closing{};
    {
        BoxWatcher watcher(L"Ekro Error", [&](HWND) {
            ::Sleep(2100);  // hold the box open past at least two second boundaries
            ::GetLocalTime(&closing);
        });
        ASSERT_EQ(handler->Report(), S_OK);
    }
    SYSTEMTIME returned{};
    ::GetLocalTime(&returned);
    const std::string log = LogBytes();
    ASSERT_TRUE(EndsWithEntry(log, L"Second", report)) << log;
    const std::vector<errorhandler::LocalDateTime> times = EntryTimes(log);
    ASSERT_FALSE(times.empty()) << log;
    const errorhandler::LocalDateTime& logged = times.back();
    const int loggedSeconds = logged.hour * 3600 + logged.minute * 60 + logged.second;
    const int closedSeconds = closing.wHour * 3600 + closing.wMinute * 60 + closing.wSecond;
    EXPECT_EQ(logged.month, closing.wMonth);
    EXPECT_EQ(logged.day, closing.wDay);
    EXPECT_EQ(logged.year, closing.wYear);
    const int returnedSeconds = returned.wHour * 3600 + returned.wMinute * 60 + returned.wSecond;
    // Read between the box's closing and Report's return, however busy the machine: a time read
    // before the box was held open would lie before the closing.
    EXPECT_LE((loggedSeconds - closedSeconds + 86400) % 86400, (returnedSeconds - closedSeconds + 86400) % 86400);
}

TEST_F(ErrorHandlerTest, ReportKeepsTheStackAndPushReportStartsANewOne)
{
    ASSERT_EQ(Init(), S_OK);
    error->SetError(5, L"s", L"d");
    ASSERT_EQ(Push(L"m1", L"p1"), S_OK);
    const std::wstring head = L"Error number: 5\r\nSource: s (client)\r\nDescription: d\r\nCall stack:";

    EXPECT_EQ(Report().boxes.at(0).text, head + L"\r\n     m1 p1");
    EXPECT_EQ(Report().boxes.at(0).text, head + L"\r\n     m1 p1");
    const Watched pushReport = PushReport(L"m2", L"p2");
    EXPECT_EQ(pushReport.hr, S_OK);
    EXPECT_EQ(pushReport.boxes.at(0).text, head + L"\r\n     m1 p1\r\n     m2 p2");
    EXPECT_EQ(Report().boxes.at(0).text, head);
}

TEST_F(ErrorHandlerTest, InitEmptiesTheStackAndReplacesTheClientObjects)
{
    ASSERT_EQ(Init(), S_OK);
    EXPECT_EQ(error->References(), 2u);
    EXPECT_EQ(application->References(), 2u);
    ASSERT_EQ(Push(L"old", L"entry"), S_OK);

    auto error2 = FakeErrObject::Create();
    auto application2 = FakeApplication::Create(L"other");
    error2->SetError(6, L"second", L"Overflow");
    ASSERT_EQ(Init(application2.get(), error2.get()), S_OK);
    EXPECT_EQ(error->References(), 1u);
    EXPECT_EQ(application->References(), 1u);
    EXPECT_EQ(error2->References(), 2u);
    EXPECT_EQ(Report().boxes.at(0).text, L"Error number: 6\r\nSource: second (other)\r\nDescription: Overflow\r\nCall stack:");

    handler.reset();  // the last reference releases what the object holds
    EXPECT_EQ(error2->References(), 1u);
    EXPECT_EQ(application2->References(), 1u);
}

TEST_F(ErrorHandlerTest, LargestStackIsReportedAndOneMoreEntryIsAnOverflow)
{
    ASSERT_EQ(Init(), S_OK);
    error->SetError(5, L"s", L"d");
    for (int i = 1; i <= 32767; ++i) ASSERT_EQ(Push(L"Module" + std::to_wstring(i), L"Proc"), S_OK);
    const Watched full = Report();
    ASSERT_EQ(full.hr, S_OK);
    ASSERT_EQ(full.boxes.size(), 1u);
    const std::string logAfterFull = LogBytes();
    EXPECT_TRUE(logAfterFull.ends_with("\r\n     Module32766 Proc\r\n     Module32767 Proc\r\n"));

    ASSERT_EQ(Push(L"Module32768", L"Proc"), S_OK);
    const Watched over = Report();
    EXPECT_RAISED(over.hr, kOverflow, L"PBrisel3", L"Overflow");
    EXPECT_TRUE(over.boxes.empty());
    EXPECT_EQ(LogBytes(), logAfterFull);
}

TEST_F(ErrorHandlerTest, MethodsThatNeedInitFailWithObjectNotSet)
{
    const std::pair<const char*, std::function<HRESULT()>> calls[] = {
        {"Push", [&] { return Push(L"m", L"p"); }},
        {"Report", [&] { return Report().hr; }},
        {"PushReport", [&] { return PushReport(L"m", L"p").hr; }},
        {"PushRaise", [&] { return PushRaise(L"m", L"p"); }},
    };
    for (const auto& [name, call] : calls) {
        BoxWatcher watcher;
        EXPECT_RAISED(call(), kObjectNotSet, L"PBrisel3", kObjectNotSetText) << name;
        EXPECT_EQ(watcher.Count(), 0u) << name;
    }
    EXPECT_EQ(SetProjectName(L"fine before Init"), S_OK);
    EXPECT_TRUE(error->raiseCalls.empty());
    EXPECT_EQ(LogBytes(), "");
}

TEST_F(ErrorHandlerTest, InitRejectsAnObjectWithoutTheInterfaceOfItsParameter)
{
    ASSERT_EQ(Init(), S_OK);
    auto notAnErrorObject = FakeApplication::Create();
    auto withoutDispatch = FakeApplication::Create();
    withoutDispatch->identity = FakeApplication::Identity::WithoutDispatch;
    const struct {
        const char* name;
        IDispatch* application;
        _ErrObject* error;
        FakeApplication& passed;
    } cases[] = {
        {"not an error object", application.get(),
         reinterpret_cast<_ErrObject*>(static_cast<IDispatch*>(notAnErrorObject.get())), *notAnErrorObject.get()},
        {"an application without IDispatch", reinterpret_cast<IDispatch*>(withoutDispatch->Unknown()), error.get(),
         *withoutDispatch.get()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_RAISED(Init(c.application, c.error), kTypeMismatch, L"PBrisel3", L"Type mismatch");
        EXPECT_EQ(c.passed.invokeCalls, 0);
        EXPECT_EQ(c.passed.WrongInterfaceCalls(), 0);
        EXPECT_EQ(error->References(), 2u);  // the earlier objects are kept
        EXPECT_EQ(application->References(), 2u);
    }
}

TEST_F(ErrorHandlerTest, FailuresOfTheClientObjectsEndReportBeforeTheBox)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        HRESULT expected;
        std::wstring source, description;
    };
    const Case cases[] = {
        {"error object getter fails", [&] { error->failGetters = E_FAIL; }, E_FAIL, L"FakeErrObject", L"getter failed"},
        {"no EXEName member", [&] { application->mode = FakeApplication::Mode::NoSuchMember; }, kNoSuchMember,
         L"PBrisel3", kNoSuchMemberText},
        {"EXEName raises", [&] { application->mode = FakeApplication::Mode::RaisesException; }, kObjectRequired,
         L"ClientApp", L"Application failed"},
        // "Type mismatch" from the lookup or the call, and a value that is no text, are the
        // library's own 13.
        {"EXEName lookup answers type mismatch", [&] { application->mode = FakeApplication::Mode::LookupFails; },
         kTypeMismatch, L"PBrisel3", L"Type mismatch"},
        {"EXEName call answers type mismatch", [&] { application->mode = FakeApplication::Mode::CallFails; },
         kTypeMismatch, L"PBrisel3", L"Type mismatch"},
        {"EXEName is Null", [&] { V_VT(&application->exeNameValue) = VT_NULL; }, kTypeMismatch, L"PBrisel3",
         L"Type mismatch"},
        {"EXEName is an array",
         [&] {
             V_VT(&application->exeNameValue) = VT_ARRAY | VT_BSTR;
             V_ARRAY(&application->exeNameValue) = ::SafeArrayCreateVector(VT_BSTR, 0, 1);
         },
         kTypeMismatch, L"PBrisel3", L"Type mismatch"},
    };
    for (const Case& c : cases) {
        error = FakeErrObject::Create();
        application = FakeApplication::Create(L"client");
        ASSERT_EQ(Init(), S_OK);
        c.arrange();
        const Watched report = PushReport(L"m", L"p");
        EXPECT_RAISED(report.hr, c.expected, c.source, c.description) << c.name;
        EXPECT_TRUE(report.boxes.empty()) << c.name;
        EXPECT_EQ(LogBytes(), "") << c.name;
    }
}

TEST_F(ErrorHandlerTest, PushRaiseRaisesTheClientsCurrentErrorAgain)
{
    struct Case {
        long number;
        HRESULT expected;
    };
    for (const Case c : {Case{1004, static_cast<HRESULT>(0x800A03EC)}, Case{static_cast<long>(0x80040201), static_cast<HRESULT>(0x80040201)}}) {
        error = FakeErrObject::Create();
        ASSERT_EQ(Init(), S_OK);
        error->SetError(c.number, L"Payroll.modCalc", L"Rate table missing");
        EXPECT_RAISED(PushRaise(L"modCalc", L"Rate"), c.expected, L"Payroll.modCalc", L"Rate table missing");
        ASSERT_EQ(error->raiseCalls.size(), 1u);
        const FakeErrObject::RaiseCall& raise = error->raiseCalls[0];
        EXPECT_EQ(raise.number, c.number);
        EXPECT_TRUE(raise.sourceMissing && raise.descriptionMissing && raise.helpFileMissing && raise.helpContextMissing);
    }
    EXPECT_EQ(PushReport(L"frmMain", L"Run").boxes.at(0).text,
              L"Error number: -2147220991\r\nSource: Payroll.modCalc (client)\r\nDescription: Rate table missing\r\n"
              L"Call stack:\r\n     modCalc Rate\r\n     frmMain Run");
}

TEST_F(ErrorHandlerTest, PushRaiseWhoseRaiseSucceedsReturnsSuccessAndKeepsItsEntry)
{
    ASSERT_EQ(Init(), S_OK);
    error->SetError(5, L"s", L"d");
    error->raiseSucceeds = true;
    EXPECT_EQ(PushRaise(L"m", L"absorbed"), S_OK);
    EXPECT_EQ(Report().boxes.at(0).text, L"Error number: 5\r\nSource: s (client)\r\nDescription: d\r\nCall stack:\r\n     m absorbed");
}

TEST_F(ErrorHandlerTest, FailedLogWriteComesAfterTheBoxAndLeavesTheStackFilled)
{
    ASSERT_EQ(Init(), S_OK);
    error->SetError(5, L"s", L"d");
    ASSERT_EQ(Push(L"m1", L"p1"), S_OK);
    ASSERT_TRUE(::CreateDirectoryW(RealLogPath().c_str(), nullptr));  // a folder where the file should be

    const Watched failed = PushReport(L"m2", L"p2");
    EXPECT_EQ(failed.hr, kPathFileAccessError);
    EXPECT_EQ(TakeErrorInfo().value().description, L"Path/File access error");
    EXPECT_EQ(failed.boxes.size(), 1u);

    ASSERT_TRUE(::RemoveDirectoryW(RealLogPath().c_str()));
    const Watched again = Report();
    EXPECT_EQ(again.hr, S_OK);
    EXPECT_EQ(again.boxes.at(0).text, L"Error number: 5\r\nSource: s (client)\r\nDescription: d\r\nCall stack:\r\n     m1 p1\r\n     m2 p2");
    EXPECT_TRUE(LogBytes().ends_with("\r\n     m1 p1\r\n     m2 p2\r\n"));
}

}  // namespace
}  // namespace brisel3::test
