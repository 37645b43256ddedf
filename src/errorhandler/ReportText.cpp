/*
 * Builds the texts of a report purely from its arguments. ComposeReportText lays out the error and
 * the call stack; ComposeLogEntry and ComposeEventText each take such a finished text and put
 * their own heading lines in front. Labels and separators come from log/LogFormat.h. Only the
 * event text has a length limit, so only it is ever cut.
 */
#include "errorhandler/ReportText.h"

#include <algorithm>
#include <cstdio>

#include "log/LogFormat.h"

namespace brisel3::errorhandler {

namespace {

constexpr std::wstring_view kLineEnd = log::kTextLineEnd;
constexpr std::wstring_view kStackIndent = L"     ";

// Writes the last two digits: 7 gives 07 and 123 gives 23. The value must not be negative, or the
// characters fall below '0'.
void AppendTwoDigits(std::wstring& out, int value)
{
    out += static_cast<wchar_t>(L'0' + (value / 10) % 10);
    out += static_cast<wchar_t>(L'0' + value % 10);
}

}  // namespace

std::wstring ComposeReportText(const ReportedError& error, const CallStack& stack)
{
    constexpr std::wstring_view kNumberLabel = L"Error number: ", kSourceLabel = L"Source: ", kExeOpen = L" (",
                                kExeClose = L")", kDescriptionLabel = L"Description: ", kStackHeading = L"Call stack:";
    const std::wstring number = std::to_wstring(error.number);
    const std::size_t count = stack.Count();
    // This sum must match the put calls below piece by piece. put checks no bounds, so a piece
    // missing here would be written past the end, and one counted too often leaves null characters
    // at the end. An entry with module Main and procedure Load adds 2 + 5 + 1 + 8 = 16 characters,
    // the 1 being the space between the names.
    const std::size_t length = kNumberLabel.size() + number.size() + kLineEnd.size() + kSourceLabel.size() +
                               error.source.size() + kExeOpen.size() + error.exeName.size() + kExeClose.size() +
                               kLineEnd.size() + kDescriptionLabel.size() + error.description.size() + kLineEnd.size() +
                               kStackHeading.size() + count * (kLineEnd.size() + kStackIndent.size() + 1) +
                               stack.TextLength();

    // Sized once and filled through a pointer: a large stack's lines are plain copies, without
    // a capacity check per piece.
    std::wstring text(length, L'\0');
    wchar_t* out = text.data();
    auto put = [&out](std::wstring_view piece) { out = std::copy(piece.begin(), piece.end(), out); };
    put(kNumberLabel), put(number), put(kLineEnd);
    put(kSourceLabel), put(error.source), put(kExeOpen), put(error.exeName), put(kExeClose), put(kLineEnd);
    put(kDescriptionLabel), put(error.description), put(kLineEnd);
    put(kStackHeading);
    // Positions run from 1 to count, as At expects. With an empty stack the heading is the last
    // line.
    for (std::size_t position = 1; position <= count; ++position) {
        const CStackElement entry = stack.At(position);
        // The comma operator runs its parts from left to right, which keeps the pieces in order.
        put(kLineEnd), put(kStackIndent), put(entry.Module), *out++ = L' ', put(entry.Procedure);
    }
    return text;
}

std::wstring ComposeLogEntry(const LocalDateTime& when, std::wstring_view projectName, std::wstring_view reportText)
{
    std::wstring entry;
    // The 40 is only an estimate for the labels and the date; a longer entry still grows as
    // needed.
    entry.reserve(40 + projectName.size() + reportText.size());
    entry.append(kLineEnd).append(log::kDateLabel);
    AppendTwoDigits(entry, when.month);
    entry += log::kDateSeparator;
    AppendTwoDigits(entry, when.day);
    entry += log::kDateSeparator;
    // At least four digits, every digit of any year kept, a sign before a negative one.
    const long long year = when.year;
    // Held as long long, so negating even the smallest int cannot overflow. Year 33 comes out as
    // 0033 and -5 as -0005.
    const std::wstring yearDigits = std::to_wstring(year < 0 ? -year : year);
    if (year < 0) entry += L'-';
    if (yearDigits.size() < 4) entry.append(4 - yearDigits.size(), L'0');
    entry.append(yearDigits);
    entry += log::kDateTimeSeparator;
    AppendTwoDigits(entry, when.hour);
    entry += log::kTimeSeparator;
    AppendTwoDigits(entry, when.minute);
    entry += log::kTimeSeparator;
    AppendTwoDigits(entry, when.second);
    entry.append(kLineEnd).append(log::kProjectLabel).append(projectName).append(kLineEnd).append(reportText);
    return entry;
}

std::wstring ComposeEventText(std::wstring_view projectName, std::wstring_view reportText)
{
    constexpr std::wstring_view head = log::kProjectLabel;
    constexpr std::wstring_view marker = kEventTextCutMarker;
    const std::size_t whole = head.size() + projectName.size() + kLineEnd.size() + reportText.size();
    std::wstring text;
    text.reserve(whole <= kMaxEventTextLength ? whole : kMaxEventTextLength);
    text.append(head).append(projectName).append(kLineEnd);
    if (whole <= kMaxEventTextLength) return text.append(reportText);

    // The marker takes 50 characters, so 31789 remain for the text. If the project line uses 20 of
    // them, 31769 characters of the report are kept.
    const std::size_t room = kMaxEventTextLength - marker.size();
    // A very long project name can fill the room alone. Cutting it first keeps the unsigned
    // subtraction below from wrapping around; the report then adds nothing.
    if (text.size() > room) text.resize(room);
    text.append(reportText.substr(0, room - text.size()));
    // A high surrogate whose low half was cut off goes too.
    if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) text.pop_back();
    // The result is one character below the limit when a surrogate was dropped.
    return text.append(marker);
}

}  // namespace brisel3::errorhandler
