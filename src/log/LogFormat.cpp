#include "log/LogFormat.h"

namespace brisel3::log {

std::string RetainedTail(std::string_view tail)
{
    // Reading the tail line by line up to each CR LF and writing every line back with CR LF
    // reproduces every byte; only a last line without a line end gains one.
    std::string retained(tail);
    if (!tail.empty() && !tail.ends_with(kLineEnd)) retained += kLineEnd;
    return retained;
}

std::string LogLine(std::string_view ansiText)
{
    std::string line;
    line.reserve(ansiText.size() + kLineEnd.size());
    line += ansiText;
    line += kLineEnd;
    return line;
}

std::wstring TrimTemporaryPath(std::wstring_view logPath) { return std::wstring(logPath).append(kTemporarySuffix); }
std::wstring TrimJournalPath(std::wstring_view logPath) { return std::wstring(logPath).append(kJournalSuffix); }

std::wstring LogLockName(std::wstring_view foldedFullPath)
{
    // FNV-1a over the UTF-16 code units, low byte first.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const wchar_t c : foldedFullPath) {
        const auto unit = static_cast<std::uint32_t>(c);
        for (const std::uint32_t byte : {unit & 0xFFu, (unit >> 8) & 0xFFu}) {
            hash ^= byte;
            hash *= 0x100000001b3ull;
        }
    }
    static constexpr wchar_t kDigits[] = L"0123456789abcdef";
    std::wstring name(kLockNamePrefix);
    for (int shift = 60; shift >= 0; shift -= 4) name += kDigits[(hash >> shift) & 0xFu];
    return name;
}

}  // namespace brisel3::log
