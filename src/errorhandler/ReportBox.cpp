#include "errorhandler/ReportBox.h"

#include <windows.h>

namespace brisel3 {

void ShowReportBox(const std::wstring& text)
{
    // MB_OK | MB_SYSTEMMODAL: one button, no icon, above every window. Which button closed
    // the box does not matter.
    ::MessageBoxW(nullptr, text.c_str(), kReportBoxTitle, MB_OK | MB_SYSTEMMODAL);
}

}  // namespace brisel3
