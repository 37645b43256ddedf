#pragma once
// The texts of one report: what the message box shows, the entry the log receives, and the
// string of its event in the machine's event log.
#include <cstddef>
#include <string>
#include <string_view>

#include "errorhandler/CallStack.h"

namespace brisel3::errorhandler {

// The largest stack a report lists: the count must fit a signed 16-bit value.
inline constexpr std::size_t kMaxReportedStackEntries = 32767;

struct ReportedError {
    long number = 0;
    std::wstring_view source;
    std::wstring_view exeName;
    std::wstring_view description;
};

struct LocalDateTime {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0;
};

// "Error number: ...", "Source: ... (exe)", "Description: ...", "Call stack:" and one line
// per entry; lines joined by CR LF, no line end after the last one.
std::wstring ComposeReportText(const ReportedError& error, const CallStack& stack);

// CR LF, "Date: MM-DD-YYYY hh:mm:ss", CR LF, "Project: name", CR LF, then the report text.
std::wstring ComposeLogEntry(const LocalDateTime& when, std::wstring_view projectName, std::wstring_view reportText);

// The event log takes at most this many characters in one string.
inline constexpr std::size_t kMaxEventTextLength = 31839;
// Ends a text that was cut to fit the event log.
inline constexpr wchar_t kEventTextCutMarker[] = L"\r\n(shortened: the whole report is in the log file)";

// "Project: name", CR LF, then the report text: the log entry without its empty line and date,
// which the event record carries itself. A longer text than the event log takes is cut to
// kMaxEventTextLength characters ending in kEventTextCutMarker, never inside a surrogate pair.
std::wstring ComposeEventText(std::wstring_view projectName, std::wstring_view reportText);

}  // namespace brisel3::errorhandler
