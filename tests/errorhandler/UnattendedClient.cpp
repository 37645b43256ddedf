// A client as a service or an unattended task runs it: it reports errors from a window station
// of its own, which is not visible, or from the visible one, early or late bound, while a
// watcher on the reporting thread's desktop closes any "Ekro Error" box it finds, so that a box
// shown where no one can see it is counted instead of hanging. The DLL's ReportEventW import is
// pointed at a recorder that passes the event on; in some scenarios the DLL's imports of the
// check's own calls are pointed at stand-ins (session 0, a failing call).
// Usage: unattended_client.exe SCENARIO early|late
//   new, default          one report on a new invisible station, or on WinSta0
//   session0              on WinSta0, the process's session answered as 0
//   session-fails, session-fails-new   the session query fails, on WinSta0 or a new station
//   flags-fail-new, station-fails-new  on a new station, its flags query fails or the
//                         process's window station is not given
//   away                  a report on WinSta0, then one on a new invisible station that has
//                         the handle value WinSta0 had
//   back                  a report on a new station, then one on WinSta0 opened again with the
//                         handle value that station had
// Prints per report: "report: visible=0|1 watcher=1 hr=0x... boxes=N"; for away and back
// "same handle=0|1"; then events=N and event=<first string> per event (CR LF as \r\n).
#include <windows.h>
#include <oaidl.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>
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
std::vector<std::wstring> gEvents;  // the first string of each event

BOOL WINAPI RecordingReportEvent(HANDLE source, WORD type, WORD category, DWORD id, PSID sid, WORD count, DWORD dataSize,
                                 LPCWSTR* strings, LPVOID rawData)
{
    gEvents.emplace_back(count > 0 ? strings[0] : L"<no string>");
    return gSystemReportEvent(source, type, category, id, sid, count, dataSize, strings, rawData);
}

// Stand-ins for the DLL's imports of the check's calls.
BOOL WINAPI SessionZero(DWORD process, DWORD* session)
{
    if (process != ::GetCurrentProcessId()) return FALSE;
    *session = 0;
    return TRUE;
}
BOOL WINAPI SessionFails(DWORD, DWORD*)
{
    ::SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}
BOOL WINAPI FlagsFail(HANDLE, int, PVOID, DWORD, LPDWORD)
{
    ::SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}
HWINSTA WINAPI NoStation()
{
    ::SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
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

// One report of error 53 from a thread of its own on the desktop (a thread that has made windows
// cannot change desktops, and the box appears on the reporting thread's), with a watcher there.
void ReportFrom(HDESK desktop, HMODULE library, bool late)
{
    USEROBJECTFLAGS flags{};
    DWORD needed = 0;
    ::GetUserObjectInformationW(::GetProcessWindowStation(), UOI_FLAGS, &flags, sizeof flags, &needed);
    HRESULT hr = E_FAIL;
    bool onDesktop = false;
    int boxes = 0;
    std::string failure;  // what went wrong on the reporting thread, told on this one
    {
        DesktopBoxWatcher watcher(desktop);
        std::thread reporter([&] {
            if (!::SetThreadDesktop(desktop) || FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return;
            try {
                ComPtr<::_CBrisel3> handler = CreateFromModule(library);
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
                    Invoke(*handler.get(), L"Init",
                           {TextByReference(&projectArg), ObjectByReference(&app), ObjectByReference(&errAsDispatch)});
                    Invoke(*handler.get(), L"SetProjectName", {TextByReference(&projectArg)});
                    Invoke(*handler.get(), L"Push", {TextByReference(&moduleArg), TextByReference(&procedureArg)});
                    hr = Invoke(*handler.get(), L"PushReport", {TextByReference(&outerModuleArg), TextByReference(&outerProcedureArg)});
                } else {
                    handler->Init(&projectArg, &app, &err);
                    handler->SetProjectName(&projectArg);
                    handler->Push(&moduleArg, &procedureArg);
                    hr = handler->PushReport(&outerModuleArg, &outerProcedureArg);
                }
            } catch (const std::exception& e) {
                failure = e.what();
            }
            ::CoUninitialize();
        });
        reporter.join();
        ::Sleep(50);  // a box that appears late is still counted
        onDesktop = watcher.OnDesktop();
        boxes = watcher.Boxes();
    }
    if (!failure.empty()) throw std::runtime_error(failure);
    std::printf("report: visible=%d watcher=%d hr=0x%08lx boxes=%d\n", (flags.dwFlags & WSF_VISIBLE) ? 1 : 0, onDesktop ? 1 : 0,
                static_cast<unsigned long>(hr), boxes);
}

// Says which setup step failed; the exit code for it.
int Fail(const char* step)
{
    std::printf("setup failed: %s %lu\n", step, ::GetLastError());
    return 3;
}

// Moves the process to a new window station with a desktop "Default" in it, and returns that
// desktop; the station and desktop stay open for the process's life.
HDESK MoveToNewStation(const wchar_t* name)
{
    HWINSTA station = ::CreateWindowStationW(name, 0, WINSTA_ALL_ACCESS, nullptr);
    if (!station || !::SetProcessWindowStation(station)) {
        Fail("window station");
        return nullptr;
    }
    HDESK desktop = ::CreateDesktopW(L"Default", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    if (!desktop) Fail("desktop");
    return desktop;
}

// Calls make() until it returns the handle value wanted (a freed handle value is given out
// again), keeping the others open; the wanted handle, or null.
template <typename Make>
HANDLE HandleWithValue(HANDLE wanted, Make make)
{
    for (int attempt = 0; attempt < 64; ++attempt) {
        HANDLE made = make(attempt);
        if (!made) return nullptr;
        if (made == wanted) return made;
    }
    return nullptr;
}

int Run(const std::wstring& scenario, bool late)
{
    HDESK visibleDesktop = ::GetThreadDesktop(::GetCurrentThreadId());
    UniqueLibrary library(::LoadLibraryW(RealDllPath().c_str()));
    if (!library) return 3;
    gSystemReportEvent = reinterpret_cast<ReportEventFunction>(
        reinterpret_cast<void (*)()>(::GetProcAddress(::GetModuleHandleW(L"advapi32.dll"), "ReportEventW")));
    if (!gSystemReportEvent ||
        !RedirectImport(library.get(), "advapi32.dll", "ReportEventW", reinterpret_cast<const void*>(&RecordingReportEvent)))
        return 3;
    struct Redirect {
        const wchar_t* scenario;
        const char* dll;
        const char* function;
        const void* standIn;
    };
    const Redirect redirects[] = {
        {L"session0", "kernel32.dll", "ProcessIdToSessionId", reinterpret_cast<const void*>(&SessionZero)},
        {L"session-fails", "kernel32.dll", "ProcessIdToSessionId", reinterpret_cast<const void*>(&SessionFails)},
        {L"session-fails-new", "kernel32.dll", "ProcessIdToSessionId", reinterpret_cast<const void*>(&SessionFails)},
        {L"flags-fail-new", "user32.dll", "GetUserObjectInformationW", reinterpret_cast<const void*>(&FlagsFail)},
        {L"station-fails-new", "user32.dll", "GetProcessWindowStation", reinterpret_cast<const void*>(&NoStation)},
    };
    for (const Redirect& r : redirects)
        if (scenario == r.scenario && !RedirectImport(library.get(), r.dll, r.function, r.standIn)) return Fail(r.function);

    if (scenario == L"away") {
        const HWINSTA visible = ::GetProcessWindowStation();
        ReportFrom(visibleDesktop, library.get(), late);
        HWINSTA between = ::CreateWindowStationW(L"Brisel3Between", 0, WINSTA_ALL_ACCESS, nullptr);
        if (!between || !::SetProcessWindowStation(between) || !::CloseWindowStation(visible)) return Fail("leaving WinSta0");
        HANDLE reused = HandleWithValue(visible, [](int attempt) {
            const std::wstring name = L"Brisel3Moved" + std::to_wstring(attempt);
            return static_cast<HANDLE>(::CreateWindowStationW(name.c_str(), 0, WINSTA_ALL_ACCESS, nullptr));
        });
        std::printf("same handle=%d\n", reused ? 1 : 0);
        if (!reused || !::SetProcessWindowStation(static_cast<HWINSTA>(reused))) return Fail("new station");
        HDESK desktop = ::CreateDesktopW(L"Default", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
        if (!desktop) return Fail("desktop");
        ReportFrom(desktop, library.get(), late);
    } else if (scenario == L"back") {
        const HWINSTA visible = ::GetProcessWindowStation();
        HDESK desktop = MoveToNewStation(L"Brisel3Away");
        if (!desktop) return 3;
        const HWINSTA away = ::GetProcessWindowStation();
        ReportFrom(desktop, library.get(), late);
        if (!::SetProcessWindowStation(visible) || !::CloseWindowStation(away)) return Fail("leaving the station");
        HANDLE reused = HandleWithValue(away, [](int) {
            return static_cast<HANDLE>(::OpenWindowStationW(L"WinSta0", FALSE, WINSTA_ALL_ACCESS));
        });
        std::printf("same handle=%d\n", reused ? 1 : 0);
        if (!reused || !::SetProcessWindowStation(static_cast<HWINSTA>(reused))) return Fail("WinSta0 again");
        ReportFrom(visibleDesktop, library.get(), late);
    } else {
        HDESK desktop = visibleDesktop;
        if (scenario.ends_with(L"new")) desktop = MoveToNewStation(L"Brisel3Unattended");
        if (!desktop) return 3;
        ReportFrom(desktop, library.get(), late);
    }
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
        std::fprintf(stderr, "usage: unattended_client SCENARIO early|late\n");
        return 2;
    }
    try {
        return brisel3::test::Run(argv[1], std::wstring(argv[2]) == L"late");
    } catch (const std::exception& e) {
        std::printf("failed: %s\n", e.what());
        return 3;
    }
}
