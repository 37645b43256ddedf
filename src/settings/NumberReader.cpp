#include "settings/NumberReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace brisel3::settings {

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

// A hexadecimal or octal integer of any length, rounded once to the nearest double (ties to
// even). The digits are gathered exactly: while they fit, all of them; beyond that the leading
// 61 bits or more, which hold the 53 kept and the rounding bit, and whether any bit below them
// is set. A value past the largest double gives the largest double.
double ReadInteger(std::wstring_view digits, int base)
{
    const int bitsPerDigit = base == 16 ? 4 : 3;
    std::uint64_t leading = 0;  // the leading bits, exact
    std::int64_t dropped = 0;   // bits below them
    bool belowSet = false;      // whether any of those is 1
    for (wchar_t c : digits) {
        const int d = DigitValue(c);
        if (d >= base) break;
        if (leading >> (64 - bitsPerDigit) == 0) {
            leading = leading << bitsPerDigit | static_cast<std::uint64_t>(d);
        } else {
            dropped += bitsPerDigit;
            belowSet = belowSet || d != 0;
        }
    }
    if (leading == 0) return 0;

    // Keep the top 53 bits; round on the bits below them.
    int width = 0;
    while (width < 64 && leading >> width != 0) ++width;
    if (width <= 53) return static_cast<double>(leading);  // nothing was dropped: exact
    const int shift = width - 53;
    std::uint64_t kept = leading >> shift;
    const std::uint64_t rest = leading & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    if (rest > half || (rest == half && (belowSet || (kept & 1) != 0))) ++kept;
    const std::int64_t exponent = std::min<std::int64_t>(dropped + shift, 2000);
    const double value = std::ldexp(static_cast<double>(kept), static_cast<int>(exponent));
    return std::isinf(value) ? std::numeric_limits<double>::max() : value;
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

}  // namespace brisel3::settings
