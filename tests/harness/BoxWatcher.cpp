#include "BoxWatcher.h"

#include <string_view>

#include "shared/UniqueHandle.h"

namespace brisel3::test {

namespace {

std::wstring WindowText(HWND window)
{
    const int length = ::GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = ::GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return text;
}

std::wstring StaticText(HWND box)
{
    // The message text of a message box is the static control with id 0xFFFF.
    HWND label = ::GetDlgItem(box, 0xFFFF);
    return label ? WindowText(label) : std::wstring();
}

}  // namespace

BoxWatcher::ProcessFilter BoxWatcher::ThisProcess()
{
    const DWORD self = ::GetCurrentProcessId();
    return [self](DWORD processId) { return processId == self; };
}

BoxWatcher::ProcessFilter BoxWatcher::ProgramNamed(std::wstring fileName)
{
    return [fileName = std::move(fileName)](DWORD processId) {
        UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
        if (!process) return false;
        wchar_t path[MAX_PATH] = {};
        DWORD size = MAX_PATH;
        if (!::QueryFullProcessImageNameW(process.get(), 0, path, &size)) return false;
        const std::wstring full(path, size);
        const std::wstring name = full.substr(full.find_last_of(L"\\/") + 1);
        return ::lstrcmpiW(name.c_str(), fileName.c_str()) == 0;
    };
}

BoxWatcher::BoxWatcher(std::wstring title, OnOpen onOpen, ProcessFilter filter)
    : mTitle(std::move(title)), mOnOpen(std::move(onOpen)), mFilter(std::move(filter)), mThread([this] { Run(); })
{
}

namespace {

struct BoxSearch {
    const std::wstring& title;
    const BoxWatcher::ProcessFilter& filter;
    HWND found = nullptr;
};

BOOL CALLBACK MatchBox(HWND window, LPARAM param)
{
    auto& search = *reinterpret_cast<BoxSearch*>(param);
    wchar_t className[16] = {};
    ::GetClassNameW(window, className, 16);
    if (std::wstring_view(className) != L"#32770" || !::IsWindowVisible(window)) return TRUE;
    DWORD processId = 0;
    ::GetWindowThreadProcessId(window, &processId);
    if (WindowText(window) != search.title || !search.filter(processId)) return TRUE;
    search.found = window;
    return FALSE;
}

}  // namespace

HWND BoxWatcher::FindBox() const
{
    BoxSearch search{mTitle, mFilter};
    ::EnumWindows(MatchBox, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

BoxWatcher::~BoxWatcher()
{
    mStop = true;
    mThread.join();
}

void BoxWatcher::Run()
{
    while (!mStop) {
        HWND box = FindBox();
        if (!box) {
            ::Sleep(5);
            continue;
        }
        SeenBox seen;
        seen.title = WindowText(box);
        seen.text = StaticText(box);
        seen.topmost = (::GetWindowLongW(box, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
        seen.hasOkButton = ::GetDlgItem(box, IDOK) != nullptr;
        for (int id : {IDCANCEL, IDYES, IDNO, IDABORT, IDRETRY, IDIGNORE})
            if (::GetDlgItem(box, id)) seen.hasOtherButton = true;
        if (mOnOpen) mOnOpen(box);
        {
            // Recorded before the box closes, so a caller that returns from the box sees it.
            std::lock_guard lock(mMutex);
            mBoxes.push_back(std::move(seen));
        }
        ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        // Wait for this box to go before looking for the next one.
        for (int i = 0; i < 2000 && ::IsWindow(box); ++i) ::Sleep(2);
    }
}

std::vector<SeenBox> BoxWatcher::Boxes() const
{
    std::lock_guard lock(mMutex);
    return mBoxes;
}

std::size_t BoxWatcher::Count() const
{
    std::lock_guard lock(mMutex);
    return mBoxes.size();
}

bool BoxWatcher::WaitForCount(std::size_t n, std::chrono::milliseconds timeout) const
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (Count() < n) {
        if (std::chrono::steady_clock::now() > until) return false;
        ::Sleep(5);
    }
    return true;
}

}  // namespace brisel3::test
