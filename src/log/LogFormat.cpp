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

std::wstring TrimTemporaryPath(std::wstring_view logPath, std::uint64_t trimId)
{
    return WithTrimId(logPath, trimId, kTemporarySuffix);
}

std::wstring TrimJournalPath(std::wstring_view logPath, std::uint64_t trimId)
{
    return WithTrimId(logPath, trimId, kJournalSuffix);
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
