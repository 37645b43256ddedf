#include "BoxWatcher.h"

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

BoxWatcher::BoxWatcher(std::wstring title, OnOpen onOpen)
    : title_(std::move(title)), onOpen_(std::move(onOpen)), thread_([this] { Run(); })
{
}

BoxWatcher::~BoxWatcher()
{
    stop_ = true;
    thread_.join();
}

void BoxWatcher::Run()
{
    while (!stop_) {
        HWND box = ::FindWindowW(L"#32770", title_.c_str());
        if (!box || !::IsWindowVisible(box)) {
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
        if (onOpen_) onOpen_(box);
        {
            // Recorded before the box closes, so a caller that returns from the box sees it.
            std::lock_guard lock(mutex_);
            boxes_.push_back(std::move(seen));
        }
        ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        // Wait for this box to go before looking for the next one.
        for (int i = 0; i < 2000 && ::IsWindow(box); ++i) ::Sleep(2);
    }
}

std::vector<SeenBox> BoxWatcher::Boxes() const
{
    std::lock_guard lock(mutex_);
    return boxes_;
}

std::size_t BoxWatcher::Count() const
{
    std::lock_guard lock(mutex_);
    return boxes_.size();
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
