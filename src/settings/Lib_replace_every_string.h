#pragma once
// Replaces every occurrence of one text in another; GetSettingD uses it to read "," as ".".
// The rule itself (FoldCase, ReplaceEveryString) is plain C++ and defined here, so that it also
// builds and is tested off Windows; Lib_replace_every_string adds the length limit and raises
// as the rest of the library does.
#include <cstddef>
#include <string>
#include <string_view>

namespace brisel3::settings {

// Case-insensitive comparison of UTF-16 text by one fixed table, the same on every platform
// and in every locale: each capital letter below folds to its small letter, everything else
// compares as itself. Folding never changes a text's length.
//   A-Z                      -> a-z
//   U+00C0-U+00DE but U+00D7 -> +0x20 (Latin-1 letters, the multiplication sign excepted)
//   U+0391-U+03A9 but U+03A2 -> +0x20 (Greek capitals)
//   U+0410-U+042F            -> +0x20 (basic Cyrillic capitals)
//   U+0400-U+040F            -> +0x50 (Cyrillic capitals with marks)
inline wchar_t FoldCase(wchar_t c) noexcept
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

// Longest text to find that Lib_replace_every_string accepts.
inline constexpr std::size_t kMaxFindLength = 32767;

// The text with every occurrence of find replaced, found case-insensitively (FoldCase). The
// search goes on right after each inserted replacement, so a replacement is never searched
// again and the loop ends even when it contains find. An empty find returns the text unchanged.
inline std::wstring ReplaceEveryString(std::wstring_view text, std::wstring_view find, std::wstring_view replacement)
{
    if (find.empty()) return std::wstring(text);
    // Position of the first occurrence of find in text at or after start, or npos.
    const auto findFrom = [text, find](std::size_t start) noexcept {
        if (find.size() > text.size()) return std::wstring_view::npos;
        for (std::size_t pos = start; pos + find.size() <= text.size(); ++pos) {
            std::size_t i = 0;
            while (i < find.size() && FoldCase(text[pos + i]) == FoldCase(find[i])) ++i;
            if (i == find.size()) return pos;
        }
        return std::wstring_view::npos;
    };
    // Searching on after the inserted text only ever looks at characters of the original
    // text, so one pass over it gives the same result as replacing in place.
    std::wstring result;
    std::size_t from = 0;
    for (;;) {
        const std::size_t pos = findFrom(from);
        if (pos == std::wstring_view::npos) break;
        result.append(text.substr(from, pos - from));
        result.append(replacement);
        from = pos + find.size();
    }
    result.append(text.substr(from));
    return result;
}

// ReplaceEveryString, after raising 6 (overflow) for a text to find longer than 32767
// characters. None of the arguments is changed. Windows only: it raises an AutomationError.
std::wstring Lib_replace_every_string(std::wstring_view text, std::wstring_view find, std::wstring_view replacement);

}  // namespace brisel3::settings
