// Every member of CRegSettings closes the keys it opens or creates, on success, on registry
// failure and when it raises: the process's next free handle slot stays put over thousands of
// calls.
#include "settings/CRegSettings.h"

#include <gtest/gtest.h>

#include <functional>

#include "SettingsFixture.h"
#include "settings/Lib_replace_every_string.h"
#include "shared/UniqueHandle.h"

namespace brisel3::test {

using namespace brisel3::settings;

namespace {

const std::wstring kCompany = L"BriselTest-handles-" + Bitness();
constexpr int kCalls = 2000;
// Room for handles the runtime may open or close on its own meanwhile; far below one a call.
constexpr std::ptrdiff_t kSlack = 8;

// Runs call once to warm up and then kCalls times, so call must be repeatable: whatever it creates
// has to be overwritten or removed by its next run. The result is signed because the slot can also
// move down when the runtime closes a handle of its own; callers looking for leaks therefore test
// only the upper limit.
std::ptrdiff_t HandlesGainedOver(const std::function<void()>& call)
{
    call();  // predefined root handles and the like are opened once, on first use
    const auto before = static_cast<std::ptrdiff_t>(NextHandleSlot());
    for (int i = 0; i < kCalls; ++i) call();
    return static_cast<std::ptrdiff_t>(NextHandleSlot()) - before;
}

class Handles : public ScratchSettingsTest {
protected:
    Handles() : ScratchSettingsTest(kCompany) {}
};

}  // namespace

// Proves that the measurement notices a leak at all; without it the other test could pass because
// the slot never moves.
TEST_F(Handles, ALeakedKeyMovesTheCount)
{
    std::vector<UniqueHKey> leaked;
    const std::ptrdiff_t gained = HandlesGainedOver([&] {
        HKEY key = nullptr;
        ASSERT_EQ(::RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key), ERROR_SUCCESS);
        // Holding each key in the vector keeps it open, so every call uses up one more slot.
        leaked.emplace_back(key);
    });
    // The 2000 counted calls fill free slots from the first one upwards, so the next free slot
    // lies at least 2000 higher, and further still if some slots in between were taken already.
    EXPECT_GE(gained, kCalls);
    // The keys have to be closed before the second measurement, which then shows that an idle call
    // stays within the slack.
    leaked.clear();
    EXPECT_LE(HandlesGainedOver([] {}), kSlack);
}

TEST_F(Handles, EveryMemberClosesItsKeysOnEveryPath)
{
    const std::wstring sec = L"Software\\" + kCompany + L"\\6.0\\Sec";
    ASSERT_EQ(settings.SaveSetting(L"Sec", L"text", L"value"), VARIANT_TRUE);
    // The sub-key is what makes DeleteSetting refuse to remove "Sec" in a later case. If that
    // delete succeeded, the enumeration cases after it would find no key.
    ASSERT_EQ(settings.SaveSetting(L"Sec\\Sub", L"text", L"value"), VARIANT_TRUE);
    CreateKey(HKEY_CURRENT_USER, sec + L"\\Locked");
    // Locking comes after creating, since CreateKey asks for full access and would fail on a
    // read-only key.
    MakeReadOnly(HKEY_CURRENT_USER, sec + L"\\Locked");

    // Three bytes at indexes 5 to 7, the one array here that SaveBinary accepts. The next three
    // make it raise: no elements gives 9, 32768 elements give 6, and a null array gives 9.
    OwnedArray bytes(OwnedArray::Bytes(5, 3));
    OwnedArray empty(OwnedArray::Bytes(0, 0));
    OwnedArray tooLong(OwnedArray::Bytes(0, 32768));
    OwnedArray none(nullptr);
    const std::wstring longFind(32768, L',');

    struct Case {
        const char* what;
        std::function<void()> call;
    };
    // The cases run in this order on shared registry state: "gone" is missing in one case because
    // the case before it deletes that value on every run. Cases that delete successfully save
    // first, so that each repetition starts alike. The lambdas use settings by reference and so
    // act on whichever root is selected when they run, which lets one table serve two roots.
    const Case cases[] = {
        {"GetSetting", [&] { EXPECT_EQ(settings.GetSetting(L"Sec", L"text"), L"value"); }},
        {"GetSetting, missing value", [&] { settings.GetSetting(L"Sec", L"missing"); }},
        {"GetSetting, missing key", [&] { settings.GetSetting(L"Missing", L"text"); }},
        {"GetSettingD", [&] { settings.GetSettingD(L"Sec", L"text", 1); }},
        {"GetSettingB", [&] { settings.GetSettingB(L"Sec", L"missing"); }},
        {"SaveSetting", [&] { EXPECT_EQ(settings.SaveSetting(L"Sec", L"v", L"x"), VARIANT_TRUE); }},
        {"SaveSetting, denied", [&] { EXPECT_EQ(settings.SaveSetting(L"Sec\\Locked", L"v", L"x"), VARIANT_FALSE); }},
        {"SaveSettingD", [&] { settings.SaveSettingD(L"Sec", L"d", 2.5); }},
        {"SaveSettingB", [&] { settings.SaveSettingB(L"Sec", L"b", VARIANT_TRUE); }},
        {"SaveDword", [&] { EXPECT_EQ(settings.SaveDword(L"Sec", L"n", -1), VARIANT_TRUE); }},
        {"SaveDword, denied", [&] { EXPECT_EQ(settings.SaveDword(L"Sec\\Locked", L"n", -1), VARIANT_FALSE); }},
        {"SaveBinary", [&] { EXPECT_EQ(settings.SaveBinary(L"Sec", L"bin", bytes.Address()), VARIANT_TRUE); }},
        {"SaveBinary, denied", [&] { EXPECT_EQ(settings.SaveBinary(L"Sec\\Locked", L"bin", bytes.Address()), VARIANT_FALSE); }},
        {"SaveBinary, raises 9", [&] { ExpectRaised(9, [&] { settings.SaveBinary(L"Sec", L"bin", empty.Address()); }); }},
        {"SaveBinary, raises 9 (null)", [&] { ExpectRaised(9, [&] { settings.SaveBinary(L"Sec", L"bin", none.Address()); }); }},
        {"SaveBinary, raises 6", [&] { ExpectRaised(6, [&] { settings.SaveBinary(L"Sec", L"bin", tooLong.Address()); }); }},
        {"DeleteSetting, value", [&] { settings.SaveSetting(L"Sec", L"gone", L"x"); EXPECT_EQ(settings.DeleteSetting(L"Sec", L"gone"), VARIANT_TRUE); }},
        {"DeleteSetting, missing value", [&] { EXPECT_EQ(settings.DeleteSetting(L"Sec", L"gone"), VARIANT_FALSE); }},
        {"DeleteSetting, denied", [&] { EXPECT_EQ(settings.DeleteSetting(L"Sec\\Locked", L"v"), VARIANT_FALSE); }},
        {"DeleteSetting, section", [&] { settings.SaveSetting(L"Gone", L"v", L"x"); EXPECT_EQ(settings.DeleteSetting(L"Gone"), VARIANT_TRUE); }},
        {"DeleteSetting, key with sub-keys", [&] { EXPECT_EQ(settings.DeleteSetting(L"Sec"), VARIANT_FALSE); }},
        {"EnumerateValues", [&] { EXPECT_EQ(settings.EnumerateValues(L"Sec", 0, L"end", L"error").empty(), false); }},
        {"EnumerateValues, end", [&] { EXPECT_EQ(settings.EnumerateValues(L"Sec", 99, L"end", L"error"), L"end"); }},
        {"EnumerateValues, denied", [&] { EXPECT_EQ(settings.EnumerateValues(L"Sec\\Locked", 0, L"end", L"error"), L"error"); }},
        {"EnumerateKeys", [&] { EXPECT_EQ(settings.EnumerateKeys(L"Sec", 0, L"end", L"error") == L"error", false); }},
        {"EnumerateKeys, end", [&] { EXPECT_EQ(settings.EnumerateKeys(L"Sec", 99, L"end", L"error"), L"end"); }},
        {"EnumerateKeys, missing", [&] { EXPECT_EQ(settings.EnumerateKeys(L"Missing", 0, L"end", L"error"), L"error"); }},
        {"Lib_replace_every_string, raises 6", [&] { ExpectRaised(6, [&] { Lib_replace_every_string(L"a", longFind, L"b"); }); }},
    };
    for (std::int32_t selector : {1, 2, 3}) {
        settings.SetHKey(selector);
        if (selector == 3) break;  // HKEY_CLASSES_ROOT below, with its own paths
        for (const Case& c : cases) EXPECT_LE(HandlesGainedOver(c.call), kSlack) << c.what << ", root " << selector;
        // The table has just run for the current user. Before the next round uses the local
        // machine root, that root needs the same "Sec", "Sub" and "Locked" keys, again with the
        // lock applied last.
        if (selector == 1) {
            // Only the current user's tree has the locked key; the other roots start here.
            settings.SetHKey(2);
            ASSERT_EQ(settings.SaveSetting(L"Sec\\Sub", L"text", L"value"), VARIANT_TRUE);
            ASSERT_EQ(settings.SaveSetting(L"Sec", L"text", L"value"), VARIANT_TRUE);
            CreateKey(HKEY_LOCAL_MACHINE, sec + L"\\Locked");
            MakeReadOnly(HKEY_LOCAL_MACHINE, sec + L"\\Locked");
        }
    }
    // Under HKEY_CLASSES_ROOT, where the empty-key delete opens the root itself.
    settings.SetHKey(3);
    // With this root the section is the entire key path, so the company has to be spelled out in
    // it. That keeps the writes below the key which the fixture removes.
    const std::wstring root = kCompany;
    EXPECT_LE(HandlesGainedOver([&] { EXPECT_EQ(settings.SaveSetting(root, L"v", L"x"), VARIANT_TRUE); }), kSlack);
    EXPECT_LE(HandlesGainedOver([&] { EXPECT_EQ(settings.GetSetting(root, L"v"), L"x"); }), kSlack);
    // Index 0 is "v" because the first call in this block stored it as the only value of the key.
    EXPECT_LE(HandlesGainedOver([&] { EXPECT_EQ(settings.EnumerateValues(root, 0, L"end", L"error"), L"v"); }), kSlack);
    // Each run creates the sub-key and deletes it again, so the creating and the deleting path are
    // measured together.
    EXPECT_LE(HandlesGainedOver([&] {
                  settings.SaveSetting(root + L"\\Gone", L"v", L"x");
                  EXPECT_EQ(settings.DeleteSetting(root + L"\\Gone"), VARIANT_TRUE);
              }),
              kSlack);
}

}  // namespace brisel3::test
