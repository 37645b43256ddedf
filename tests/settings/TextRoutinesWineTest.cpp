// The text routines as the library runs them on Windows, with the over-long find text raising.
#include <gtest/gtest.h>

#include <string>

#include "SettingsFixture.h"
#include "TextRoutineCases.h"
#include "settings/Lib_replace_every_string.h"
#include "settings/Lib_shorten_cstring.h"

namespace brisel3::test {

using namespace brisel3::settings;

TEST(LibReplaceEveryString, Cases)
{
    // The lambda drives the same case table through Lib_replace_every_string.
    test::ExpectEveryReplaceCase([](const std::wstring& text, const std::wstring& find, const std::wstring& replacement) {
        return Lib_replace_every_string(text, find, replacement);
    });
}

TEST(LibReplaceEveryString, FindTextOver32767CharactersRaisesOverflow)
{
    // 32767 characters is the longest find text accepted, and here it still matches, leaving "ay".
    const std::wstring limit(32767, L'x');
    EXPECT_EQ(Lib_replace_every_string(L"a" + limit, limit, L"y"), L"ay");
    const std::wstring over(32768, L'x');
    // One character more raises error 6, although the text does contain the find text, so the
    // length alone decides.
    ExpectRaised(6, [&] { Lib_replace_every_string(L"a" + over, over, L"y"); });
}

TEST(LibShortenCstring, Cases)
{
    // Lib_shorten_cstring itself is called here, with no wrapper around it.
    test::ExpectEveryShortenCase([](const std::wstring& text) { return Lib_shorten_cstring(text); });
}

}  // namespace brisel3::test
