/*
 * Folds UTF-16 units by adding a fixed offset within fixed ranges, and searches text with that
 * folding. Both sides are folded during comparison and one unit gives one unit, so a found
 * position indexes the unfolded text directly.
 */
#include "settings/CaseFold.h"

namespace brisel3 {

wchar_t FoldCase(wchar_t c) noexcept
{
    const auto u = static_cast<unsigned long>(c);
    const auto shifted = [c](unsigned long by) { return static_cast<wchar_t>(static_cast<unsigned long>(c) + by); };
    if (u >= L'A' && u <= L'Z') return shifted(0x20);
    if (u >= 0xC0 && u <= 0xDE && u != 0xD7) return shifted(0x20);
    if (u >= 0x391 && u <= 0x3A9 && u != 0x3A2) return shifted(0x20);
    if (u >= 0x410 && u <= 0x42F) return shifted(0x20);
    if (u >= 0x400 && u <= 0x40F) return shifted(0x50);
    return c;
}

// An empty find matches at start itself, provided start is not past the end of text.
std::size_t FindIgnoringCase(std::wstring_view text, std::wstring_view find, std::size_t start) noexcept
{
    if (find.size() > text.size()) return std::wstring_view::npos;
    for (std::size_t pos = start; pos + find.size() <= text.size(); ++pos) {
        std::size_t i = 0;
        while (i < find.size() && FoldCase(text[pos + i]) == FoldCase(find[i])) ++i;
        if (i == find.size()) return pos;
    }
    return std::wstring_view::npos;
}

}  // namespace brisel3
