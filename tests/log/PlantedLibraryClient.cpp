// A client program in a folder that also holds a planted shfolder.dll: it loads the tree's
// Brisel3.dll, reports one error through it (the box answered at once), and prints what it
// saw, ending with a closing line. With the argument "bare-name" it only loads shfolder.dll by
// its bare name itself, as the control that the planted library is what such a load finds.
#include <windows.h>
#include <oleauto.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <PBrisel3.h>

#include "FakeApplication.h"
#include "FakeErrObject.h"
#include "LoadedServer.h"
#include "ProgramFolder.h"
#include "shared/UniqueBstr.h"
#include "shared/UniqueHandle.h"

namespace brisel3::test {

namespace {

std::wstring gBoxText;

int WINAPI AnswerOk(HWND, LPCWSTR text, LPCWSTR, UINT)
{
    gBoxText = text ? text : L"";
    return IDOK;
}

// Printed as ASCII, every other character as \uXXXX; CR and LF as \r and \n.
std::string Printable(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text) {
        char buffer[8];
        if (c == L'\r') {
            out += "\\r";
        } else if (c == L'\n') {
            out += "\\n";
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(c));
            out += buffer;
        }
    }
    return out;
}

HRESULT Report()
{
    UniqueLibrary server(::LoadLibraryW(test::RealDllPath().c_str()));
    if (!server) return HRESULT_FROM_WIN32(::GetLastError());
    if (!test::RedirectImport(server.get(), "user32.dll", "MessageBoxW", reinterpret_cast<const void*>(&AnswerOk)))
        return E_NOINTERFACE;

    ComPtr<::_CBrisel3> object = test::CreateFromModule(server.get());
    auto application = test::FakeApplication::Create(L"planted_client");
    auto error = test::FakeErrObject::Create();
    error->SetError(53, L"Planted.modFiles", L"File not found");

    UniqueBstr project(L""), module(L"modFiles"), procedure(L"OpenRates"), name(L"Planted");
    BSTR projectRef = project.get(), moduleRef = module.get(), procedureRef = procedure.get(), nameRef = name.get();
    IDispatch* applicationRef = application.get();
    _ErrObject* errorRef = error.get();
    HRESULT hr = object->Init(&projectRef, &applicationRef, &errorRef);
    if (SUCCEEDED(hr)) hr = object->SetProjectName(&nameRef);
    if (SUCCEEDED(hr)) hr = object->PushReport(&moduleRef, &procedureRef);
    return hr;
}

bool PlantedLibraryLoaded()
{
    const std::wstring planted = test::ProgramFolder() + L"shfolder.dll";
    return ::GetModuleHandleW(planted.c_str()) != nullptr;
}

}  // namespace

}  // namespace brisel3::test

int main(int argc, char** argv)
{
    using namespace brisel3::test;
    _setmode(_fileno(stdout), _O_BINARY);  // LF stays LF
    if (argc == 2 && std::strcmp(argv[1], "bare-name") == 0) {
        const brisel3::UniqueLibrary loaded(::LoadLibraryW(L"shfolder.dll"));
        std::printf("bare name loaded: %s\n", loaded ? "yes" : "no");
        std::printf("planted library loaded: %s\n", PlantedLibraryLoaded() ? "yes" : "no");
        std::printf("planted client done\n");
        return 0;
    }
    if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    HRESULT hr = E_UNEXPECTED;
    try {
        hr = Report();
    } catch (...) {
    }
    std::printf("report: 0x%08lX\n", static_cast<unsigned long>(hr));
    std::printf("box: %s\n", Printable(gBoxText).c_str());
    std::printf("planted library loaded: %s\n", PlantedLibraryLoaded() ? "yes" : "no");
    std::printf("planted client done\n");
    std::fflush(stdout);
    ::CoUninitialize();
    return 0;
}
