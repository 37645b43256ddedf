/*
 * Converts text in both directions with two calls each: the first measures the result, the second
 * fills a string of that size. Empty input returns early, and an oversized length or a failed
 * measurement throws.
 */
#include "shared/AnsiText.h"

#include <windows.h>

#include <climits>
#include <stdexcept>

namespace brisel3 {

namespace {
int CheckedLength(std::size_t n)
{
    // The API takes its lengths as int, so a larger size must not be narrowed.
    if (n > static_cast<std::size_t>(INT_MAX)) throw std::length_error("text too long to convert");
    return static_cast<int>(n);
}
}  // namespace

std::string ToAnsi(std::wstring_view text)
{
    if (text.empty()) return {};
    const int inLength = CheckedLength(text.size());
    // With an explicit input length the count includes no terminating NUL, so it fits the string
    // exactly.
    const int outLength = ::WideCharToMultiByte(CP_ACP, 0, text.data(), inLength, nullptr, 0, nullptr, nullptr);
    if (outLength <= 0) throw std::runtime_error("conversion to the ANSI code page failed");
    std::string out(static_cast<std::size_t>(outLength), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, text.data(), inLength, out.data(), outLength, nullptr, nullptr);
    return out;
}

std::wstring FromAnsi(std::string_view bytes)
{
    if (bytes.empty()) return {};
    const int inLength = CheckedLength(bytes.size());
    const int outLength = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), inLength, nullptr, 0);
    if (outLength <= 0) throw std::runtime_error("conversion from the ANSI code page failed");
    std::wstring out(static_cast<std::size_t>(outLength), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), inLength, out.data(), outLength);
    return out;
}

}  // namespace brisel3
