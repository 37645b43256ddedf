#include "errorhandler/ReportText.h"

#include <cstdio>

namespace brisel3 {

namespace {

constexpr std::wstring_view kLineEnd = L"\r\n";
constexpr std::wstring_view kStackIndent = L"     ";

void AppendTwoDigits(std::wstring& out, int value)
{
    out += static_cast<wchar_t>(L'0' + (value / 10) % 10);
    out += static_cast<wchar_t>(L'0' + value % 10);
}

}  // namespace

std::wstring ComposeReportText(const ReportedError& error, const CallStack& stack)
{
    const std::wstring number = std::to_wstring(error.number);

    const std::size_t count = stack.Count();
    const std::size_t length = 64 + number.size() + error.source.size() + error.exeName.size() + error.description.size() +
                               count * (kLineEnd.size() + kStackIndent.size() + 1) + stack.TextLength();

    std::wstring text;
    text.reserve(length);
    text.append(L"Error number: ").append(number).append(kLineEnd);
    text.append(L"Source: ").append(error.source).append(L" (").append(error.exeName).append(L")").append(kLineEnd);
    text.append(L"Description: ").append(error.description).append(kLineEnd);
    text.append(L"Call stack:");
    for (std::size_t position = 1; position <= count; ++position) {
        const CStackElement entry = stack.At(position);
        text.append(kLineEnd).append(kStackIndent).append(entry.Module).append(L" ").append(entry.Procedure);
    }
    return text;
}

std::wstring ComposeLogEntry(const LocalDateTime& when, std::wstring_view projectName, std::wstring_view reportText)
{
    std::wstring entry;
    entry.reserve(40 + projectName.size() + reportText.size());
    entry.append(kLineEnd).append(L"Date: ");
    AppendTwoDigits(entry, when.month);
    entry += L'-';
    AppendTwoDigits(entry, when.day);
    entry += L'-';
    wchar_t year[8];
    std::swprintf(year, 8, L"%04d", when.year);
    entry.append(year).append(L" ");
    AppendTwoDigits(entry, when.hour);
    entry += L':';
    AppendTwoDigits(entry, when.minute);
    entry += L':';
    AppendTwoDigits(entry, when.second);
    entry.append(kLineEnd).append(L"Project: ").append(projectName).append(kLineEnd).append(reportText);
    return entry;
}

}  // namespace brisel3
