// A client as a service or an unattended task runs it: before it creates the handler it moves
// to a window station of its own, which is not visible, with a desktop in it. Then it reports
// one error, early or late bound, while a watcher on the same desktop closes any "Ekro Error"
// box it finds, so that a box shown where no one can see it is counted instead of hanging.
// The DLL's ReportEventW import is pointed at a recorder that passes the event on.
// Usage: unattended_client.exe new|default early|late
// Prints: visible=0|1, hr=0x..., boxes=N, events=N, and event=<string> (CR LF as \r\n).
#include <windows.h>
#include <oaidl.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <PBrisel3.h>

#include "FakeApplication.h"
#include "FakeErrObject.h"
#include "LateCall.h"
#include "LoadedServer.h"
#include "shared/ComPtr.h"
#include "shared/UniqueBstr.h"
#include "shared/UniqueHandle.h"

namespace brisel3::test {
namespace {

using ReportEventFunction = BOOL(WINAPI*)(HANDLE, WORD, WORD, DWORD, PSID, WORD, DWORD, LPCWSTR*, LPVOID);
ReportEventFunction gSystemReportEvent = nullptr;
std::vector<std::wstring> gEvents;

BOOL WINAPI RecordingReportEvent(HANDLE source, WORD type, WORD category, DWORD id, PSID sid, WORD count, DWORD dataSize,
                                 LPCWSTR* strings, LPVOID rawData)
{
    for (WORD i = 0; i < count; ++i) gEvents.emplace_back(strings[i]);
    return gSystemReportEvent(source, type, category, id, sid, count, dataSize, strings, rawData);
}

std::string Printable(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text) {
        if (c == L'\r')
            out += "\\r";
        else if (c == L'\n')
            out += "\\n";
        else if (c >= 0x20 && c < 0x7F)
            out += static_cast<char>(c);
        else
            out += "?";
    }
    return out;
}

// Closes every "Ekro Error" box that appears on the desktop, and counts them.
class DesktopBoxWatcher {
public:
    explicit DesktopBoxWatcher(HDESK desktop) : mThread([this, desktop] { Run(desktop); }) {}
    ~DesktopBoxWatcher()
    {
        mStop = true;
        mThread.join();
    }
    DesktopBoxWatcher(const DesktopBoxWatcher&) = delete;
    DesktopBoxWatcher& operator=(const DesktopBoxWatcher&) = delete;
    int Boxes() const { return mBoxes; }
    bool OnDesktop() const { return mOnDesktop; }

private:
    void Run(HDESK desktop)
    {
        mOnDesktop = ::SetThreadDesktop(desktop) != FALSE;
        while (!mStop) {
            HWND box = ::FindWindowW(L"#32770", L"Ekro Error");
            if (!box || !::IsWindowVisible(box)) {
                ::Sleep(5);
                continue;
            }
            ++mBoxes;
            ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            for (int i = 0; i < 2000 && ::IsWindow(box); ++i) ::Sleep(2);
        }
    }

    std::atomic<bool> mStop{false};
    std::atomic<int> mBoxes{0};
    std::atomic<bool> mOnDesktop{false};
    std::thread mThread;
};

using samples::ObjectByReference;
using samples::TextByReference;

// A method called through IDispatch as a script client calls it; arguments in declaration order.
HRESULT Invoke(IDispatch& object, const wchar_t* name, std::vector<VARIANT> arguments)
{
    DISPID id = 0;
    LPOLESTR names = const_cast<LPOLESTR>(name);
    HRESULT hr = object.GetIDsOfNames(IID_NULL, &names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return hr;
    EXCEPINFO exception{};
    UINT badArgument = 0;
    hr = samples::InvokeMethodById(object, id, std::move(arguments), exception, badArgument);
    if (hr == DISP_E_EXCEPTION) {
        hr = exception.scode;
        ::SysFreeString(exception.bstrSource);
        ::SysFreeString(exception.bstrDescription);
        ::SysFreeString(exception.bstrHelpFile);
    }
    return hr;
}

int Run(bool newStation, bool late)
{
    if (newStation) {
        // Kept open for the whole run; the process's window station and the thread's desktop
        // must not be closed while in use.
        HWINSTA station = ::CreateWindowStationW(L"Brisel3Unattended", 0, WINSTA_ALL_ACCESS, nullptr);
        if (!station || !::SetProcessWindowStation(station)) {
            std::printf("setup failed: window station %lu\n", ::GetLastError());
            return 3;
        }
        HDESK desktop = ::CreateDesktopW(L"Default", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
        if (!desktop || !::SetThreadDesktop(desktop)) {
            std::printf("setup failed: desktop %lu\n", ::GetLastError());
            return 3;
        }
    }
    USEROBJECTFLAGS flags{};
    DWORD needed = 0;
    ::GetUserObjectInformationW(::GetProcessWindowStation(), UOI_FLAGS, &flags, sizeof flags, &needed);
    std::printf("visible=%d\n", (flags.dwFlags & WSF_VISIBLE) ? 1 : 0);

    DesktopBoxWatcher watcher(::GetThreadDesktop(::GetCurrentThreadId()));
    if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 3;
    HRESULT hr = E_FAIL;
    {
        UniqueLibrary library(::LoadLibraryW(RealDllPath().c_str()));
        if (!library) return 3;
        gSystemReportEvent = reinterpret_cast<ReportEventFunction>(
            reinterpret_cast<void (*)()>(::GetProcAddress(::GetModuleHandleW(L"advapi32.dll"), "ReportEventW")));
        if (!gSystemReportEvent ||
            !RedirectImport(library.get(), "advapi32.dll", "ReportEventW", reinterpret_cast<const void*>(&RecordingReportEvent)))
            return 3;
        ComPtr<::_CBrisel3> handler = CreateFromModule(library.get());
        ComPtr<FakeErrObject> error = FakeErrObject::Create();
        ComPtr<FakeApplication> application = FakeApplication::Create(L"NightlyJob");
        error->SetError(53, L"NightlyJob.modFiles", L"File not found");
        UniqueBstr project(L"Unattended"), module(L"modFiles"), procedure(L"ReadInput");
        UniqueBstr outerModule(L"modMain"), outerProcedure(L"Main");
        BSTR projectArg = project.get(), moduleArg = module.get(), procedureArg = procedure.get();
        BSTR outerModuleArg = outerModule.get(), outerProcedureArg = outerProcedure.get();
        IDispatch* app = application.get();
        _ErrObject* err = error.get();
        if (late) {
            IDispatch* errAsDispatch = err;
            Invoke(*handler.get(), L"Init", {TextByReference(&projectArg), ObjectByReference(&app), ObjectByReference(&errAsDispatch)});
            Invoke(*handler.get(), L"SetProjectName", {TextByReference(&projectArg)});
            Invoke(*handler.get(), L"Push", {TextByReference(&moduleArg), TextByReference(&procedureArg)});
            hr = Invoke(*handler.get(), L"PushReport", {TextByReference(&outerModuleArg), TextByReference(&outerProcedureArg)});
        } else {
            handler->Init(&projectArg, &app, &err);
            handler->SetProjectName(&projectArg);
            handler->Push(&moduleArg, &procedureArg);
            hr = handler->PushReport(&outerModuleArg, &outerProcedureArg);
        }
    }
    ::CoUninitialize();
    std::printf("watcher on the desktop=%d\n", watcher.OnDesktop() ? 1 : 0);
    std::printf("hr=0x%08lx\n", static_cast<unsigned long>(hr));
    std::printf("boxes=%d\n", watcher.Boxes());
    std::printf("events=%zu\n", gEvents.size());
    for (const std::wstring& event : gEvents) std::printf("event=%s\n", Printable(event).c_str());
    std::fflush(stdout);
    return 0;
}

}  // namespace
}  // namespace brisel3::test

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: unattended_client new|default early|late\n");
        return 2;
    }
    try {
        return brisel3::test::Run(std::wstring(argv[1]) == L"new", std::wstring(argv[2]) == L"late");
    } catch (const std::exception& e) {
        std::printf("failed: %s\n", e.what());
        return 3;
    }
}
