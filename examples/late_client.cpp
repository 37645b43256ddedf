// A late-bound C++ client: creates the error handler by its ProgID and reaches it only through
// IDispatch, looking names up in any letter case and passing every argument by reference
// (VT_BYREF|VT_BSTR, VT_BYREF|VT_DISPATCH), as the declared BSTR* and object** parameters
// expect. A failure arrives as DISP_E_EXCEPTION with the details in EXCEPINFO.
#include <windows.h>

#include <initializer_list>

#include "LateCall.h"
#include "SampleClientObjects.h"
#include "SampleSupport.h"

using namespace brisel3::samples;

namespace {

// Owns the texts that Invoke leaves in an EXCEPINFO.
struct ExceptionInfo {
    EXCEPINFO info{};
    ExceptionInfo() = default;
    ExceptionInfo(const ExceptionInfo&) = delete;
    ExceptionInfo& operator=(const ExceptionInfo&) = delete;
    ~ExceptionInfo()
    {
        ::SysFreeString(info.bstrSource);
        ::SysFreeString(info.bstrDescription);
        ::SysFreeString(info.bstrHelpFile);
    }
};

DISPID Lookup(IDispatch& handler, const wchar_t* name)
{
    DISPID id = DISPID_UNKNOWN;
    auto* names = const_cast<LPOLESTR>(name);
    const HRESULT hr = handler.GetIDsOfNames(IID_NULL, &names, 1, LOCALE_USER_DEFAULT, &id);
    PrintLine(L"GetIDsOfNames(\"" + std::wstring(name) + L"\"): HRESULT " + Hex(hr) +
              (SUCCEEDED(hr) ? L", DISPID " + Hex(id) : std::wstring()));
    return id;
}

// Invokes a method with its arguments in declaration order and prints what came back.
void Call(IDispatch& handler, std::wstring_view what, DISPID id, std::initializer_list<VARIANT> arguments)
{
    ExceptionInfo exception;
    UINT badArgument = 0;
    const HRESULT hr = InvokeMethodById(handler, id, arguments, exception.info, badArgument);
    PrintLine(std::wstring(what) + L": Invoke HRESULT " + Hex(hr));
    if (hr != DISP_E_EXCEPTION) return;
    if (exception.info.pfnDeferredFillIn) exception.info.pfnDeferredFillIn(&exception.info);
    // An object fills in either scode or a plain error number in wCode.
    const HRESULT code = exception.info.scode
                             ? exception.info.scode
                             : static_cast<HRESULT>(0x800A0000u + exception.info.wCode);
    PrintLine(L"  EXCEPINFO scode: " + Hex(code) + L" (Err.Number " + std::to_wstring(ErrorNumber(code)) + L")");
    PrintLine(L"  EXCEPINFO source: " + std::wstring(Bstr::View(exception.info.bstrSource)));
    PrintLine(L"  EXCEPINFO description: " + std::wstring(Bstr::View(exception.info.bstrDescription)));
}

}  // namespace

int main()
{
    UseBinaryStdout();
    Apartment apartment;
    if (FAILED(apartment.Result())) return 1;

    ComPtr<IDispatch> handler;
    const HRESULT created = CreateHandler(IID_IDispatch, handler);
    PrintLine(L"Create " + std::wstring(kProgId) + L": HRESULT " + Hex(created));
    if (FAILED(created)) return 1;

    // Names are matched without regard to letter case; unknown names fail.
    const DISPID init = Lookup(*handler.Get(), L"init");
    const DISPID setProjectName = Lookup(*handler.Get(), L"SETPROJECTNAME");
    const DISPID push = Lookup(*handler.Get(), L"Push");
    const DISPID pushRaise = Lookup(*handler.Get(), L"pushRAISE");
    const DISPID report = Lookup(*handler.Get(), L"rePort");
    Lookup(*handler.Get(), L"PushLater");

    Bstr projectText(L"Late Sample"), moduleText(L"modLate"), procedureText(L"Main");
    BSTR project = projectText.get(), module = moduleText.get(), procedure = procedureText.get();

    // The library's own error: nothing to report from before Init.
    Call(*handler.Get(), L"Report before Init", report, {});

    auto errObject = SampleErrObject::Create();
    auto application = SampleApplication::Create(ProgramBaseName());
    IDispatch* err = errObject.Get();
    IDispatch* app = application.Get();
    Call(*handler.Get(), L"Init", init, {TextByReference(&project), ObjectByReference(&app), ObjectByReference(&err)});
    Call(*handler.Get(), L"SetProjectName", setProjectName, {TextByReference(&project)});
    Call(*handler.Get(), L"Push", push, {TextByReference(&module), TextByReference(&procedure)});

    // The client's error raised again arrives with the client's number, source and description.
    errObject->SetError(53, L"LateData", L"File not found");
    Bstr dataModuleText(L"modData"), dataProcedureText(L"ReadFile");
    BSTR dataModule = dataModuleText.get(), dataProcedure = dataProcedureText.get();
    Call(*handler.Get(), L"PushRaise", pushRaise, {TextByReference(&dataModule), TextByReference(&dataProcedure)});

    // The arguments went by reference and were not written back.
    PrintLine(L"Arguments after the calls: " + std::wstring(Bstr::View(dataModule)) + L" " +
              std::wstring(Bstr::View(dataProcedure)));
    return 0;
}
