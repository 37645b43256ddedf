#include "StressServer.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "shared/UniqueBstr.h"

namespace brisel3::stress {

namespace {

std::atomic<long> gAnswered{0};
std::atomic<long> gWrongTitle{0};

int WINAPI AnswerOk(HWND, LPCWSTR, LPCWSTR title, UINT)
{
    ++gAnswered;
    if (!title || std::wstring(title) != L"Ekro Error") ++gWrongTitle;
    return IDOK;
}

// Points the module's import address table entry of dll!function at the replacement.
bool RedirectImport(HMODULE module, const char* dll, const char* function, const void* replacement)
{
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return false;
    for (auto* import = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); import->Name;
         ++import) {
        if (_stricmp(reinterpret_cast<const char*>(base + import->Name), dll) != 0) continue;
        const DWORD namesAt = import->OriginalFirstThunk ? import->OriginalFirstThunk : import->FirstThunk;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + namesAt);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
            DWORD old = 0;
            if (!::VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old)) return false;
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            ::VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
            return true;
        }
    }
    return false;
}

std::wstring DllPath()
{
    const wchar_t* value = ::_wgetenv(L"BRISEL3_BIN");
    if (!value || !*value) throw std::runtime_error("BRISEL3_BIN is not set");
    std::wstring folder = value;
    if (folder.front() == L'/') folder = L"Z:" + folder;  // Wine's drive Z: is the Linux root
    for (wchar_t& c : folder)
        if (c == L'/') c = L'\\';
    if (folder.back() != L'\\') folder += L'\\';
    return folder + L"Brisel3.dll";
}

HMODULE LoadOnce()
{
    // Kept loaded for the life of the process.
    const HMODULE module = ::LoadLibraryW(DllPath().c_str());
    if (!module) throw std::runtime_error("cannot load Brisel3.dll");
    if (!RedirectImport(module, "user32.dll", "MessageBoxW", reinterpret_cast<const void*>(&AnswerOk)))
        throw std::runtime_error("Brisel3.dll imports no MessageBoxW");
    return module;
}

}  // namespace

HMODULE StressServer()
{
    static const HMODULE module = LoadOnce();
    return module;
}

long BoxesAnswered() { return gAnswered.load(); }
long BoxesWithWrongTitle() { return gWrongTitle.load(); }

std::wstring Widen(std::string_view ascii) { return std::wstring(ascii.begin(), ascii.end()); }

Reporter::Reporter()
{
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    const auto getClassObject = reinterpret_cast<GetClassObject>(
        reinterpret_cast<void (*)()>(::GetProcAddress(StressServer(), "DllGetClassObject")));
    if (!getClassObject) throw std::runtime_error("no DllGetClassObject");
    ComPtr<IClassFactory> factory;
    if (FAILED(getClassObject(CLSID_CBrisel3, IID_IClassFactory, factory.put_void())))
        throw std::runtime_error("no class object");
    if (FAILED(factory->CreateInstance(nullptr, IID__CBrisel3, object_.put_void())))
        throw std::runtime_error("CreateInstance failed");
    app_ = test::FakeApplication::Create(Widen(kExeName));
    error_ = test::FakeErrObject::Create();
    UniqueBstr project(L"");
    BSTR projectRef = project.get();
    IDispatch* appRef = app_.get();
    _ErrObject* errorRef = error_.get();
    if (FAILED(object_->Init(&projectRef, &appRef, &errorRef))) throw std::runtime_error("Init failed");
}

HRESULT Reporter::Report(const EntryId& id, std::wstring* description)
{
    error_->SetError(kErrorNumber, Widen(kErrorSource), Widen(Description(id)));
    UniqueBstr project(Widen(ProjectName(id)));
    BSTR projectRef = project.get();
    HRESULT hr = object_->SetProjectName(&projectRef);
    if (FAILED(hr)) return hr;
    UniqueBstr module(Widen(kModule));
    UniqueBstr procedure(Widen(ProcedureName(id)));
    BSTR moduleRef = module.get();
    BSTR procedureRef = procedure.get();
    hr = object_->PushReport(&moduleRef, &procedureRef);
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
