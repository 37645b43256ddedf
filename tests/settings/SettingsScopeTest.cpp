/*
 * Checks how a scope combines its root, company, application name and a section into a registry
 * key path. The tests work on the strings and root numbers alone and make no registry calls
 * themselves. Each table row gets a fresh scope, so no row depends on the one before it. The root
 * matters as much as the names, because under HKEY_CLASSES_ROOT the company and application name
 * drop out of the path.
 */
#include "settings/SettingsScope.h"

#include <gtest/gtest.h>

#include <string>

namespace brisel3::settings {

TEST(SettingsScope, NewObjectHasDefaults)
{
    const SettingsScope scope;
    EXPECT_EQ(scope.Company(), L"Ekro");
    EXPECT_EQ(scope.AppName(), L"6.0");
    // The value of the predefined handle HKEY_CURRENT_USER.
    EXPECT_EQ(scope.HKey(), 0x80000001u);
    EXPECT_EQ(scope.KeyPath(L"Options"), L"Software\\Ekro\\6.0\\Options");
    // An empty section adds no trailing backslash.
    EXPECT_EQ(scope.KeyPath(L""), L"Software\\Ekro\\6.0");
}

TEST(SettingsScope, SetHKeySelectsOnlyOneTwoThree)
{
    struct Case {
        std::uint32_t before;
        std::int32_t selector;
        std::uint32_t after;
    };
    const Case cases[] = {
        {root::LocalMachine, 1, root::CurrentUser},
        {root::CurrentUser, 2, root::LocalMachine},
        {root::CurrentUser, 3, root::ClassesRoot},
        {root::LocalMachine, 0, root::LocalMachine},
        {root::ClassesRoot, 4, root::ClassesRoot},
        {root::LocalMachine, -1, root::LocalMachine},
        // The handle values themselves are not selectors.
        {root::CurrentUser, static_cast<std::int32_t>(0x80000002u), root::CurrentUser},
        {root::ClassesRoot, static_cast<std::int32_t>(0x80000001u), root::ClassesRoot},
    };
    for (const Case& c : cases) {
        SettingsScope scope;
        // Translates the starting root back into its selector, as SetHKey is how the test reaches
        // that root. The assertion below stops the test if the start is wrong, since an unchanged
        // root would then prove nothing.
        const std::int32_t select = c.before == root::CurrentUser ? 1 : c.before == root::LocalMachine ? 2 : 3;
        scope.SetHKey(select);
        ASSERT_EQ(scope.HKey(), c.before);
        scope.SetHKey(c.selector);
        EXPECT_EQ(scope.HKey(), c.after) << "selector " << c.selector;
    }
}

TEST(SettingsScope, CompanyAndAppNameTrimBlanksAfterTheEmptinessTest)
{
    struct Case {
        std::wstring_view newVal;
        std::wstring_view company;  // AppName's result is the same, but "6.0" for the empty text
    };
    const Case cases[] = {
        {L"", L"Ekro"},
        {L" ", L""},
        {L"     ", L""},
        {L"Acme", L"Acme"},
        {L"  Acme Tools  ", L"Acme Tools"},
        // Only U+0020 is trimmed.
        {L"\tAcme\t", L"\tAcme\t"},
        {L"\x00A0" L"Acme", L"\x00A0" L"Acme"},
        {L" \\x\\ ", L"\\x\\"},
    };
    for (const Case& c : cases) {
        SettingsScope scope;
        // Starting from "Other" shows that an empty text restores the default instead of leaving
        // the old name in place.
        scope.Company(L"Other");
        scope.AppName(L"Other");
        scope.Company(c.newVal);
        scope.AppName(c.newVal);
        // A single blank is not empty, so the default is not applied; trimming then leaves an
        // empty company.
        EXPECT_EQ(scope.Company(), c.company) << "put \"" << std::wstring(c.newVal) << "\"";
        EXPECT_EQ(scope.AppName(), c.newVal.empty() ? std::wstring_view(L"6.0") : c.company);
    }
}

TEST(SettingsScope, KeyPathRulesInOrder)
{
    struct Case {
        std::int32_t selector;
        std::wstring_view company, appName, section, path;
    };
    // The rows fix the order of the rules. Root 3 returns the section untouched, even "\Options".
    // Otherwise a leading "\" followed by more text loses that one character and replaces the
    // whole prefix, so "\\x" becomes "\x". Anything else is appended after a separator, which is
    // why a lone "\" ends up as two at the end of the path.
    const Case cases[] = {
        {1, L"", L"", L"Options", L"Software\\Ekro\\6.0\\Options"},
        {2, L"Acme", L"Tool", L"Options\\Window", L"Software\\Acme\\Tool\\Options\\Window"},
        {1, L"Acme", L"Tool", L"", L"Software\\Acme\\Tool"},
        // Blanks only: an empty company component.
        {1, L"   ", L"Tool", L"Options", L"Software\\\\Tool\\Options"},
        // A leading "\" names a path from the root.
        {1, L"Acme", L"Tool", L"\\Software\\Other\\Tool", L"Software\\Other\\Tool"},
        {2, L"Acme", L"Tool", L"\\x", L"x"},
        {1, L"Acme", L"Tool", L"\\\\x", L"\\x"},
        // A lone "\" is an ordinary section.
        {1, L"Acme", L"Tool", L"\\", L"Software\\Acme\\Tool\\\\"},
        {2, L"Acme", L"Tool", L"a\\", L"Software\\Acme\\Tool\\a\\"},
        // Under HKEY_CLASSES_ROOT the section is the whole path, before any other rule.
        {3, L"Acme", L"Tool", L"Options", L"Options"},
        {3, L"Acme", L"Tool", L"\\Options", L"\\Options"},
        {3, L"Acme", L"Tool", L"", L""},
        {3, L"Acme", L"Tool", L"\\", L"\\"},
    };
    for (const Case& c : cases) {
        SettingsScope scope;
        scope.SetHKey(c.selector);
        scope.Company(c.company);
        scope.AppName(c.appName);
        EXPECT_EQ(scope.KeyPath(c.section), c.path) << "section \"" << std::wstring(c.section) << "\"";
    }
}

}  // namespace brisel3::settings
