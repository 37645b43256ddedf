#pragma once
// Cuts a text filled by a C-style call at its first NUL.
#include <string>
#include <string_view>

namespace brisel3 {

// The part of text before its first NUL character; the whole text when it has none.
std::wstring Lib_shorten_cstring(std::wstring_view text);

}  // namespace brisel3
