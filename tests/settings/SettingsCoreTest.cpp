// The settings object core against the real registry, under all three roots: key paths and the
// text members GetSetting, SaveSetting and DeleteSetting.
#include "settings/CRegSettings.h"

#include <gtest/gtest.h>

#include "SettingsFixture.h"

namespace brisel3::test {

using namespace brisel3::settings;
using namespace std::string_literals;

namespace {

const std::wstring kCompany = L"BriselTest-registry-" + Bitness();

class SettingsRegistry : public ScratchSettingsTest {
protected:
    SettingsRegistry() : ScratchSettingsTest(kCompany) { settings.AppName(L"App"); }
    const std::wstring appKey = L"Software\\" + kCompany + L"\\App";
};

}  // namespace

TEST(SettingsDefaults, NewObjectUsesSoftwareEkro60OfTheCurrentUser)
{
    const std::wstring section = L"BriselTest-defaults-" + Bitness();
    const std::wstring path = L"Software\\Ekro\\6.0\\" + section;
    {
        ScratchKeys scratch;
        scratch.Add(HKEY_CURRENT_USER, path);
        const CRegSettings settings;
        EXPECT_EQ(settings.SaveSetting(section, L"Name", L"Value"), VARIANT_TRUE);
        EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, path, L"Name"), Text(L"Value"));
        EXPECT_EQ(settings.GetSetting(section, L"Name"), L"Value");
        const std::wstring shown = RegQuery(L"HKEY_CURRENT_USER\\" + path, L"Name");
        EXPECT_NE(shown.find(L"HKEY_CURRENT_USER\\Software\\Ekro\\6.0\\" + section), std::wstring::npos) << shown;
        EXPECT_NE(shown.find(L"Name    REG_SZ    Value"), std::wstring::npos) << shown;
    }
    // Leave the shared keys as they were when nothing else is in them.
    ::RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Ekro\\6.0");
    ::RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Ekro");
}

TEST_F(SettingsRegistry, EachRootHoldsItsOwnKeys)
{
    struct Case {
        std::int32_t selector;
        HKEY root;
        std::wstring section;
        std::wstring path;
    };
    const Case cases[] = {
        {1, HKEY_CURRENT_USER, L"Sec", appKey + L"\\Sec"},
        {2, HKEY_LOCAL_MACHINE, L"Sec", appKey + L"\\Sec"},
        // Under HKEY_CLASSES_ROOT the section is the whole path.
        {3, HKEY_CLASSES_ROOT, kCompany + L"\\Sec", kCompany + L"\\Sec"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        settings.SetHKey(c.selector);
        const std::wstring text = L"in root " + std::to_wstring(c.selector);
        EXPECT_EQ(settings.SaveSetting(c.section, L"v", text), VARIANT_TRUE);
        EXPECT_EQ(ReadStored(c.root, c.path, L"v"), Text(text));
    }
    // The roots do not see each other's values.
    for (const Case& c : cases) {
        settings.SetHKey(c.selector);
        EXPECT_EQ(settings.GetSetting(c.section, L"v"), L"in root " + std::to_wstring(c.selector));
    }
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, appKey));
    // 0 and 4 are ignored: still HKEY_CLASSES_ROOT.
    settings.SetHKey(0);
    settings.SetHKey(4);
    EXPECT_EQ(settings.GetSetting(kCompany + L"\\Sec", L"v"), L"in root 3");
}

TEST_F(SettingsRegistry, KeyPathRulesReachTheRegistry)
{
    // A leading "\" names a path from the root.
    const std::wstring other = L"Software\\" + kCompany + L"\\Other\\Tool";
    EXPECT_EQ(settings.SaveSetting(L"\\" + other, L"v", L"rooted"), VARIANT_TRUE);
    EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, other, L"v"), Text(L"rooted"));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, appKey));

    // A section that is exactly "\" is appended unchanged: "...\App\\", which the registry
    // reads as the application key itself.
    EXPECT_EQ(settings.KeyPath(L"\\"), appKey + L"\\\\");
    EXPECT_EQ(settings.SaveSetting(L"\\", L"v", L"backslash"), VARIANT_TRUE);
    EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, appKey, L"v"), Text(L"backslash"));
    EXPECT_EQ(settings.GetSetting(L"", L"v"), L"backslash");

    // Under HKEY_CLASSES_ROOT the leading-"\" rule does not apply: "\Name" is passed on as it
    // stands, and the registry refuses such a path.
    settings.SetHKey(3);
    EXPECT_EQ(settings.SaveSetting(L"\\" + kCompany, L"v", L"x"), VARIANT_FALSE);
    EXPECT_EQ(settings.GetSetting(L"\\" + kCompany, L"v", L"default"), L"default");
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kCompany));
}

TEST_F(SettingsRegistry, BlankOnlyCompanyGivesAnEmptyPathComponent)
{
    const std::wstring app = L"BriselTest-blank-" + Bitness();
    scratch.Add(HKEY_CURRENT_USER, L"Software\\" + app);
    settings.Company(L"   ");
    settings.AppName(app);
    EXPECT_EQ(settings.Company(), L"");
    EXPECT_EQ(settings.KeyPath(L"Sec"), L"Software\\\\" + app + L"\\Sec");
    EXPECT_EQ(settings.SaveSetting(L"Sec", L"v", L"blank"), VARIANT_TRUE);
    // Wine's registry skips the empty component, so the key is Software\<app>\Sec.
    EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, L"Software\\" + app + L"\\Sec", L"v"), Text(L"blank"));
    EXPECT_EQ(settings.GetSetting(L"Sec", L"v"), L"blank");
}

TEST_F(SettingsRegistry, GetSettingSizeRules)
{
    const std::wstring sec = appKey + L"\\Sizes";
    WriteRaw(HKEY_CURRENT_USER, sec, "empty", REG_SZ, std::string_view("", 1));
    WriteRaw(HKEY_CURRENT_USER, sec, "zero", REG_BINARY, {});
    WriteRaw(HKEY_CURRENT_USER, sec, "dword", REG_DWORD, std::string_view("abc\0", 4));
    WriteRaw(HKEY_CURRENT_USER, sec, "binary", REG_BINARY, "xyz");
    WriteRaw(HKEY_CURRENT_USER, sec, "text", REG_SZ, std::string_view("text\0", 5));
    WriteRaw(HKEY_CURRENT_USER, sec, "inner", REG_SZ, std::string_view("ab\0cd\0", 6));
    WriteRaw(HKEY_CURRENT_USER, sec, nullptr, REG_SZ, std::string_view("unnamed\0", 8));
    ASSERT_EQ(ReadStored(HKEY_CURRENT_USER, sec, L"zero")->bytes.size(), 0u);

    struct Case {
        std::wstring section, key, result;
    };
    const Case cases[] = {
        {L"Missing", L"text", L"<default>"},
        {L"Sizes", L"missing", L"<default>"},
        {L"Sizes", L"text", L"text"},
        // Size 1: the empty text, not the default.
        {L"Sizes", L"empty", L""},
        // Size 0: the default.
        {L"Sizes", L"zero", L"<default>"},
        // Any type reads as text, the last byte taken for a terminator.
        {L"Sizes", L"dword", L"abc"},
        {L"Sizes", L"binary", L"xy"},
        // Everything before the terminator, NULs included.
        {L"Sizes", L"inner", L"ab\0cd"s},
        {L"Sizes", L"*", L"unnamed"},
        // The empty name is not "*", but the registry takes it for the unnamed value too.
        {L"Sizes", L"", L"unnamed"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(settings.GetSetting(c.section, c.key, L"<default>"), c.result) << c.section << " " << c.key;
    EXPECT_EQ(settings.GetSetting(L"Sizes", L"missing"), L"");
}

TEST_F(SettingsRegistry, SaveSettingStoresAnsiTextUpToTheFirstNul)
{
    const std::wstring sec = appKey + L"\\New\\Deeper";
    ASSERT_FALSE(KeyExists(HKEY_CURRENT_USER, appKey));
    // A missing section, and the keys above it, are created.
    EXPECT_EQ(settings.SaveSetting(L"New\\Deeper", L"plain", L"Hello World"), VARIANT_TRUE);
    EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, sec, L"plain"), Text(L"Hello World"));

    EXPECT_EQ(settings.SaveSetting(L"New\\Deeper", L"nul", L"ab\0cd"s), VARIANT_TRUE);
    EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, sec, L"nul"), Text(L"ab"));
    EXPECT_EQ(settings.GetSetting(L"New\\Deeper", L"nul"), L"ab");

    // Through the ANSI code page (1252 here): a character it lacks becomes "?".
    EXPECT_EQ(settings.SaveSetting(L"New\\Deeper", L"Gr\u00FC\u00DFe", L"\u00C4rger \u0436"), VARIANT_TRUE);
    EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, sec, L"Gr\u00FC\u00DFe"), Text(L"\u00C4rger ?"));
    EXPECT_EQ(settings.GetSetting(L"New\\Deeper", L"Gr\u00FC\u00DFe"), L"\u00C4rger ?");

    EXPECT_EQ(settings.SaveSetting(L"New\\Deeper", L"*", L"unnamed"), VARIANT_TRUE);
    EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, sec, nullptr), Text(L"unnamed"));

    // The empty text is stored with byte count 0, a value of size 0, which reads as the default.
    EXPECT_EQ(settings.SaveSetting(L"New\\Deeper", L"empty", L""), VARIANT_TRUE);
    EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, sec, L"empty"), Bytes(REG_SZ, {}));
    EXPECT_EQ(settings.GetSetting(L"New\\Deeper", L"empty", L"<default>"), L"<default>");

    // Overwriting replaces the value and its type.
    WriteRaw(HKEY_CURRENT_USER, sec, "typed", REG_DWORD, std::string_view("\1\0\0\0", 4));
    EXPECT_EQ(settings.SaveSetting(L"New\\Deeper", L"typed", L"now text"), VARIANT_TRUE);
    EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, sec, L"typed"), Text(L"now text"));
}

TEST_F(SettingsRegistry, SaveSettingFailsWhereTheKeyCannotBeCreated)
{
    CreateKey(HKEY_CURRENT_USER, appKey + L"\\Locked");
    MakeReadOnly(HKEY_CURRENT_USER, appKey + L"\\Locked");
    EXPECT_EQ(settings.SaveSetting(L"Locked", L"v", L"x"), VARIANT_FALSE);
    EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, appKey + L"\\Locked", L"v"), std::nullopt);
    // (Wine checks no access on the keys above a new key, so "Locked\\Below" would be created.)
}

TEST_F(SettingsRegistry, DeleteSettingValuesAndSections)
{
    const std::wstring sec = appKey + L"\\Del";
    ASSERT_EQ(settings.SaveSetting(L"Del", L"a", L"1"), VARIANT_TRUE);
    ASSERT_EQ(settings.SaveSetting(L"Del", L"b", L"2"), VARIANT_TRUE);
    ASSERT_EQ(settings.SaveSetting(L"Del", L"*", L"3"), VARIANT_TRUE);

    EXPECT_EQ(settings.DeleteSetting(L"Del", L"a"), VARIANT_TRUE);
    EXPECT_EQ(ValueNames(HKEY_CURRENT_USER, sec), (std::vector<std::wstring>{L"", L"b"}));
    EXPECT_EQ(settings.DeleteSetting(L"Del", L"a"), VARIANT_FALSE);
    EXPECT_EQ(settings.DeleteSetting(L"Del", L"*"), VARIANT_TRUE);
    EXPECT_EQ(ValueNames(HKEY_CURRENT_USER, sec), (std::vector<std::wstring>{L"b"}));
    EXPECT_EQ(settings.DeleteSetting(L"Missing", L"b"), VARIANT_FALSE);

    // The empty key deletes the section's key from the application key.
    EXPECT_EQ(settings.DeleteSetting(L"Del"), VARIANT_TRUE);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, sec));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, appKey));
    EXPECT_EQ(settings.DeleteSetting(L"Del", L""), VARIANT_FALSE);

    // A key with sub-keys is not deleted.
    ASSERT_EQ(settings.SaveSetting(L"Parent\\Child", L"v", L"x"), VARIANT_TRUE);
    EXPECT_EQ(settings.DeleteSetting(L"Parent"), VARIANT_FALSE);
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, appKey + L"\\Parent\\Child"));
    // The section names the sub-key as it stands, path components included.
    EXPECT_EQ(settings.DeleteSetting(L"Parent\\Child"), VARIANT_TRUE);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, appKey + L"\\Parent\\Child"));

    // The leading-"\" rule does not apply: "\Parent" is passed as the name, which the
    // registry refuses, while the same section reaches a rooted path for the value members.
    EXPECT_EQ(settings.DeleteSetting(L"\\Parent"), VARIANT_FALSE);
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, appKey + L"\\Parent"));
    ASSERT_EQ(settings.SaveSetting(L"\\" + appKey + L"\\Parent", L"v", L"x"), VARIANT_TRUE);
    EXPECT_EQ(settings.DeleteSetting(L"\\" + appKey + L"\\Parent", L"v"), VARIANT_TRUE);
    EXPECT_EQ(ValueNames(HKEY_CURRENT_USER, appKey + L"\\Parent"), std::vector<std::wstring>{});

    // A missing application key: nothing to open.
    settings.AppName(L"NoSuchApp");
    EXPECT_EQ(settings.DeleteSetting(L"Parent"), VARIANT_FALSE);
}

TEST_F(SettingsRegistry, DeleteSettingUnderClassesRootWorksFromTheRoot)
{
    settings.SetHKey(3);
    ASSERT_EQ(settings.SaveSetting(kCompany, L"v", L"x"), VARIANT_TRUE);
    ASSERT_TRUE(KeyExists(HKEY_CLASSES_ROOT, kCompany));
    EXPECT_EQ(settings.DeleteSetting(kCompany, L"v"), VARIANT_TRUE);
    EXPECT_EQ(ValueNames(HKEY_CLASSES_ROOT, kCompany), std::vector<std::wstring>{});
    EXPECT_EQ(settings.DeleteSetting(kCompany), VARIANT_TRUE);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kCompany));
}

TEST_F(SettingsRegistry, HKeyCompanyAndAppNameTakeEffectForLaterCalls)
{
    ASSERT_EQ(settings.SaveSetting(L"S", L"v", L"cu"), VARIANT_TRUE);
    settings.SetHKey(2);
    ASSERT_EQ(settings.SaveSetting(L"S", L"v", L"lm"), VARIANT_TRUE);
    settings.AppName(L"App2");
    ASSERT_EQ(settings.SaveSetting(L"S", L"v", L"lm2"), VARIANT_TRUE);
    EXPECT_EQ(ReadStored(HKEY_LOCAL_MACHINE, appKey + L"\\S", L"v"), Text(L"lm"));
    EXPECT_EQ(ReadStored(HKEY_LOCAL_MACHINE, L"Software\\" + kCompany + L"\\App2\\S", L"v"), Text(L"lm2"));
    settings.SetHKey(1);
    settings.AppName(L"  App  ");
    EXPECT_EQ(settings.GetSetting(L"S", L"v"), L"cu");
}

}  // namespace brisel3::test
