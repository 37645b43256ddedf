#pragma once
// Conversions between counted UTF-16 text and the process's ANSI code page.
#include <string>
#include <string_view>

namespace brisel3 {

// Characters the code page cannot represent become its default character.
std::string ToAnsi(std::wstring_view text);
std::wstring FromAnsi(std::string_view bytes);

}  // namespace brisel3
