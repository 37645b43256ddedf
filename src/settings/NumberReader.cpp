#include "settings/NumberReader.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace brisel3 {

namespace {

bool Ignored(wchar_t c) noexcept { return c == L' ' || c == L'\t' || c == L'\n'; }

bool IsDigit(wchar_t c) noexcept { return c >= L'0' && c <= L'9'; }

int DigitValue(wchar_t c) noexcept
{
    if (IsDigit(c)) return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return 99;
}

// The text without the characters the reader skips.
std::wstring Compact(std::wstring_view text)
{
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text)
        if (!Ignored(c)) out += c;
    return out;
}

double ReadInteger(std::wstring_view digits, int base)
{
    double value = 0;
    for (wchar_t c : digits) {
        const int d = DigitValue(c);
        if (d >= base) break;
        value = value * base + d;
    }
    return std::fmin(value, std::numeric_limits<double>::max());
}

double ReadDecimal(std::wstring_view s)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == L'+' || s[i] == L'-')) negative = s[i++] == L'-';

    // Mantissa, kept as ASCII for std::from_chars, which knows no locale.
    std::string number;
    bool point = false;
    bool anyDigit = false;
    // Power of ten of the first significant digit, to tell overflow from underflow.
    std::int64_t magnitude = 0;
    bool significant = false;
    for (; i < s.size(); ++i) {
        if (IsDigit(s[i])) {
            anyDigit = true;
            number += static_cast<char>(s[i]);
            if (!significant && s[i] != L'0') significant = true;
            if (!point && significant) ++magnitude;
            if (point && !significant) --magnitude;
        } else if (s[i] == L'.' && !point) {
            point = true;
            number += '.';
        } else {
            break;
        }
    }
    if (!anyDigit) return 0;

    // The exponent counts only with at least one digit; it saturates far beyond any double.
    if (i + 1 < s.size() && (s[i] == L'E' || s[i] == L'e')) {
        std::size_t j = i + 1;
        bool negativeExponent = false;
        if (s[j] == L'+' || s[j] == L'-') negativeExponent = s[j++] == L'-';
        if (j < s.size() && IsDigit(s[j])) {
            std::int64_t exponent = 0;
            for (; j < s.size() && IsDigit(s[j]); ++j)
                if (exponent < 100'000'000) exponent = exponent * 10 + (s[j] - L'0');
            if (negativeExponent) exponent = -exponent;
            magnitude += exponent;
            number += 'e';
            number += std::to_string(exponent);
        }
    }

    if (!significant) return negative ? -0.0 : 0.0;
    double value = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    (void)end;
    if (ec == std::errc::result_out_of_range || std::isinf(value))
        value = magnitude > 0 ? std::numeric_limits<double>::max() : 0.0;
    return negative ? -value : value;
}

}  // namespace

double ReadLeadingNumber(std::wstring_view text)
{
    const std::wstring s = Compact(text);
    if (s.size() >= 2 && s[0] == L'&') {
        if (s[1] == L'H' || s[1] == L'h') return ReadInteger(std::wstring_view(s).substr(2), 16);
        if (s[1] == L'O' || s[1] == L'o') return ReadInteger(std::wstring_view(s).substr(2), 8);
    }
    return ReadDecimal(s);
}

}  // namespace brisel3
