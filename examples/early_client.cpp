// An early-bound C++ client: creates the error handler by its ProgID and calls _CBrisel3
// through its vtable. A failure arrives as the method's HRESULT, with the details in the
// thread's error information (IErrorInfo).
#include <windows.h>

#include "SampleClientObjects.h"
#include "SampleSupport.h"

using namespace brisel3::samples;

int main()
{
    UseBinaryStdout();
    Apartment apartment;
    if (FAILED(apartment.Result())) return 1;

    ComPtr<_CBrisel3> handler;
    const HRESULT created = CreateHandler(IID__CBrisel3, handler);
    PrintLine(L"Create " + std::wstring(kProgId) + L": HRESULT " + Hex(created));
    if (FAILED(created)) return 1;

    // Every text goes by reference to the caller's BSTR; the handler only copies it.
    Bstr projectText(L"Early Sample"), moduleText(L"modEarly"), procedureText(L"Main");
    BSTR project = projectText.get(), module = moduleText.get(), procedure = procedureText.get();

    // The library's own error: there is no call stack before Init.
    PrintOutcome(L"Push before Init", handler->Push(&module, &procedure), handler.Get(), IID__CBrisel3);

    // The client's own error object and application object.
    auto errObject = SampleErrObject::Create();
    auto application = SampleApplication::Create(ProgramBaseName());
    _ErrObject* err = errObject.Get();
    IDispatch* app = application.Get();
    PrintOutcome(L"Init", handler->Init(&project, &app, &err), handler.Get(), IID__CBrisel3);
    PrintOutcome(L"SetProjectName", handler->SetProjectName(&project), handler.Get(), IID__CBrisel3);
    PrintOutcome(L"Push", handler->Push(&module, &procedure), handler.Get(), IID__CBrisel3);

    // The client's error raised again: it leaves PushRaise with the client's number, source
    // and description, as it would reach the caller's error handler.
    errObject->SetError(53, L"EarlyData", L"File not found");
    Bstr dataModuleText(L"modData"), dataProcedureText(L"ReadFile");
    BSTR dataModule = dataModuleText.get(), dataProcedure = dataProcedureText.get();
    PrintOutcome(L"PushRaise", handler->PushRaise(&dataModule, &dataProcedure), handler.Get(), IID__CBrisel3);
    return 0;
}
