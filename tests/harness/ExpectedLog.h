#pragma once
// The log as the tests expect it, composed from the words the product writes (log/LogFormat.h):
// the separator lines, an entry's header and text, the event's string, and the log with every
// entry's date and time masked, so that a log whose times a test cannot know is still compared
// byte for byte. A change of those words changes every expectation with it; ReportTextTest.cpp
// states an entry literally, so that such a change never passes unseen.
#include <cstddef>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "errorhandler/ReportText.h"
#include "log/LogFormat.h"
#ifdef _WIN32
#include "shared/AnsiText.h"
#endif

namespace brisel3::test {

// The log's own words are ASCII: their bytes are the same in every ANSI code page.
inline std::string AsciiBytes(std::wstring_view ascii)
{
    std::string bytes;
    bytes.reserve(ascii.size());
    for (const wchar_t c : ascii) bytes += static_cast<char>(c);
    return bytes;
}

// One separator line with its CR LF; the two that go before a thread's first entry.
inline std::string SeparatorLine() { return AsciiBytes(log::kSeparatorLine) + std::string(log::kLineEnd); }
inline std::string SeparatorLines() { return SeparatorLine() + SeparatorLine(); }

// "MM-DD-YYYY hh:mm:ss" for a year of up to four digits, as an entry's date line carries it.
inline std::wstring Stamp(const errorhandler::LocalDateTime& when)
{
    auto digits = [](int value, std::size_t count) {
        std::wstring text = std::to_wstring(value);
        return std::wstring(text.size() < count ? count - text.size() : 0, L'0') + text;
    };
    return digits(when.month, 2) + log::kDateSeparator + digits(when.day, 2) + log::kDateSeparator +
           digits(when.year, 4) + log::kDateTimeSeparator + digits(when.hour, 2) + log::kTimeSeparator +
           digits(when.minute, 2) + log::kTimeSeparator + digits(when.second, 2);
}

// Stands for a date and time the test cannot know: "00-00-0000 00:00:00", which no report
// writes (there is no month 0). MaskStamps puts it in place of every entry's.
inline std::wstring MaskedStamp() { return Stamp({}); }

// An entry's header: CR LF, "Date: " and the stamp, CR LF, "Project: " and the name, CR LF.
inline std::wstring EntryHeader(std::wstring_view project, std::wstring_view stamp = MaskedStamp())
{
    std::wstring header;
    header.append(log::kTextLineEnd).append(log::kDateLabel).append(stamp).append(log::kTextLineEnd);
    header.append(log::kProjectLabel).append(project).append(log::kTextLineEnd);
    return header;
}

// The header's lines without their CR LF, for a model of the log that works line by line: the
// empty line, the date line (stamp masked: MaskedStamp() in the log's own bytes) and the project line.
inline std::vector<std::string> EntryHeaderLines(std::string_view asciiProject)
{
    const std::wstring project(asciiProject.begin(), asciiProject.end());
    const std::string header = AsciiBytes(EntryHeader(project));
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = header.find(log::kLineEnd, at)) != std::string::npos; at = end + log::kLineEnd.size())
        lines.push_back(header.substr(at, end - at));
    return lines;
}

// An entry's text as the handler composes it: the header, then the report text.
inline std::wstring EntryText(std::wstring_view project, std::wstring_view report,
                              std::wstring_view stamp = MaskedStamp())
{
    return EntryHeader(project, stamp).append(report);
}

// The string of a report's event: "Project: " and the name, CR LF, the report text.
inline std::wstring EventText(std::wstring_view project, std::wstring_view report)
{
    std::wstring text;
    text.append(log::kProjectLabel).append(project).append(log::kTextLineEnd).append(report);
    return text;
}

#ifdef _WIN32
// The bytes one report adds to the log: its entry in the ANSI code page, then CR LF.
inline std::string EntryBytes(std::wstring_view project, std::wstring_view report,
                              std::wstring_view stamp = MaskedStamp())
{
    return ToAnsi(EntryText(project, report, stamp)) + std::string(log::kLineEnd);
}
#endif

namespace detail {

inline std::string RegexText(std::wstring_view ascii)
{
    std::string text;
    for (const char c : AsciiBytes(ascii)) {
        if (std::string_view("\\^$.|?*+()[]{}-").find(c) != std::string_view::npos) text += '\\';
        text += c;
    }
    return text;
}

// An entry's date line between its CR LFs, the stamp's six numbers in groups 2 to 7.
inline const std::regex& DateLine()
{
    static const std::regex line = [] {
        const std::string date = RegexText({&log::kDateSeparator, 1});
        const std::string time = RegexText({&log::kTimeSeparator, 1});
        std::string pattern;
        pattern.append("(").append(RegexText(log::kTextLineEnd)).append(RegexText(log::kDateLabel)).append(")");
        pattern.append("(\\d\\d)").append(date).append("(\\d\\d)").append(date).append("(-?\\d{4,})");
        pattern.append(RegexText({&log::kDateTimeSeparator, 1}));
        pattern.append("(\\d\\d)").append(time).append("(\\d\\d)").append(time).append("(\\d\\d)");
        pattern.append("(?=").append(RegexText(log::kTextLineEnd)).append(")");
        return std::regex(pattern);
    }();
    return line;
}

}  // namespace detail

// The log with the date and time of every entry replaced by MaskedStamp().
inline std::string MaskStamps(const std::string& log)
{
    const std::string masked = AsciiBytes(MaskedStamp());
    std::string out;
    std::size_t copied = 0;
    for (auto m = std::sregex_iterator(log.begin(), log.end(), detail::DateLine()); m != std::sregex_iterator(); ++m) {
        const std::size_t stamp = static_cast<std::size_t>(m->position(2));
        out.append(log, copied, stamp - copied).append(masked);
        copied = static_cast<std::size_t>(m->position(0) + m->length(0));
    }
    return out.append(log, copied, std::string::npos);
}

// The dates and times of the log's entries, in the order they were written.
inline std::vector<errorhandler::LocalDateTime> EntryTimes(const std::string& log)
{
    std::vector<errorhandler::LocalDateTime> times;
    for (auto m = std::sregex_iterator(log.begin(), log.end(), detail::DateLine()); m != std::sregex_iterator(); ++m) {
        const std::smatch& s = *m;
        times.push_back({std::stoi(s[4]), std::stoi(s[2]), std::stoi(s[3]), std::stoi(s[5]), std::stoi(s[6]),
                         std::stoi(s[7])});
    }
    return times;
}

}  // namespace brisel3::test
