/*
 * Drives the real Brisel3.dll through its COM interface and counts the message boxes it would have
 * shown. The first Reporter, or an earlier call of StressServer, loads and patches the DLL; each
 * Reporter then ties its own fake application and error objects to a client object through Init.
 * Report refills that error object before it pushes, so one Reporter serves many reports in turn.
 * The box counters are shared by the whole process.
 */
#include "StressServer.h"

#include <atomic>
#include <stdexcept>

#include "LoadedServer.h"
#include "shared/UniqueBstr.h"

namespace brisel3::stress {

namespace {

std::atomic<long> gAnswered{0};
std::atomic<long> gWrongTitle{0};

int WINAPI AnswerOk(HWND, LPCWSTR, LPCWSTR title, UINT)
{
    ++gAnswered;
    // A null title counts as wrong too; it is tested first because a wstring cannot be built from
    // null.
    if (!title || std::wstring(title) != L"Ekro Error") ++gWrongTitle;
    return IDOK;
}

HMODULE LoadOnce()
{
    // Kept loaded for the life of the process.
    const HMODULE module = ::LoadLibraryW(test::RealDllPath().c_str());
    if (!module) throw std::runtime_error("cannot load Brisel3.dll");
    if (!test::RedirectImport(module, "user32.dll", "MessageBoxW", reinterpret_cast<const void*>(&AnswerOk)))
        throw std::runtime_error("Brisel3.dll imports no MessageBoxW");
    return module;
}

}  // namespace

HMODULE StressServer()
{
    // Threads that arrive together wait for a single load. If LoadOnce throws, the static stays
    // unset and the next call tries again.
    static const HMODULE module = LoadOnce();
    return module;
}

long BoxesAnswered() { return gAnswered.load(); }
long BoxesWithWrongTitle() { return gWrongTitle.load(); }

std::wstring Widen(std::string_view ascii) { return std::wstring(ascii.begin(), ascii.end()); }

Reporter::Reporter()
{
    mObject = test::CreateFromModule(StressServer());
    mApp = test::FakeApplication::Create(Widen(kExeName));
    mError = test::FakeErrObject::Create();
    UniqueBstr project(L"");
    BSTR projectRef = project.get();
    IDispatch* appRef = mApp.get();
    _ErrObject* errorRef = mError.get();
    if (FAILED(mObject->Init(&projectRef, &appRef, &errorRef))) throw std::runtime_error("Init failed");
}

HRESULT Reporter::Report(const EntryId& id, std::wstring* description)
{
    mError->SetError(kErrorNumber, Widen(kErrorSource), Widen(Description(id)));
    UniqueBstr project(Widen(ProjectName(id)));
    BSTR projectRef = project.get();
    HRESULT hr = mObject->SetProjectName(&projectRef);
    if (FAILED(hr)) return hr;
    UniqueBstr module(Widen(kModule));
    UniqueBstr procedure(Widen(ProcedureName(id)));
    BSTR moduleRef = module.get();
    BSTR procedureRef = procedure.get();
    hr = mObject->PushReport(&moduleRef, &procedureRef);
    // GetErrorInfo takes the calling thread's error object and clears it, so the text is fetched
    // here, before another COM call can replace it.
    if (FAILED(hr) && description) {
        ComPtr<IErrorInfo> info;
        BSTR text = nullptr;
        if (::GetErrorInfo(0, info.put()) == S_OK && info && SUCCEEDED(info->GetDescription(&text)) && text) {
            *description = text;
            ::SysFreeString(text);
        }
    }
    return hr;
}

long long Now()
{
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    return now.QuadPart;
}

}  // namespace brisel3::stress
