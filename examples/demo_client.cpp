// The demo's client program: one error travels up through three procedures and is reported.
//
// The handler is created by its ProgID and initialised with the client's own error object and
// application object. The innermost procedure fails with error 53; its error handler pushes its
// name and raises the error again (PushRaise), so does the middle one, and the outermost one
// reports it (PushReport): the "Ekro Error" box shows the error with the three procedures, and
// after OK the entry goes to the per-user log, whose path is printed at the end.
//
// demo_client           the user closes the box with OK
// demo_client --auto    the program finds its own box, prints its text, writes the marker file
//                       "box-open" in the current folder, waits up to 30 s for the marker
//                       "screenshot-done" (the demo script's screenshot), then presses OK itself
#include <windows.h>
#include <shlobj.h>

#include <chrono>
#include <string>
#include <thread>

#include "BoxWatcher.h"
#include "FakeApplication.h"
#include "FakeErrObject.h"
#include "SampleSupport.h"
#include "shared/UniqueBstr.h"
#include "shared/UniqueHandle.h"

using namespace brisel3;
using namespace brisel3::samples;

namespace {

constexpr wchar_t kBoxOpenMarker[] = L"box-open";
constexpr wchar_t kScreenshotMarker[] = L"screenshot-done";
constexpr auto kScreenshotWait = std::chrono::seconds(30);

// The client's side of the road: its error object, and the handler it reports through.
struct Client {
    ComPtr<_CBrisel3> handler;
    ComPtr<test::FakeErrObject> err;

    // The error handler of one procedure: push this procedure and raise the error again, or
    // report it at the outermost level.
    HRESULT HandleError(const wchar_t* module, const wchar_t* procedure, bool outermost)
    {
        UniqueBstr moduleText(module), procedureText(procedure);
        BSTR m = moduleText.get(), p = procedureText.get();
        const HRESULT hr = outermost ? handler->PushReport(&m, &p) : handler->PushRaise(&m, &p);
        PrintLine(std::wstring(outermost ? L"  PushReport " : L"  PushRaise  ") + module + L" " + procedure +
                  L": HRESULT " + Hex(hr));
        return hr;
    }

    // Innermost: the error arises here (as the client's run time sets Err) and goes up.
    HRESULT ReadSettings()
    {
        err->SetError(53, L"DemoSettings", L"File not found");
        return HandleError(L"modSettings", L"ReadSettings", false);
    }
    HRESULT LoadProject()
    {
        if (FAILED(ReadSettings())) return HandleError(L"modProject", L"LoadProject", false);
        return S_OK;
    }
    HRESULT FormLoad()
    {
        if (FAILED(LoadProject())) return HandleError(L"frmMain", L"Form_Load", true);
        return S_OK;
    }
};

void TouchFile(const wchar_t* name)
{
    UniqueFile file(::CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool FileExists(const wchar_t* name) { return ::GetFileAttributesW(name) != INVALID_FILE_ATTRIBUTES; }

// Runs on the box watcher's thread while the box is open, before it is closed with OK.
void OnBoxOpen(HWND box)
{
    wchar_t text[4096] = {};
    ::GetDlgItemTextW(box, 0xFFFF, text, 4096);
    PrintLine(L"The \"Ekro Error\" box is open and shows:");
    PrintLine(text);
    ::DeleteFileW(kScreenshotMarker);
    TouchFile(kBoxOpenMarker);
    const auto until = std::chrono::steady_clock::now() + kScreenshotWait;
    while (!FileExists(kScreenshotMarker) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PrintLine(FileExists(kScreenshotMarker) ? L"Screenshot taken; pressing OK." : L"No screenshot; pressing OK.");
}

std::wstring LogPath()
{
    wchar_t folder[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, folder))) return L"(unknown)";
    return std::wstring(folder) + L"\\Ekro 6\\ekro.log";
}

}  // namespace

int main(int argc, char** argv)
{
    UseBinaryStdout();
    const bool automatic = argc > 1 && std::string(argv[1]) == "--auto";
    Apartment apartment;
    if (FAILED(apartment.Result())) return 1;

    Client client;
    const HRESULT created = CreateHandler(IID__CBrisel3, client.handler);
    if (FAILED(created)) {
        PrintLine(L"Cannot create " + std::wstring(kProgId) + L": HRESULT " + Hex(created) +
                  L" (is Brisel3.dll registered?)");
        return 1;
    }
    client.err = test::FakeErrObject::Create();
    auto application = test::FakeApplication::Create(ProgramBaseName());

    UniqueBstr projectText(L"Ekro Demo");
    BSTR project = projectText.get();
    _ErrObject* err = client.err.get();
    IDispatch* app = application.get();
    if (FAILED(client.handler->Init(&project, &app, &err)) || FAILED(client.handler->SetProjectName(&project))) {
        PrintLine(L"Init failed");
        return 1;
    }

    if (!automatic) PrintLine(L"The report box will appear; press OK to close it.");
    PrintLine(L"Error 53 travels up from modSettings.ReadSettings:");
    HRESULT reported = S_OK;
    if (automatic) {
        test::BoxWatcher watcher(L"Ekro Error", OnBoxOpen);
        reported = client.FormLoad();
        if (watcher.Count() != 1) {
            PrintLine(L"The \"Ekro Error\" box did not appear (is there a display?)");
            return 1;
        }
    } else {
        reported = client.FormLoad();
    }
    if (FAILED(reported)) return 1;
    PrintLine(L"Log file: " + LogPath());
    return 0;
}
