// CRegSettings' typed members against the real registry, run with a German user locale, whose
// decimal separator is ",".
#include "settings/CRegSettings.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>

#include "NumberTextCases.h"
#include "SettingsFixture.h"
#include "settings/NumberText.h"

namespace brisel3::test {

using namespace brisel3::settings;
using limits = std::numeric_limits<double>;

namespace {

// Differs from the company of the handle tests, so that the two sets of tests do not delete each
// other's keys.
const std::wstring kCompany = L"BriselTest-typed-" + Bitness();

class TypedSettings : public ScratchSettingsTest {
protected:
    TypedSettings() : ScratchSettingsTest(kCompany) {}
    // Where the section "Typed" lands with the default application name "6.0". The tests use this
    // path to read or write the registry without going through settings.
    const std::wstring sec = L"Software\\" + kCompany + L"\\6.0\\Typed";
};

}  // namespace

TEST(TypedSettingsLocale, TheProcessUsesADecimalComma)
{
    // The locale's own separator: Wine keeps the user's overrides in the prefix's registry,
    // which programs of other locales running at the same time rewrite.
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    ::GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH);
    // The tests below show that numbers are stored with a point despite the locale; under a locale
    // that uses a point anyway they would prove little.
    EXPECT_STREQ(name, L"de-DE");
    wchar_t separator[8] = {};
    ::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL | LOCALE_NOUSEROVERRIDE, separator, 8);
    EXPECT_STREQ(separator, L",");
    // The C library in the user's locale too, for the rest of this program.
    ASSERT_NE(std::setlocale(LC_ALL, ""), nullptr);
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 1.5);
    EXPECT_STREQ(text, "1,5");
}

TEST_F(TypedSettings, SaveSettingDStoresNumberTextWithAPoint)
{
    // A program starts in the "C" locale, and this test may be run without the one above, so it
    // selects the user's locale itself.
    std::setlocale(LC_ALL, "");
    for (const NumberTextCase& c : kNumberTextCases) {
        EXPECT_EQ(settings.SaveSettingD(L"Typed", L"d", c.value), VARIANT_TRUE);
        // The comparison covers the type as well as the bytes, and a missing value compares
        // unequal.
        EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, sec, L"d"), Text(c.text)) << c.value;
    }
}

TEST_F(TypedSettings, GetSettingDReadsBackTheSame15DigitValue)
{
    std::setlocale(LC_ALL, "");
    for (const RoundTripCase& c : kRoundTripCases) {
        ASSERT_EQ(settings.SaveSettingD(L"Typed", L"d", c.value), VARIANT_TRUE);
        // The expected number is readBack, not value, because the stored text keeps 15 digits: 0.1
        // + 0.2 is slightly above 0.3 as a double but comes back as 0.3.
        EXPECT_EQ(settings.GetSettingD(L"Typed", L"d"), c.readBack) << NumberText(c.value);
    }
}

TEST_F(TypedSettings, GetSettingDReadsCommasAndLeadingNumbers)
{
    std::setlocale(LC_ALL, "");
    struct Case {
        std::string_view stored;
        double value;
    };
    // A comma counts as the decimal separator, so "1,234.5" stops at the point and gives 1.234.
    // Blanks inside a number are skipped, trailing text is ignored, and a number too large for a
    // double gives the largest double. Near 2^57 doubles lie 32 apart, so adding 17 or 23, both
    // above half a step, rounds up to 2^57 + 32.
    const Case cases[] = {
        {"2,5", 2.5},
        {"1,234.5", 1.234},
        {"-0,75E2", -75},
        {" 1 000,5 ", 1000.5},
        {"abc", 0},
        {"&H10", 16},
        {"&O10", 8},
        // 2^57 + 17 and 2^57 + 23, rounded once (digit by digit in doubles they end at 2^57).
        {"&H200000000000011", 0x1.0000000000001p+57},
        {"&o10000000000000000027", 0x1.0000000000001p+57},
        {"12 apples", 12},
        {"1e400", limits::max()},
    };
    for (const Case& c : cases) {
        std::string data(c.stored);
        // The size is one more than the text so that the terminating NUL is stored too.
        WriteRaw(HKEY_CURRENT_USER, sec, "d", REG_SZ, std::string_view(data.c_str(), data.size() + 1));
        // No row expects 99, so a value that was wrongly treated as missing would show up.
        EXPECT_EQ(settings.GetSettingD(L"Typed", L"d", 99), c.value) << data;
    }
    // A missing value gives the default as read back from its number text.
    EXPECT_EQ(settings.GetSettingD(L"Typed", L"missing", 0.1 + 0.2), 0.3);
    // Here the key itself is missing, not just the value, and the default is used in the same way.
    EXPECT_EQ(settings.GetSettingD(L"Missing", L"d", -7.25), -7.25);
    EXPECT_EQ(settings.GetSettingD(L"Missing", L"d"), 0);
    // A value of size 0 is missing too.
    WriteRaw(HKEY_CURRENT_USER, sec, "zero", REG_SZ, {});
    EXPECT_EQ(settings.GetSettingD(L"Typed", L"zero", 4.5), 4.5);
}

TEST_F(TypedSettings, BooleansAreTrueOrFalseText)
{
    EXPECT_EQ(settings.SaveSettingB(L"Typed", L"b", VARIANT_TRUE), VARIANT_TRUE);
    EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, sec, L"b"), Text(L"True"));
    EXPECT_EQ(settings.GetSettingB(L"Typed", L"b"), VARIANT_TRUE);
    // The result VARIANT_TRUE reports that saving worked; it is not the value that was saved.
    EXPECT_EQ(settings.SaveSettingB(L"Typed", L"b", VARIANT_FALSE), VARIANT_TRUE);
    EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, sec, L"b"), Text(L"False"));
    // The default is the opposite of the stored value, so VARIANT_FALSE can only have come from
    // the registry.
    EXPECT_EQ(settings.GetSettingB(L"Typed", L"b", VARIANT_TRUE), VARIANT_FALSE);
    // Any non-zero value is True.
    EXPECT_EQ(settings.SaveSettingB(L"Typed", L"b", 1), VARIANT_TRUE);
    EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, sec, L"b"), Text(L"True"));

    struct Case {
        std::string_view stored;
        VARIANT_BOOL value;
    };
    // Only the exact text "True" reads as true. Different case, a trailing blank or a number gives
    // false, even though the call below passes a true default.
    const Case cases[] = {
        {"True", VARIANT_TRUE}, {"true", VARIANT_FALSE}, {"TRUE", VARIANT_FALSE}, {"1", VARIANT_FALSE},
        {"-1", VARIANT_FALSE},  {"True ", VARIANT_FALSE}, {"Yes", VARIANT_FALSE},
    };
    for (const Case& c : cases) {
        std::string data(c.stored);
        WriteRaw(HKEY_CURRENT_USER, sec, "b", REG_SZ, std::string_view(data.c_str(), data.size() + 1));
        EXPECT_EQ(settings.GetSettingB(L"Typed", L"b", VARIANT_TRUE), c.value) << data;
    }
    EXPECT_EQ(settings.GetSettingB(L"Typed", L"missing"), VARIANT_FALSE);
    EXPECT_EQ(settings.GetSettingB(L"Typed", L"missing", VARIANT_TRUE), VARIANT_TRUE);
    // The default 1 comes back as VARIANT_TRUE, which is -1, so defaults are normalised as well.
    EXPECT_EQ(settings.GetSettingB(L"Missing", L"b", 1), VARIANT_TRUE);
}

TEST_F(TypedSettings, SaveDwordStoresFourBytesLeastSignificantFirst)
{
    EXPECT_EQ(settings.SaveDword(L"Typed", L"n", -1), VARIANT_TRUE);
    EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, sec, L"n"), Bytes(REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(settings.SaveDword(L"Typed", L"n", 0x12345678), VARIANT_TRUE);
    EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, sec, L"n"), Bytes(REG_DWORD, {0x78, 0x56, 0x34, 0x12}));
    // The name "*" stands for the key's unnamed value, which ReadStored finds with a null name.
    // The smallest 32-bit number is 0x80000000, so only the last byte is not zero.
    EXPECT_EQ(settings.SaveDword(L"Typed", L"*", std::numeric_limits<std::int32_t>::min()), VARIANT_TRUE);
    EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, sec, nullptr), Bytes(REG_DWORD, {0, 0, 0, 0x80}));
    // Read back as text, as GetSetting reads any type: the first three bytes.
    EXPECT_EQ(settings.SaveDword(L"Typed", L"n", 0x00636261), VARIANT_TRUE);
    // The number is stored as 61 62 63 00, so the fourth byte ends the text after "abc".
    EXPECT_EQ(settings.GetSetting(L"Typed", L"n"), L"abc");
}

TEST_F(TypedSettings, SaveBinaryStoresTheBytesFromTheLowerBound)
{
    // Indexes 5 to 7: the stored data has to begin at the lower bound, not at index 0.
    OwnedArray three(OwnedArray::Bytes(5, 3));
    EXPECT_EQ(settings.SaveBinary(L"Typed", L"bin", three.Address()), VARIANT_TRUE);
    EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, sec, L"bin"), Bytes(REG_BINARY, {1, 2, 3}));

    OwnedArray one(OwnedArray::Bytes(-32768, 1));
    EXPECT_EQ(settings.SaveBinary(L"Typed", L"*", one.Address()), VARIANT_TRUE);
    EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, sec, nullptr), Bytes(REG_BINARY, {1}));

    // The largest accepted size, with indexes 0 to 32766; one element more raises error 6 in the
    // next test.
    OwnedArray largest(OwnedArray::Bytes(0, 32767));
    EXPECT_EQ(settings.SaveBinary(L"Typed", L"big", largest.Address()), VARIANT_TRUE);
    const auto big = ReadStored(HKEY_CURRENT_USER, sec, L"big");
    ASSERT_TRUE(big);
    EXPECT_EQ(big->type, static_cast<DWORD>(REG_BINARY));
    ASSERT_EQ(big->bytes.size(), 32767u);
    EXPECT_EQ(big->bytes[0], 1);
    // Element i holds i + 1 cut to a byte, so the last one, 32767 or 0x7FFF, is stored as 0xFF.
    EXPECT_EQ(big->bytes[32766], static_cast<BYTE>(32767));

    // A signed-byte array has single-byte elements too.
    OwnedArray signedBytes(OwnedArray::Bytes(0, 2, VT_I1));
    EXPECT_EQ(settings.SaveBinary(L"Typed", L"i1", signedBytes.Address()), VARIANT_TRUE);
    // OwnedArray::Bytes does not fill arrays of this type, so both elements are still zero.
    EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, sec, L"i1"), Bytes(REG_BINARY, {0, 0}));
}

TEST_F(TypedSettings, SaveBinaryRaisesForArraysBeyondItsLimitsAfterCreatingTheKey)
{
    SAFEARRAYBOUND square[2] = {{2, 0}, {2, 0}};
    struct Case {
        const char* what;
        SAFEARRAY* array;
        long error;
    };
    // Both bounds and the element count must fit a signed 16-bit number. The bounds -1 and 32766
    // fit, but they enclose 32768 elements; nine elements from 32760 end at 32768, one too high.
    // An array without elements or with two dimensions gives 9, and elements wider than a byte
    // give 13.
    const Case cases[] = {
        {"bounds 0..32767", OwnedArray::Bytes(0, 32768), 6},
        {"bounds -1..32766", OwnedArray::Bytes(-1, 32768), 6},
        {"lower bound 40000", OwnedArray::Bytes(40000, 1), 6},
        {"upper bound 32768", OwnedArray::Bytes(32760, 9), 6},
        {"no elements", OwnedArray::Bytes(0, 0), 9},
        {"no bounds yet", nullptr, 9},
        {"two dimensions", ::SafeArrayCreate(VT_UI1, 2, square), 9},
        {"32-bit elements", OwnedArray::Bytes(0, 4, VT_I4), 13},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Takes over the array made in the table, so it is destroyed at the end of this round.
        OwnedArray array(c.array);
        // A new section for each case, so that finding its key afterwards proves that this very
        // call created it.
        const std::wstring section = L"Raise" + std::to_wstring(++n);
        const std::wstring path = L"Software\\" + kCompany + L"\\6.0\\" + section;
        ExpectRaised(c.error, [&] { settings.SaveBinary(section, L"bin", array.Address()); });
        EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, path));
        // The key exists but holds no value: the error is raised after the key is created and
        // before anything is written.
        EXPECT_EQ(ValueNames(HKEY_CURRENT_USER, path), std::vector<std::wstring>{});
    }
    // A null reference to the array is an array without bounds.
    ExpectRaised(9, [&] { settings.SaveBinary(L"Typed", L"bin", nullptr); });
}

TEST_F(TypedSettings, RegistryFailuresAreResultsNotErrors)
{
    // The key has to exist before it can be locked, as SetDacl opens it and throws if it is
    // missing.
    CreateKey(HKEY_CURRENT_USER, sec);
    MakeReadOnly(HKEY_CURRENT_USER, sec);
    // The key cannot be opened for writing, so the array is never looked at.
    OwnedArray empty(OwnedArray::Bytes(0, 0));
    // An empty array would raise error 9 if it were examined, so a plain VARIANT_FALSE shows that
    // the failed open comes first.
    EXPECT_EQ(settings.SaveBinary(L"Typed", L"bin", empty.Address()), VARIANT_FALSE);
    EXPECT_EQ(settings.SaveDword(L"Typed", L"n", 1), VARIANT_FALSE);
    EXPECT_EQ(settings.SaveSettingD(L"Typed", L"d", 1.5), VARIANT_FALSE);
    EXPECT_EQ(settings.SaveSettingB(L"Typed", L"b", VARIANT_TRUE), VARIANT_FALSE);
    // Listing the names still works on the locked key, because the DACL grants reading.
    EXPECT_EQ(ValueNames(HKEY_CURRENT_USER, sec), std::vector<std::wstring>{});
}

}  // namespace brisel3::test
