#pragma once
// The byte rules of the log file: when it is trimmed, which bytes are kept, and the fixed texts.
// Plain bytes in the ANSI code page; nothing here touches the file system.
#include <cstdint>
#include <string>
#include <string_view>

namespace brisel3::log {

inline constexpr std::wstring_view kLogFileName = L"ekro.log";
// 27 hyphen-minus characters, written as two lines before a thread's first entry.
inline constexpr std::wstring_view kSeparatorLine = L"---------------------------";
inline constexpr std::string_view kLineEnd = "\r\n";

// A file longer than this is trimmed before the next write; one of exactly this size is not.
inline constexpr std::int64_t kTrimThreshold = 64000;
// A trim keeps the file's last 32001 bytes: reading starts at 1-based position n - 32000.
inline constexpr std::int64_t kTailLength = 32001;

constexpr bool NeedsTrim(std::int64_t fileLength) noexcept { return fileLength > kTrimThreshold; }

// 0-based offset of the first retained byte of a file of the given length.
constexpr std::int64_t TailOffset(std::int64_t fileLength) noexcept { return fileLength - kTailLength; }

// The content a trim writes back for the tail read from the file: its lines, each followed by
// CR LF. Only CR LF ends a line, so the tail comes back byte for byte, plus a CR LF when its
// last line has none.
std::string RetainedTail(std::string_view tail);

// The bytes of one write: the text, then CR LF.
std::string LogLine(std::string_view ansiText);

}  // namespace brisel3::log
