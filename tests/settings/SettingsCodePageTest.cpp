// Texts and names in a double-byte ANSI code page (run with LC_ALL=ja_JP.UTF-8: code page 932).
// Registry sizes and name lengths count ANSI bytes, not characters; what comes back must be the
// text that was stored, with nothing after it.
#include "settings/CRegSettings.h"

#include <gtest/gtest.h>

#include "SettingsFixture.h"

namespace brisel3::test {

using namespace brisel3::settings;

namespace {

const std::wstring kCompany = L"BriselTest-codepage-" + Bitness();
// "Setting" and "value name" in Japanese: two bytes per character in code page 932.
const std::wstring kText = L"\x8a2d\x5b9a\x5024 abc";
const std::wstring kName = L"\x5024\x540d";

class SettingsCodePage : public ScratchSettingsTest {
protected:
    SettingsCodePage() : ScratchSettingsTest(kCompany) {}
};

TEST_F(SettingsCodePage, DoubleByteTextsAndNamesComeBackExactly)
{
    ASSERT_EQ(::GetACP(), 932u) << "run this program with LC_ALL=ja_JP.UTF-8";

    ASSERT_EQ(settings.SaveSetting(L"Sec", kName, kText), VARIANT_TRUE);
    EXPECT_EQ(settings.GetSetting(L"Sec", kName, L"default"), kText);
    EXPECT_EQ(settings.EnumerateValues(L"Sec", 0, L"<end>", L"<error>"), kName);
    EXPECT_EQ(settings.EnumerateValues(L"Sec", 1, L"<end>", L"<error>"), L"<end>");

    ASSERT_EQ(settings.SaveSetting(kName, L"v", L"x"), VARIANT_TRUE);
    EXPECT_EQ(settings.EnumerateKeys(L"", 1, L"<end>", L"<error>"), kName);
}

}  // namespace

}  // namespace brisel3::test
