// CRegSettings' enumerations against the real registry.
#include "settings/CRegSettings.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "SettingsFixture.h"

namespace brisel3::test {

using namespace brisel3::settings;

namespace {

const std::wstring kCompany = L"BriselTest-enumeration-" + Bitness();
const std::wstring kEnd = L"<end>";
const std::wstring kError = L"<error>";

class Enumeration : public ScratchSettingsTest {
protected:
    Enumeration() : ScratchSettingsTest(kCompany) {}

    // Asks for 0, 1, 2, ... until the answer is not a name; the last answer ends the list.
    template <typename Member>
    std::vector<std::wstring> List(Member member, const std::wstring& section)
    {
        std::vector<std::wstring> names;
        for (std::int32_t i = 0; i < 100; ++i) {
            std::wstring name = (settings.*member)(section, i, kEnd, kError);
            names.push_back(name);
            if (name == kEnd || name == kError) break;
        }
        return names;
    }

    const std::wstring sec = L"Software\\" + kCompany + L"\\6.0\\List";
};

std::vector<std::wstring> SortedNames(std::vector<std::wstring> names)
{
    EXPECT_FALSE(names.empty());
    if (!names.empty() && names.back() == kEnd) {
        names.pop_back();
        std::sort(names.begin(), names.end());
        names.push_back(kEnd);
    }
    return names;
}

}  // namespace

TEST_F(Enumeration, ListsValueNamesAndSubKeyNamesUpToEndCode)
{
    for (const wchar_t* name : {L"alpha", L"Beta", L"gamma", L"*"}) ASSERT_EQ(settings.SaveSetting(L"List", name, L"x"), VARIANT_TRUE);
    ASSERT_EQ(settings.SaveDword(L"List", L"number", 5), VARIANT_TRUE);
    for (const wchar_t* name : {L"One", L"two", L"Three\\Deeper"}) CreateKey(HKEY_CURRENT_USER, sec + L"\\" + name);

    // The unnamed value is listed with the empty name; values of any type are listed.
    EXPECT_EQ(SortedNames(List(&CRegSettings::EnumerateValues, L"List")),
              (std::vector<std::wstring>{L"", L"Beta", L"alpha", L"gamma", L"number", kEnd}));
    // Sub-keys one level down only, without the NULs after them in the buffer.
    const auto keys = List(&CRegSettings::EnumerateKeys, L"List");
    EXPECT_EQ(SortedNames(keys), (std::vector<std::wstring>{L"One", L"Three", L"two", kEnd}));
    for (const auto& name : keys) EXPECT_EQ(name.find(L'\0'), std::wstring::npos);

    // Past the end stays at the end; a negative index lies past the end too.
    EXPECT_EQ(settings.EnumerateValues(L"List", 5, kEnd, kError), kEnd);
    EXPECT_EQ(settings.EnumerateValues(L"List", 1000, kEnd, kError), kEnd);
    EXPECT_EQ(settings.EnumerateKeys(L"List", 3, kEnd, kError), kEnd);
    EXPECT_EQ(settings.EnumerateKeys(L"List", -1, kEnd, kError), kEnd);

    // A section without values or sub-keys ends at once.
    EXPECT_EQ(List(&CRegSettings::EnumerateValues, L"List\\One"), std::vector<std::wstring>{kEnd});
    EXPECT_EQ(List(&CRegSettings::EnumerateKeys, L"List\\One"), std::vector<std::wstring>{kEnd});
}

TEST_F(Enumeration, LongAndNonAsciiNames)
{
    const std::wstring longValue(1500, L'v');
    const std::wstring longKey(255, L'k');
    ASSERT_EQ(settings.SaveSetting(L"List", longValue, L"x"), VARIANT_TRUE);
    CreateKey(HKEY_CURRENT_USER, sec + L"\\" + longKey);
    EXPECT_EQ(settings.EnumerateValues(L"List", 0, kEnd, kError), longValue);
    EXPECT_EQ(settings.EnumerateKeys(L"List", 0, kEnd, kError), longKey);

    ASSERT_EQ(settings.DeleteSetting(L"List", longValue), VARIANT_TRUE);
    ASSERT_EQ(settings.SaveSetting(L"List", L"Gr\u00FC\u00DFe", L"x"), VARIANT_TRUE);
    CreateKey(HKEY_CURRENT_USER, sec + L"\\\u00C9t\u00E9");
    EXPECT_EQ(settings.EnumerateValues(L"List", 0, kEnd, kError), L"Gr\u00FC\u00DFe");
    EXPECT_EQ(SortedNames(List(&CRegSettings::EnumerateKeys, L"List")),
              (std::vector<std::wstring>{longKey, L"\u00C9t\u00E9", kEnd}));
}

TEST_F(Enumeration, MissingSectionGivesErrorCode)
{
    EXPECT_EQ(settings.EnumerateValues(L"Missing", 0, kEnd, kError), kError);
    EXPECT_EQ(settings.EnumerateKeys(L"Missing", 0, kEnd, kError), kError);
    // The caller's codes come back exactly, whatever they are, and cannot be told from names.
    ASSERT_EQ(settings.SaveSetting(L"List", L"same", L"x"), VARIANT_TRUE);
    EXPECT_EQ(settings.EnumerateValues(L"List", 0, L"same", L"same"), L"same");
    EXPECT_EQ(settings.EnumerateValues(L"List", 1, L"", L"e"), L"");
    const std::wstring withNul(L"e\0rr", 4);
    EXPECT_EQ(settings.EnumerateValues(L"Missing", 0, L"", withNul), withNul);
}

TEST_F(Enumeration, ReadOnlyKeyGivesErrorCodeBecauseFullAccessIsAsked)
{
    ASSERT_EQ(settings.SaveSetting(L"List", L"v", L"readable"), VARIANT_TRUE);
    CreateKey(HKEY_CURRENT_USER, sec + L"\\Sub");
    MakeReadOnly(HKEY_CURRENT_USER, sec);
    // Reading one value asks for query access only and still works.
    EXPECT_EQ(settings.GetSetting(L"List", L"v"), L"readable");
    EXPECT_EQ(settings.EnumerateValues(L"List", 0, kEnd, kError), kError);
    EXPECT_EQ(settings.EnumerateKeys(L"List", 0, kEnd, kError), kError);
    EXPECT_EQ(settings.DeleteSetting(L"List", L"v"), VARIANT_FALSE);
    EXPECT_EQ(settings.GetSetting(L"List", L"v"), L"readable");
}

TEST_F(Enumeration, ClassesRootSectionIsThePath)
{
    settings.SetHKey(3);
    ASSERT_EQ(settings.SaveSetting(kCompany, L"v", L"x"), VARIANT_TRUE);
    CreateKey(HKEY_CLASSES_ROOT, kCompany + L"\\Sub");
    EXPECT_EQ(List(&CRegSettings::EnumerateValues, kCompany), (std::vector<std::wstring>{L"v", kEnd}));
    EXPECT_EQ(List(&CRegSettings::EnumerateKeys, kCompany), (std::vector<std::wstring>{L"Sub", kEnd}));
}

}  // namespace brisel3::test
