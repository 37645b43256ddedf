#pragma once
#include <string>

namespace brisel3 {

inline constexpr wchar_t kReportBoxTitle[] = L"Ekro Error";

// Shows the report in a system-modal box with one OK button and waits until it is closed.
void ShowReportBox(const std::wstring& text);

}  // namespace brisel3
