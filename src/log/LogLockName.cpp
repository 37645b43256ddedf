/*
 * Hashes a path into a name of fixed length; the caller must fold the case first, since spellings
 * that differ in case are hashed as different paths.
 */
#include "log/LogLockName.h"

#include <cstdint>

namespace brisel3::log {

std::wstring LogLockName(std::wstring_view foldedFullPath)
{
    // FNV-1a over the UTF-16 code units, low byte first.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const wchar_t c : foldedFullPath) {
        const auto unit = static_cast<std::uint32_t>(c);
        // Two bytes cover a whole UTF-16 unit; higher bits would be ignored.
        for (const std::uint32_t byte : {unit & 0xFFu, (unit >> 8) & 0xFFu}) {
            hash ^= byte;
            hash *= 0x100000001b3ull;
        }
    }
    static constexpr wchar_t kDigits[] = L"0123456789abcdef";
    std::wstring name = L"Brisel3.LogLock.";
    for (int shift = 60; shift >= 0; shift -= 4) name += kDigits[(hash >> shift) & 0xFu];
    return name;
}

}  // namespace brisel3::log
