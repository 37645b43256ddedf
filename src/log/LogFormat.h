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

// CR LF ends every line: of the file's bytes (kLineEnd) and of the texts composed for it, the
// report text included (kTextLineEnd).
template <typename Char>
inline constexpr Char kCrLf[] = {static_cast<Char>('\r'), static_cast<Char>('\n')};
inline constexpr std::string_view kLineEnd{kCrLf<char>, 2};
inline constexpr std::wstring_view kTextLineEnd{kCrLf<wchar_t>, 2};

// The header of each entry, before the report text: an empty line, "Date: MM-DD-YYYY hh:mm:ss"
// in local time, "Project: name".
inline constexpr std::wstring_view kDateLabel = L"Date: ";
inline constexpr wchar_t kDateSeparator = L'-';
inline constexpr wchar_t kDateTimeSeparator = L' ';
inline constexpr wchar_t kTimeSeparator = L':';
inline constexpr std::wstring_view kProjectLabel = L"Project: ";

// A file longer than this is trimmed before the next write; one of exactly this size is not.
inline constexpr std::int64_t kTrimThreshold = 64000;
// A trim keeps the file's last 32001 bytes: reading starts at 1-based position n - 32000.
inline constexpr std::int64_t kTailLength = 32001;

// Beside the log, all named after it. The lock file stays: writers take a byte-range lock on
// it, and its first bytes hold the state they share. A trim writes a temporary file under a new
// name each time; an in-place trim also writes a journal under a name of its own. Left side
// files are recognised by these forms only, so nothing else in the folder is ever touched.
inline constexpr std::wstring_view kLockFileSuffix = L".lock";
inline constexpr std::wstring_view kTemporarySuffix = L".tmp";
inline constexpr std::wstring_view kJournalSuffix = L".journal";
// The byte the writers lock: far beyond the state block, so that the lock never covers data.
inline constexpr std::uint64_t kLockByteOffset = 0x40000000;
// A thing at the lock file's name that is no plain file of its own (a link, a device, a folder
// with content) is renamed to "<log>.lock.stray-<tick>"; an empty folder of that form goes.
inline constexpr std::wstring_view kStraySuffix = L".stray-";

// The lock file's state block: its first 64 bytes, little-endian 32-bit words at these offsets.
// Every layout keeps the magic, status, waiter tick and version words where they are; the
// other words belong to the layout named by the version.
inline constexpr std::uint32_t kStateBlockBytes = 64;
inline constexpr std::uint32_t kStateMagicOffset = 0;
inline constexpr std::uint32_t kStateMagic = 0x534C3342;  // the bytes "B3LS"
inline constexpr std::uint32_t kStateStatusOffset = 4;
inline constexpr std::uint32_t kStatusIdle = 1;  // the last writer left the log whole
inline constexpr std::uint32_t kStatusBusy = 2;  // a write is under way, or its writer stopped midway
// Layout 1: the in-place trim that a writer left unfinished (id low and high word, phase).
inline constexpr std::uint32_t kStateTrimIdLowOffset = 8;
inline constexpr std::uint32_t kStateTrimIdHighOffset = 12;
inline constexpr std::uint32_t kStateTrimPhaseOffset = 16;
// The tick count of the last writer that waited; written without the lock.
inline constexpr std::uint32_t kStateWaiterTickOffset = 20;
// The layout version and its bitwise complement. Both zero: a block of the release before the
// version was written, which is layout 1.
inline constexpr std::uint32_t kStateLayoutOffset = 24;
inline constexpr std::uint32_t kStateLayoutCheckOffset = 28;
inline constexpr std::uint32_t kStateLayout = 1;

// The lock of the release before the lock file: a named mutex, "<prefix><hash>", and a page-file
// mapping named after it with the state suffix, holding one 32-bit word that reads 1 when the
// last writer finished (any other value: it did not). This release takes that mutex too and
// keeps the word true; while it writes, the word holds kLegacyWordWriting.
inline constexpr std::wstring_view kLegacyLockNamePrefix = L"Brisel3.LogLock.";
inline constexpr std::wstring_view kLegacyLockStateSuffix = L".State";
inline constexpr std::uint32_t kLegacyWordConfirmed = 1;
inline constexpr std::uint32_t kLegacyWordWriting = 2;  // a writer of this release is writing

// While another program holds the log open so that it cannot be replaced, a trim is put off
// and the entry appended, so that a viewer never sees the file rewritten under it. Past this
// size the log is rewritten in place after all, so that it cannot grow without bound.
inline constexpr std::int64_t kRewriteInPlaceThreshold = 256000;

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

constexpr bool MayRewriteInPlace(std::int64_t fileLength) noexcept { return fileLength > kRewriteInPlaceThreshold; }

// "<log>.lock", "<log>.<16 hex digits of trimId>.tmp" and "<log>.<16 hex digits>.journal".
std::wstring LockFilePath(std::wstring_view logPath);
// The folder part of a path, its last separator included; empty for a bare name.
std::wstring FolderOf(std::wstring_view path);
std::wstring TrimTemporaryPath(std::wstring_view logPath, std::uint64_t trimId);
std::wstring TrimJournalPath(std::wstring_view logPath, std::uint64_t trimId);

// The named mutex of the release before the lock file, for the case-folded full path of a log:
// kLegacyLockNamePrefix and the 64-bit FNV-1a hash of the path's UTF-16 code units (low byte
// first) in 16 lowercase hex digits. Without a backslash, so it lies in the session's namespace.
std::wstring LegacyLockName(std::wstring_view foldedFullLogPath);

// True for the name (without folder) of a folder set aside from the lock file's name:
// "<log>.lock.stray-" and decimal digits, letter case not counting.
bool IsStrayLockName(std::wstring_view logFileName, std::wstring_view name);

// The facts a writer reads from a handle on what stands at the lock file's name, opened
// without following a link, and whether they make it a lock file the writer may use: a plain
// file on a disk, with one link (no other name) and no reparse point (no symbolic link or
// junction).
struct LockFileFacts {
    std::uint32_t attributes = 0;  // FILE_ATTRIBUTE_*
    std::uint32_t links = 1;       // the number of names of the file
    std::uint32_t fileType = 1;    // GetFileType: 1 a disk file, 2 a character device, 3 a pipe
};
bool IsUsableLockFile(const LockFileFacts& facts) noexcept;

// True for the name (without folder) of a side file that a trim of the log named logFileName
// leaves behind when its writer dies: its temporary files and journals, and the fixed names
// "<log>.tmp" and "<log>.journal" that earlier versions used. Letter case does not count, as
// in file names. The lock file is not one.
bool IsLeftSideFileName(std::wstring_view logFileName, std::wstring_view name);

}  // namespace brisel3::log
