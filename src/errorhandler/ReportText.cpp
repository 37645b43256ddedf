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

    std::size_t length = 64 + number.size() + error.source.size() + error.exeName.size() + error.description.size();
    for (const CStackElement& entry : stack)
        length += kLineEnd.size() + kStackIndent.size() + entry.Module.size() + 1 + entry.Procedure.size();

    std::wstring text;
    text.reserve(length);
    text.append(L"Error number: ").append(number).append(kLineEnd);
    text.append(L"Source: ").append(error.source).append(L" (").append(error.exeName).append(L")").append(kLineEnd);
    text.append(L"Description: ").append(error.description).append(kLineEnd);
    text.append(L"Call stack:");
    for (const CStackElement& entry : stack)
        text.append(kLineEnd).append(kStackIndent).append(entry.Module).append(L" ").append(entry.Procedure);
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
    // At least four digits, every digit of any year kept, a sign before a negative one.
    const long long year = when.year;
    const std::wstring yearDigits = std::to_wstring(year < 0 ? -year : year);
    if (year < 0) entry += L'-';
    if (yearDigits.size() < 4) entry.append(4 - yearDigits.size(), L'0');
    entry.append(yearDigits).append(L" ");
    AppendTwoDigits(entry, when.hour);
    entry += L':';
    AppendTwoDigits(entry, when.minute);
    entry += L':';
    AppendTwoDigits(entry, when.second);
    entry.append(kLineEnd).append(L"Project: ").append(projectName).append(kLineEnd).append(reportText);
    return entry;
}

}  // namespace brisel3
