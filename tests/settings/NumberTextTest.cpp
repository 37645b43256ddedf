/*
 * Checks that NumberText writes doubles with at most 15 significant digits and that
 * ReadLeadingNumber turns the text back into the expected value. Fixed tables pin exact results,
 * and random doubles must give the same text again after a read-back. The tables then run once
 * more while CommaLocale holds the process in a decimal-comma locale.
 */
#include "settings/NumberText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "NumberTextCases.h"
#include "settings/NumberReader.h"

namespace brisel3::test {

using brisel3::settings::NumberText;
using brisel3::settings::ReadLeadingNumber;
using limits = std::numeric_limits<double>;

namespace {

// Digits from the first to the last non-zero one of the mantissa.
std::size_t SignificantDigits(const std::wstring& text)
{
    std::wstring digits;
    for (wchar_t c : text.substr(0, text.find(L'E')))
        if (c >= L'0' && c <= L'9') digits += c;
    const auto first = digits.find_first_not_of(L'0');
    // Only zeros, as in "0", count as no digits; "0.00120" gives "000120", first 3, last 4, so 2.
    if (first == std::wstring::npos) return 0;
    return digits.find_last_not_of(L'0') - first + 1;
}

void ExpectWellFormed(const std::wstring& text)
{
    EXPECT_EQ(text.find_first_not_of(L"-0123456789.E+"), std::wstring::npos) << text;
    EXPECT_LE(SignificantDigits(text), 15u) << text;
    // Without a point a final zero is part of the number, as in "100".
    if (text.find(L'.') != std::wstring::npos) {
        const std::wstring mantissa = text.substr(0, text.find(L'E'));
        EXPECT_NE(mantissa.back(), L'0') << text;
        EXPECT_NE(mantissa.back(), L'.') << text;
    }
}

// Switches the C library to a locale whose decimal separator is ",", if one is installed.
class CommaLocale {
public:
    CommaLocale()
    {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "German_Germany.1252", "de-DE", "German"}) {
            if (std::setlocale(LC_ALL, name)) {
                // An accepted name does not prove a comma, so the output of printf decides.
                char text[16];
                std::snprintf(text, sizeof text, "%.1f", 1.5);
                if (std::strcmp(text, "1,5") == 0) {
                    mActive = true;
                    return;
                }
            }
        }
        // A rejected candidate may still be set at this point.
        std::setlocale(LC_ALL, "C");
    }
    ~CommaLocale() { std::setlocale(LC_ALL, "C"); }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;
    bool Active() const { return mActive; }

private:
    bool mActive = false;
};

}  // namespace

TEST(NumberText, Forms)
{
    for (const auto& c : kNumberTextCases) EXPECT_EQ(NumberText(c.value), c.text) << c.value;
}

TEST(NumberText, ReadsBackAsTheSame15DigitValue)
{
    for (const auto& c : kRoundTripCases) {
        const double back = ReadLeadingNumber(NumberText(c.value));
        EXPECT_EQ(back, c.readBack) << NumberText(c.value);
        // -0.0 equals 0.0, so only the sign bit shows that -0.0 reads back as 0.0.
        EXPECT_EQ(std::signbit(back), std::signbit(c.readBack)) << NumberText(c.value);
    }
}

TEST(NumberText, RandomDoublesKeepTheirTextThroughAReadBack)
{
    std::mt19937_64 random(20261222);
    std::uniform_real_distribution<double> plain(-1e6, 1e6);
    for (int i = 0; i < 200000; ++i) {
        double value;
        if (i % 2 == 0) {
            // Raw bits reach every exponent, denormals included; the other branch makes
            // three-decimal values scaled by 1E-20 to 1E+19.
            const std::uint64_t bits = random();
            std::memcpy(&value, &bits, sizeof value);
            if (!std::isfinite(value)) continue;
        } else {
            value = std::round(plain(random) * 1000) / 1000 * std::pow(10.0, static_cast<int>(random() % 40) - 20);
        }
        const std::wstring text = NumberText(value);
        const double back = ReadLeadingNumber(text);
        ASSERT_EQ(NumberText(back), text) << value;
        // Rounding to 15 digits moves a value by at most 5 parts in 1E+15. Denormals are too
        // coarse for that bound, and results at the maximum may have been clamped.
        if (std::fabs(value) >= limits::min() && std::fabs(back) < limits::max()) {
            ASSERT_LE(std::fabs(back - value), std::fabs(value) * 5e-15) << text;
        }
        if (i % 1000 == 0) ExpectWellFormed(text);
    }
}

TEST(NumberText, IgnoresTheCLocale)
{
    const CommaLocale locale;
    if (!locale.Active()) GTEST_SKIP() << "no locale with a decimal comma installed";
    for (const auto& c : kNumberTextCases) EXPECT_EQ(NumberText(c.value), c.text) << c.value;
    for (const auto& c : kRoundTripCases) EXPECT_EQ(ReadLeadingNumber(NumberText(c.value)), c.readBack);
    // The comma ends the number even where the locale uses it as separator.
    EXPECT_EQ(ReadLeadingNumber(L"2,5"), 2.0);
}

}  // namespace brisel3::test
