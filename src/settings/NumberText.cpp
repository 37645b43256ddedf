/*
 * Turns a double into locale-free text in two stages: the value is rounded once to a digit string
 * and a power of ten, then that power decides between plain and exponent layout. NaN, zeros and
 * infinities are settled first, because splitting the digits relies on a finite value in
 * scientific form.
 */
#include "settings/NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace brisel3::settings {

namespace {

constexpr int kSignificantDigits = 15;
constexpr int kSmallestPlainExponent = -5;
constexpr int kLargestPlainExponent = 14;

// Decimal digits without leading or trailing zeros and the power of ten of the first one.
struct Decimal {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

// Rounds to 15 significant digits with std::to_chars, which knows no locale.
Decimal RoundTo15Digits(double value)
{
    char buffer[64];
    // The precision counts digits after the point, so 14 here yields 15 significant digits.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific,
                                         kSignificantDigits - 1);
    (void)ec;  // the buffer holds any double in this form
    const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));

    // "-d.ddddddddddddddde+XXX"
    Decimal d;
    std::size_t i = 0;
    if (text[i] == '-') {
        d.negative = true;
        ++i;
    }
    const std::size_t e = text.find('e', i);
    for (std::size_t k = i; k < e; ++k)
        if (text[k] != '.') d.digits += text[k];
    // std::from_chars rejects a leading plus sign, so it is stepped over, while a minus is left
    // for it to read.
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), d.exponent);
    while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
    return d;
}

std::wstring Widen(std::string_view ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// Appending, rather than adding literals to temporaries, also keeps gcc 12's -Wrestrict quiet.
void AppendPlainForm(std::string& out, const Decimal& d)
{
    const auto count = d.digits.size();
    if (d.exponent < 0) {
        // For 0.00025 the digits are 25 and the exponent is -4, so three zeros go between "0." and
        // 25.
        out.append("0.").append(static_cast<std::size_t>(-d.exponent - 1), '0').append(d.digits);
        return;
    }
    // Exponent 2 means three whole digits: digits 12 are padded to 120, while 12345 is split into
    // 123.45.
    const auto whole = static_cast<std::size_t>(d.exponent) + 1;
    if (count <= whole) {
        out.append(d.digits).append(whole - count, '0');
        return;
    }
    out.append(d.digits, 0, whole).append(1, '.').append(d.digits, whole);
}

void AppendExponentForm(std::string& out, const Decimal& d)
{
    out.append(d.digits, 0, 1);
    if (d.digits.size() > 1) out.append(1, '.').append(d.digits, 1);
    out.append(d.exponent < 0 ? "E-" : "E+");
    char exponent[8];
    const auto [end, ec] = std::to_chars(exponent, exponent + sizeof exponent, d.exponent < 0 ? -d.exponent : d.exponent);
    (void)ec;
    out.append(exponent, end);
}

}  // namespace

std::wstring NumberText(double value)
{
    if (std::isnan(value) || value == 0.0) return L"0";
    if (std::isinf(value)) value = std::copysign(std::numeric_limits<double>::max(), value);
    const Decimal d = RoundTo15Digits(value);
    std::string text;
    if (d.negative) text.append(1, '-');
    // The exponent is the one after rounding: 999999999999999.9 rounds up to 1E+15 and so takes
    // the exponent form.
    if (d.exponent >= kSmallestPlainExponent && d.exponent <= kLargestPlainExponent)
        AppendPlainForm(text, d);
    else
        AppendExponentForm(text, d);
    return Widen(text);
}

}  // namespace brisel3::settings
