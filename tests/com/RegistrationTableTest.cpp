// The registration table as data: the event source's entries, and the module list that lets
// both bitnesses name their message table in one value.
#include "com/RegistrationTable.h"

#include <gtest/gtest.h>

namespace brisel3::com {
namespace {

TEST(RegistrationTable, EventSourceEntriesAreTheMachinesAndLast)
{
    for (Platform platform : {Platform::Win32, Platform::Win64}) {
        const auto entries = RegistrationEntries(platform, L"C:\\x\\Brisel3.dll");
        ASSERT_GE(entries.size(), 2u);
        const RegistryEntry& file = entries[entries.size() - 2];
        const RegistryEntry& types = entries.back();
        const std::wstring key = L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Ekro";
        EXPECT_EQ(EventSourceKey(), key);
        EXPECT_EQ(file.key, key);
        EXPECT_EQ(file.name, L"EventMessageFile");
        EXPECT_EQ(file.value, L"C:\\x\\Brisel3.dll");
        EXPECT_EQ(file.root, Root::LocalMachine);
        EXPECT_EQ(file.kind, ValueKind::ModuleList);
        EXPECT_EQ(file.writer, Writer::Server);
        EXPECT_EQ(types.key, key);
        EXPECT_EQ(types.name, L"TypesSupported");
        EXPECT_EQ(types.value, L"1");
        EXPECT_EQ(types.root, Root::LocalMachine);
        EXPECT_EQ(types.kind, ValueKind::Dword);
        // Every other entry is a string below the classes root.
        for (std::size_t i = 0; i + 2 < entries.size(); ++i) {
            EXPECT_EQ(entries[i].root, Root::ClassesRoot) << i;
            EXPECT_EQ(entries[i].kind, ValueKind::String) << i;
        }
    }
}

TEST(RegistrationTable, ModuleListAddsAndRemovesOnePath)
{
    struct Case {
        const wchar_t* list;
        const wchar_t* path;
        const wchar_t* with;
        const wchar_t* without;
    };
    const Case cases[] = {
        {L"", L"C:\\a\\B.dll", L"C:\\a\\B.dll", L""},
        {L"C:\\a\\B.dll", L"C:\\a\\B.dll", L"C:\\a\\B.dll", L""},
        {L"c:\\A\\b.DLL", L"C:\\a\\B.dll", L"C:\\a\\B.dll", L""},  // ASCII case does not count
        {L"C:\\x86\\B.dll", L"C:\\x64\\B.dll", L"C:\\x86\\B.dll;C:\\x64\\B.dll", L"C:\\x86\\B.dll"},
        {L"C:\\x86\\B.dll;C:\\x64\\B.dll", L"C:\\x86\\B.dll", L"C:\\x64\\B.dll;C:\\x86\\B.dll", L"C:\\x64\\B.dll"},
        {L";C:\\o.dll;;C:\\a\\B.dll;", L"C:\\a\\B.dll", L"C:\\o.dll;C:\\a\\B.dll", L"C:\\o.dll"},
        {L"C:\\a\\B.dll;C:\\o.dll;C:\\a\\B.dll", L"C:\\a\\B.dll", L"C:\\o.dll;C:\\a\\B.dll", L"C:\\o.dll"},
        {L"C:\\\x00C4\\B.dll", L"C:\\\x00E4\\B.dll", L"C:\\\x00C4\\B.dll;C:\\\x00E4\\B.dll", L"C:\\\x00C4\\B.dll"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WithModule(c.list, c.path), c.with) << testing::PrintToString(std::wstring(c.list));
        EXPECT_EQ(WithoutModule(c.list, c.path), c.without) << testing::PrintToString(std::wstring(c.list));
    }
}

// Where the platform spells one file in two ways (a short name and a long one), the canonical
// form decides.
TEST(RegistrationTable, ModuleListComparesCanonicalPaths)
{
    const CanonicalPath longForm = [](std::wstring_view path) {
        std::wstring text(path);
        const std::wstring shortName = L"PROGRA~1";
        if (const auto at = text.find(shortName); at != std::wstring::npos) text.replace(at, shortName.size(), L"Program Files");
        return text;
    };
    const std::wstring list = L"C:\\Program Files\\B\\x64\\Brisel3.dll;C:\\Program Files\\B\\x86\\Brisel3.dll";
    EXPECT_EQ(WithoutModule(list, L"C:\\PROGRA~1\\B\\x64\\Brisel3.dll", longForm), L"C:\\Program Files\\B\\x86\\Brisel3.dll");
    EXPECT_EQ(WithModule(list, L"C:\\Program Files\\B\\x86\\Brisel3.dll", longForm), list);
    EXPECT_EQ(WithModule(L"C:\\PROGRA~1\\B\\x64\\Brisel3.dll", L"C:\\Program Files\\B\\x64\\Brisel3.dll", longForm),
              L"C:\\Program Files\\B\\x64\\Brisel3.dll");
    // Without the canonical form they are two paths.
    EXPECT_EQ(WithoutModule(list, L"C:\\PROGRA~1\\B\\x64\\Brisel3.dll"), list);
}

}  // namespace
}  // namespace brisel3::com
