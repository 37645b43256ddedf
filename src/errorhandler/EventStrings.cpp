#include "errorhandler/EventStrings.h"

#include "log/LogFormat.h"

namespace brisel3::errorhandler {

namespace {

constexpr std::wstring_view kLineEnd = log::kTextLineEnd;

// The field, or as much of it as the room holds, without a high surrogate whose low half was
// cut off; the room shrinks by what is taken.
std::wstring_view Take(std::wstring_view field, std::size_t& room) noexcept
{
    if (field.size() > room) {
        field = field.substr(0, room);
        if (!field.empty() && field.back() >= 0xD800 && field.back() <= 0xDBFF) field.remove_suffix(1);
    }
    room -= field.size();
    return field;
}

// How many of the stack's entries, from the innermost, fit the room as whole lines, and their
// characters.
struct StackFit {
    std::size_t entries = 0;
    std::size_t length = 0;
};

StackFit FitStack(const CallStack& stack, std::size_t room)
{
    StackFit fit;
    for (std::size_t position = 1; position <= stack.Count(); ++position) {
        const CStackElement entry = stack.At(position);
        const std::size_t line = (position > 1 ? kLineEnd.size() : 0) + entry.Module.size() + 1 + entry.Procedure.size();
        if (line > room - fit.length) break;
        fit.length += line;
        ++fit.entries;
    }
    return fit;
}

}  // namespace

CallStack EventStackEntries(const CallStack& stack)
{
    const StackFit fit = FitStack(stack, kMaxEventTextLength);
    CallStack entries;
    for (std::size_t position = 1; position <= fit.entries; ++position) {
        const CStackElement entry = stack.At(position);
        entries.Append(entry.Module, entry.Procedure);
    }
    return entries;
}

std::array<const wchar_t*, kEventStringCount> EventStrings::Pointers() const noexcept
{
    std::array<const wchar_t*, kEventStringCount> pointers{text.c_str()};
    for (std::size_t i = 0; i < fieldStarts.size(); ++i) pointers[i + 1] = fields.c_str() + fieldStarts[i];
    return pointers;
}

EventStrings ComposeEventStrings(std::wstring_view projectName, const ReportedError& error, const CallStack& stack,
                                 std::wstring_view reportText)
{
    EventStrings strings;
    strings.text = ComposeEventText(projectName, reportText);
    std::size_t room = kMaxEventTextLength - strings.text.size();

    const std::wstring numberText = std::to_wstring(error.number);
    const std::wstring_view number = Take(numberText, room);
    const std::wstring_view project = Take(projectName, room);
    const std::wstring_view exeName = Take(error.exeName, room);
    const std::wstring_view source = Take(error.source, room);
    const std::wstring_view description = Take(error.description, room);
    const StackFit stackFit = FitStack(stack, room);

    std::wstring& fields = strings.fields;
    fields.reserve(project.size() + number.size() + source.size() + description.size() + exeName.size() +
                   stackFit.length + kEventStringCount - 1);
    std::size_t next = 0;
    auto put = [&](std::wstring_view field) {
        strings.fieldStarts[next++] = fields.size();
        fields.append(field).push_back(L'\0');
    };
    put(project), put(number), put(source), put(description), put(exeName);
    strings.fieldStarts[next] = fields.size();
    for (std::size_t position = 1; position <= stackFit.entries; ++position) {
        const CStackElement entry = stack.At(position);
        if (position > 1) fields.append(kLineEnd);
        fields.append(entry.Module).append(1, L' ').append(entry.Procedure);
    }
    fields.push_back(L'\0');
    return strings;
}

}  // namespace brisel3::errorhandler
