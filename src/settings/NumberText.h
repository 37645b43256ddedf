#pragma once
// The text form in which a double is stored: decimal, at most 15 significant digits, "." as
// the decimal separator whatever the locale, no group separator, no trailing fraction zeros,
// no "." for a whole number, "-" before a negative number. Magnitudes from 1E-5 up to below
// 1E+15 are written out in full ("0.00025", "123456789012345"); others in exponent form, the
// mantissa as above, then "E", a sign and the exponent without leading zeros ("1.5E+300",
// "4.94065645841247E-324").
#include <string>

namespace brisel3::settings {

// Negative zero is written "0". A value too large to keep 15 digits within the range of a
// double saturates when read back (NumberReader.h), so infinities are written as the largest
// double of their sign; NaN, which has no number text, is written "0".
std::wstring NumberText(double value);

}  // namespace brisel3::settings
