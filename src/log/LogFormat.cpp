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

namespace {

constexpr wchar_t kHexDigits[] = L"0123456789abcdef";

std::wstring WithTrimId(std::wstring_view logPath, std::uint64_t trimId, std::wstring_view suffix)
{
    std::wstring path(logPath);
    path += L'.';
    for (int shift = 60; shift >= 0; shift -= 4) path += kHexDigits[(trimId >> shift) & 0xFu];
    return path.append(suffix);
}

wchar_t FoldAscii(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + (L'a' - L'A')) : c; }

bool EqualFolded(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

bool IsHexDigits(std::wstring_view text, std::size_t count)
{
    if (text.size() != count) return false;
    for (const wchar_t c : text)
        if (std::wstring_view(kHexDigits).find(FoldAscii(c)) == std::wstring_view::npos) return false;
    return true;
}

}  // namespace

std::wstring LockFilePath(std::wstring_view logPath) { return std::wstring(logPath).append(kLockFileSuffix); }

std::wstring FolderOf(std::wstring_view path)
{
    const std::size_t separator = path.find_last_of(L"\\/");
    return std::wstring(separator == std::wstring_view::npos ? std::wstring_view() : path.substr(0, separator + 1));
}

std::wstring TrimTemporaryPath(std::wstring_view logPath, std::uint64_t trimId)
{
    return WithTrimId(logPath, trimId, kTemporarySuffix);
}

std::wstring TrimJournalPath(std::wstring_view logPath, std::uint64_t trimId)
{
    return WithTrimId(logPath, trimId, kJournalSuffix);
}

std::wstring LegacyLockName(std::wstring_view foldedFullLogPath)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const wchar_t c : foldedFullLogPath) {
        const auto unit = static_cast<std::uint32_t>(c);
        for (const std::uint32_t byte : {unit & 0xFFu, (unit >> 8) & 0xFFu}) {
            hash ^= byte;
            hash *= 0x100000001b3ull;
        }
    }
    std::wstring name(kLegacyLockNamePrefix);
    for (int shift = 60; shift >= 0; shift -= 4) name += kHexDigits[(hash >> shift) & 0xFu];
    return name;
}

bool IsStrayLockName(std::wstring_view logFileName, std::wstring_view name)
{
    const std::size_t prefix = logFileName.size() + kLockFileSuffix.size() + kStraySuffix.size();
    if (name.size() <= prefix || !EqualFolded(name.substr(0, logFileName.size()), logFileName) ||
        !EqualFolded(name.substr(logFileName.size(), kLockFileSuffix.size()), kLockFileSuffix) ||
        !EqualFolded(name.substr(logFileName.size() + kLockFileSuffix.size(), kStraySuffix.size()), kStraySuffix))
        return false;
    for (const wchar_t c : name.substr(prefix))
        if (c < L'0' || c > L'9') return false;
    return true;
}

bool IsUsableLockFile(const LockFileFacts& facts) noexcept
{
    constexpr std::uint32_t kDirectory = 0x10;     // FILE_ATTRIBUTE_DIRECTORY
    constexpr std::uint32_t kDevice = 0x40;        // FILE_ATTRIBUTE_DEVICE
    constexpr std::uint32_t kReparsePoint = 0x400; // FILE_ATTRIBUTE_REPARSE_POINT
    constexpr std::uint32_t kDiskFile = 1;         // FILE_TYPE_DISK
    return facts.fileType == kDiskFile && facts.links == 1 && (facts.attributes & (kDirectory | kDevice | kReparsePoint)) == 0;
}

bool IsLeftSideFileName(std::wstring_view logFileName, std::wstring_view name)
{
    if (name.size() <= logFileName.size() + 1 || !EqualFolded(name.substr(0, logFileName.size()), logFileName) ||
        name[logFileName.size()] != L'.')
        return false;
    std::wstring_view rest = name.substr(logFileName.size());  // ".tmp", ".<id>.journal", ...
    for (const std::wstring_view suffix : {kTemporarySuffix, kJournalSuffix}) {
        if (rest.size() < suffix.size() || !EqualFolded(rest.substr(rest.size() - suffix.size()), suffix)) continue;
        const std::wstring_view middle = rest.substr(0, rest.size() - suffix.size());
        return middle.empty() || (middle[0] == L'.' && IsHexDigits(middle.substr(1), 16));
    }
    return false;
}

}  // namespace brisel3::log
