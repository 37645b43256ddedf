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

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include "SampleClientObjects.h"
#include "SampleSupport.h"

using namespace brisel3::samples;

namespace {

constexpr wchar_t kBoxOpenMarker[] = L"box-open";
constexpr wchar_t kScreenshotMarker[] = L"screenshot-done";
constexpr auto kScreenshotWait = std::chrono::seconds(30);

// The client's side of the road: its error object, and the handler it reports through.
struct Client {
    ComPtr<_CBrisel3> handler;
    ComPtr<SampleErrObject> err;

    // The error handler of one procedure: push this procedure and raise the error again, or
    // report it at the outermost level.
    HRESULT HandleError(const wchar_t* module, const wchar_t* procedure, bool outermost)
    {
        Bstr moduleText(module), procedureText(procedure);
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
    const HANDLE file = ::CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
}

bool FileExists(const wchar_t* name) { return ::GetFileAttributesW(name) != INVALID_FILE_ATTRIBUTES; }

// Watches, on a thread of its own, for this process's "Ekro Error" box while the main thread
// waits in it: calls onOpen with the box, then presses OK.
class OwnBoxWatcher {
public:
    using OnOpen = void (*)(HWND box);

    explicit OwnBoxWatcher(OnOpen onOpen) : mOnOpen(onOpen), mThread([this] { Run(); }) {}
    ~OwnBoxWatcher()
    {
        mStop = true;
        mThread.join();
    }
    OwnBoxWatcher(const OwnBoxWatcher&) = delete;
    OwnBoxWatcher& operator=(const OwnBoxWatcher&) = delete;

    int Count() const { return mCount; }

private:
    static BOOL CALLBACK Match(HWND window, LPARAM found)
    {
        // A message box is a dialog window of class #32770 with the box's title as its text.
        wchar_t className[16] = {}, title[32] = {};
        ::GetClassNameW(window, className, 16);
        ::GetWindowTextW(window, title, 32);
        DWORD processId = 0;
        ::GetWindowThreadProcessId(window, &processId);
        if (std::wstring_view(className) != L"#32770" || std::wstring_view(title) != L"Ekro Error" ||
            processId != ::GetCurrentProcessId() || !::IsWindowVisible(window))
            return TRUE;
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }

    void Run()
    {
        while (!mStop) {
            HWND box = nullptr;
            ::EnumWindows(Match, reinterpret_cast<LPARAM>(&box));
            if (!box) {
                ::Sleep(5);
                continue;
            }
            mOnOpen(box);
            ++mCount;
            ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            for (int i = 0; i < 2000 && ::IsWindow(box); ++i) ::Sleep(2);
        }
    }

    OnOpen mOnOpen;
    std::atomic<bool> mStop{false};
    std::atomic<int> mCount{0};
    std::thread mThread;
};

// Runs on the box watcher's thread while the box is open, before it is closed with OK.
void OnBoxOpen(HWND box)
{
    // The message text of a message box is its static control with id 0xFFFF.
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
    client.err = SampleErrObject::Create();
    auto application = SampleApplication::Create(ProgramBaseName());

    Bstr projectText(L"Ekro Demo");
    BSTR project = projectText.get();
    _ErrObject* err = client.err.Get();
    IDispatch* app = application.Get();
    if (FAILED(client.handler->Init(&project, &app, &err)) || FAILED(client.handler->SetProjectName(&project))) {
        PrintLine(L"Init failed");
        return 1;
    }

    if (!automatic) PrintLine(L"The report box will appear; press OK to close it.");
    PrintLine(L"Error 53 travels up from modSettings.ReadSettings:");
    HRESULT reported = S_OK;
    if (automatic) {
        OwnBoxWatcher watcher(OnBoxOpen);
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
