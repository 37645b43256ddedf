#pragma once
// Reads the number at the start of a text, as GetSettingD reads a stored double.
#include <string_view>

namespace brisel3::settings {

// Blanks, tabs and line feeds are ignored wherever they stand. Then either
//   an optional sign, digits with at most one ".", and an optional exponent (E or e, an
//   optional sign, digits), read up to the first character that cannot continue the number, or
//   &H / &O (either case) followed by hexadecimal / octal digits, read as a non-negative integer.
// Text that begins with no number gives 0. Only "." separates the fraction, in every locale.
// A magnitude beyond the range of a double gives the largest double of its sign, one below
// the smallest denormal gives zero of its sign.
double ReadLeadingNumber(std::wstring_view text);

}  // namespace brisel3::settings
