#pragma once
// Replaces every occurrence of one text in another; GetSettingD uses it to read "," as ".".
#include <string>
#include <string_view>

namespace brisel3 {

// ReplaceEveryString (ReplaceEveryString.h), after raising 6 (overflow) for a text to find
// longer than 32767 characters. None of the arguments is changed.
std::wstring Lib_replace_every_string(std::wstring_view text, std::wstring_view find, std::wstring_view replacement);

}  // namespace brisel3
