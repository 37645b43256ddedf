#pragma once
// Case-insensitive comparison of UTF-16 text by one fixed table, the same on every platform
// and in every locale: each capital letter below folds to its small letter, everything else
// compares as itself. Folding never changes a text's length.
//   A-Z                      -> a-z
//   U+00C0-U+00DE but U+00D7 -> +0x20 (Latin-1 letters, the multiplication sign excepted)
//   U+0391-U+03A9 but U+03A2 -> +0x20 (Greek capitals)
//   U+0410-U+042F            -> +0x20 (basic Cyrillic capitals)
//   U+0400-U+040F            -> +0x50 (Cyrillic capitals with marks)
#include <cstddef>
#include <string_view>

namespace brisel3 {

wchar_t FoldCase(wchar_t c) noexcept;

// Position of the first occurrence of find in text at or after start, or npos.
std::size_t FindIgnoringCase(std::wstring_view text, std::wstring_view find, std::size_t start) noexcept;

}  // namespace brisel3
