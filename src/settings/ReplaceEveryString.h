#pragma once
// The replacement rule behind Lib_replace_every_string, free of any platform call.
#include <cstddef>
#include <string>
#include <string_view>

namespace brisel3 {

// Longest text to find that Lib_replace_every_string accepts.
inline constexpr std::size_t kMaxFindLength = 32767;

// The text with every occurrence of find replaced, found case-insensitively (CaseFold.h). The
// search goes on right after each inserted replacement, so a replacement is never searched
// again and the loop ends even when it contains find. An empty find returns the text unchanged.
std::wstring ReplaceEveryString(std::wstring_view text, std::wstring_view find, std::wstring_view replacement);

}  // namespace brisel3
