#pragma once
// The log file's format: every fixed text, size and wait of the log, and the byte rules that
// follow from them (when the file is trimmed, which bytes a trim keeps, the names of the files
// and the lock beside the log). Plain bytes in the ANSI code page; nothing here touches the
// file system.
#include <cstdint>
#include <string>
#include <string_view>

namespace brisel3::log {

// Where the log lives: "<local application data>\Ekro 6\ekro.log".
inline constexpr std::wstring_view kFolderSuffix = L"\\Ekro 6\\";
inline constexpr std::wstring_view kLogFileName = L"ekro.log";

// 27 hyphen-minus characters, written as two lines before a thread's first entry.
inline constexpr std::wstring_view kSeparatorLine = L"---------------------------";
inline constexpr std::string_view kLineEnd = "\r\n";

// A file longer than this is trimmed before the next write; one of exactly this size is not.
inline constexpr std::int64_t kTrimThreshold = 64000;
// A trim keeps the file's last 32001 bytes: reading starts at 1-based position n - 32000.
inline constexpr std::int64_t kTailLength = 32001;

// Beside the log: the temporary file a trim writes, and the same file renamed to the trim
// journal when a reader keeps the log from being replaced.
inline constexpr std::wstring_view kTemporarySuffix = L".tmp";
inline constexpr std::wstring_view kJournalSuffix = L".journal";

// The named lock of one log file: this prefix and a hash of the file's path; its shared state
// block is named after it with the state suffix.
inline constexpr std::wstring_view kLockNamePrefix = L"Brisel3.LogLock.";
inline constexpr std::wstring_view kLockStateSuffix = L".State";
// How long a writer waits for another one before it gives up with 70 "Permission denied".
inline constexpr unsigned long kLogLockWaitMilliseconds = 5000;
// How long a file step waits out another program that holds the file without sharing.
inline constexpr unsigned long kSharingWaitMilliseconds = 1000;

constexpr bool NeedsTrim(std::int64_t fileLength) noexcept { return fileLength > kTrimThreshold; }

// 0-based offset of the first retained byte of a file of the given length.
constexpr std::int64_t TailOffset(std::int64_t fileLength) noexcept { return fileLength - kTailLength; }

// The content a trim writes back for the tail read from the file: its lines, each followed by
// CR LF. Only CR LF ends a line, so the tail comes back byte for byte, plus a CR LF when its
// last line has none.
std::string RetainedTail(std::string_view tail);

// The bytes of one write: the text, then CR LF.
std::string LogLine(std::string_view ansiText);

// The log's path with kTemporarySuffix or kJournalSuffix appended.
std::wstring TrimTemporaryPath(std::wstring_view logPath);
std::wstring TrimJournalPath(std::wstring_view logPath);

// A kernel object name for the case-folded full path of a log file: kLockNamePrefix and a
// 64-bit hash in hexadecimal, with no backslash in it, so that it lands in the session's own
// namespace. The same path always gives the same name, in every process.
std::wstring LogLockName(std::wstring_view foldedFullPath);

}  // namespace brisel3::log
