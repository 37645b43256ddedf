#pragma once
// Finds the real "Ekro Error" message box while a test waits in it, reads what it shows and
// closes it with OK. Wine's headless driver (Graphics=null) makes the box a real window.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brisel3::test {

struct SeenBox {
    std::wstring title;
    std::wstring text;
    bool topmost = false;      // system-modal boxes are topmost
    bool hasOkButton = false;
    bool hasOtherButton = false;
};

class BoxWatcher {
public:
    // Runs on the watcher thread once the box is visible, before it is closed with OK.
    using OnOpen = std::function<void(HWND box)>;

    // Which process's boxes to take: several test programs show boxes at the same time, and
    // each must close only its own.
    using ProcessFilter = std::function<bool(DWORD processId)>;
    static ProcessFilter ThisProcess();
    // Boxes of other processes started from the program file with this name (e.g. L"demo_client.exe").
    static ProcessFilter ProgramNamed(std::wstring fileName);

    explicit BoxWatcher(std::wstring title = L"Ekro Error", OnOpen onOpen = {}, ProcessFilter filter = ThisProcess());
    ~BoxWatcher();
    BoxWatcher(const BoxWatcher&) = delete;
    BoxWatcher& operator=(const BoxWatcher&) = delete;

    std::vector<SeenBox> Boxes() const;
    std::size_t Count() const;
    // Waits until at least n boxes were seen and closed, or the timeout passes.
    bool WaitForCount(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

private:
    void Run();

    HWND FindBox() const;

    std::wstring mTitle;
    OnOpen mOnOpen;
    ProcessFilter mFilter;
    mutable std::mutex mMutex;
    std::vector<SeenBox> mBoxes;
    std::atomic<bool> mStop{false};
    std::thread mThread;
};

}  // namespace brisel3::test
