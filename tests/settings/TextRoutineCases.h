#pragma once
// Cases of the two text routines, shared by the native tests and the tests under Wine.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace brisel3::test {

using namespace std::string_view_literals;

struct ReplaceCase {
    std::wstring_view text, find, replacement, result;
};

inline constexpr ReplaceCase kReplaceCases[] = {
    {L"AaA", L"a", L"x", L"xxx"},
    {L"a,b", L",", L",,", L"a,,b"},
    {L"1,234,5", L",", L".", L"1.234.5"},
    {L"", L"a", L"b", L""},
    {L"abc", L"abcd", L"x", L"abc"},
    {L"xAbCx", L"abc", L"-", L"x-x"},
    {L"ab", L"b", L"", L"a"},
    {L"aXbxc", L"x", L"", L"abc"},
    // Matches do not overlap, and the search goes on after the inserted text.
    {L"aaa", L"aa", L"b", L"ba"},
    {L"aaaa", L"aa", L"a", L"aa"},
    {L"abc", L"B", L"bb", L"abbc"},
    {L"bbb", L"b", L"bb", L"bbbbbb"},
    // Find and replacement equal under the case-insensitive comparison: still replaced.
    {L"aAa", L"a", L"A", L"AAA"},
    {L"xABx", L"ab", L"Ab", L"xAbx"},
    {L"ab", L"ab", L"ab", L"ab"},
    // An empty text to find changes nothing.
    {L"abc", L"", L"x", L"abc"},
    {L"", L"", L"x", L""},
    // The folding table beyond ASCII, one character for one.
    {L"\u00C4\u00D6\u00DC \u00E4\u00F6\u00FC", L"\u00E4", L"ae", L"ae\u00D6\u00DC ae\u00F6\u00FC"},
    {L"\u03A3\u0391\u03A3", L"\u03C3", L"s", L"s\u0391s"},
    {L"\u041F\u0420\u0418 \u043F\u0440\u0438", L"\u043F\u0440\u0438", L"hi", L"hi hi"},
    {L"\u0401\u0436 \u0451\u0436", L"\u0451", L"e", L"e\u0436 e\u0436"},
    // Outside the table nothing folds: the multiplication sign, sharp s, dotted capital I.
    {L"\u00D7", L"\u00F7", L"x", L"\u00D7"},
    {L"\u00DF", L"SS", L"x", L"\u00DF"},
    {L"\u0130", L"i", L"x", L"\u0130"},
    {L"\u00FF", L"\u0178", L"x", L"\u00FF"},
    // NUL is an ordinary character here.
    {L"a\0b\0c"sv, L"\0"sv, L"-", L"a-b-c"},
};

struct ShortenCase {
    std::wstring_view text, result;
};

inline constexpr ShortenCase kShortenCases[] = {
    {L"abc\0def"sv, L"abc"},
    {L"\0abc"sv, L""},
    {L"abc", L"abc"},
    {L"", L""},
    {L"\0"sv, L""},
    {L"a\0\0\0"sv, L"a"},
};

// Runs every replace case through replace(text, find, replacement), which must leave its
// arguments unchanged.
template <typename Replace>
void ExpectEveryReplaceCase(Replace replace)
{
    for (const ReplaceCase& c : kReplaceCases) {
        const std::wstring text(c.text), find(c.find), replacement(c.replacement);
        EXPECT_EQ(replace(text, find, replacement), c.result)
            << "\"" << text << "\" \"" << find << "\" \"" << replacement << "\"";
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(find, c.find);
        EXPECT_EQ(replacement, c.replacement);
    }
}

template <typename Shorten>
void ExpectEveryShortenCase(Shorten shorten)
{
    for (const ShortenCase& c : kShortenCases) {
        const std::wstring text(c.text);
        EXPECT_EQ(shorten(text), c.result);
        EXPECT_EQ(text, c.text);
    }
}

}  // namespace brisel3::test
