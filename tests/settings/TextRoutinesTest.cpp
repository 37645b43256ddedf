/*
 * Runs the text routines against the shared case tables by handing each table a lambda that calls
 * the routine, then checks long input and single-character case folding directly.
 */
#include <gtest/gtest.h>

#include <string>

#include "TextRoutineCases.h"
#include "settings/Lib_replace_every_string.h"
#include "settings/Lib_shorten_cstring.h"

namespace brisel3::test {

using namespace brisel3::settings;

TEST(ReplaceEveryString, Cases)
{
    test::ExpectEveryReplaceCase([](const std::wstring& text, const std::wstring& find, const std::wstring& replacement) {
        return ReplaceEveryString(text, find, replacement);
    });
}

TEST(ReplaceEveryString, LongTextsAndFindAtTheLimit)
{
    // The find text is "A" but the text holds only "a", so every character matches regardless of
    // case and the result doubles to 200000 characters.
    const std::wstring many(100000, L'a');
    std::wstring expected;
    for (int i = 0; i < 100000; ++i) expected += L"bc";
    EXPECT_EQ(ReplaceEveryString(many, L"A", L"bc"), expected);
    // A find text of exactly kMaxFindLength characters must still be found and replaced.
    const std::wstring find(kMaxFindLength, L'x');
    EXPECT_EQ(ReplaceEveryString(L"<" + find + L">", find, L"y"), L"<y>");
}

TEST(CaseFold, Table)
{
    struct Case {
        wchar_t in, out;
    };
    // Folding shifts by 32 for A to Z and by 80 for U+0400 to U+040F; gaps inside a range, such as
    // U+00D7 and U+03A2, stay as they are.
    const Case cases[] = {
        {L'A', L'a'}, {L'Z', L'z'}, {L'a', L'a'}, {L'@', L'@'}, {L'[', L'['},
        {L'\u00C0', L'\u00E0'}, {L'\u00DE', L'\u00FE'}, {L'\u00D7', L'\u00D7'}, {L'\u00DF', L'\u00DF'},
        {L'\u0391', L'\u03B1'}, {L'\u03A9', L'\u03C9'}, {L'\u03A2', L'\u03A2'}, {L'\u03C2', L'\u03C2'},
        {L'\u0410', L'\u0430'}, {L'\u042F', L'\u044F'}, {L'\u0400', L'\u0450'}, {L'\u040F', L'\u045F'},
        {L'\u0130', L'\u0130'}, {L'\u0100', L'\u0100'}, {L'\0', L'\0'},
    };
    for (const Case& c : cases) EXPECT_EQ(FoldCase(c.in), c.out) << static_cast<unsigned>(c.in);
}

TEST(LibShortenCstring, Cases)
{
    test::ExpectEveryShortenCase([](const std::wstring& text) { return Lib_shorten_cstring(text); });
}

}  // namespace brisel3::test
