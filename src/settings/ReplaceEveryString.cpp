#include "settings/ReplaceEveryString.h"

#include "settings/CaseFold.h"

namespace brisel3 {

std::wstring ReplaceEveryString(std::wstring_view text, std::wstring_view find, std::wstring_view replacement)
{
    if (find.empty()) return std::wstring(text);
    // Searching on after the inserted text only ever looks at characters of the original
    // text, so one pass over it gives the same result as replacing in place.
    std::wstring result;
    std::size_t from = 0;
    for (;;) {
        const std::size_t pos = FindIgnoringCase(text, find, from);
        if (pos == std::wstring_view::npos) break;
        result.append(text.substr(from, pos - from));
        result.append(replacement);
        from = pos + find.size();
    }
    result.append(text.substr(from));
    return result;
}

}  // namespace brisel3
