#pragma once
// The insertion strings of a report's event. The first is the whole text, the only one the
// event's message shows; the others hold the report's fields one by one, so that event
// collectors can select events by them (they appear as EventData/Data, in this order):
//   1 the whole text (ComposeEventText)   2 the project name   3 the error number, in decimal
//   4 the error's source   5 the description   6 the executable name
//   7 the call stack, innermost entry first, "module procedure" per line, lines joined by CR LF
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "errorhandler/CallStack.h"
#include "errorhandler/ReportText.h"

namespace brisel3::errorhandler {

inline constexpr std::size_t kEventStringCount = 7;

struct EventStrings {
    std::wstring text;    // the first string
    std::wstring fields;  // the other strings in order, each followed by a null character
    std::array<std::size_t, kEventStringCount - 1> fieldStarts{};

    // Each string's first character, in order, for ReportEventW; valid while this object is.
    std::array<const wchar_t*, kEventStringCount> Pointers() const noexcept;
};

// The entries of the stack that an event can hold (the innermost ones whose lines fit
// kMaxEventTextLength), copied: the report's stack may change while its box is open.
CallStack EventStackEntries(const CallStack& stack);

// The seven strings together hold at most kMaxEventTextLength characters, which one string of
// the event held before, so that the event never grows past what the event log takes. The first
// string is ComposeEventText's; the fields share what it leaves, given out in the order number,
// project name, executable name, source, description, call stack: a field is cut to the room
// left (never inside a surrogate pair), the call stack after its last whole entry, and a field
// with no room left is empty.
EventStrings ComposeEventStrings(std::wstring_view projectName, const ReportedError& error, const CallStack& stack,
                                 std::wstring_view reportText);

}  // namespace brisel3::errorhandler
