#pragma once
// Cuts a text filled by a C-style call at its first NUL; EnumerateKeys uses it for a sub-key
// name read into a buffer of NULs.
#include <string>
#include <string_view>

namespace brisel3::settings {

// The part of text before its first NUL character; the whole text when it has none.
inline std::wstring Lib_shorten_cstring(std::wstring_view text)
{
    return std::wstring(text.substr(0, text.find(L'\0')));
}

}  // namespace brisel3::settings
