#pragma once
// One write to a log file at a given path: size test, trim and append, under the file's lock.
#include <string>
#include <string_view>

namespace brisel3::log {

// Appends the text and CR LF to the file, creating it when missing. A file longer than the
// trim threshold is first cut to its last bytes: the retained content and the new line go to
// a temporary file beside it, which then replaces the log in one step. When the replace is
// refused because another program has the log open (a log viewer), the temporary file
// becomes the trim journal and the log is rewritten in place from it; a writer that finds a
// journal left by a writer that died completes it first. So a failure or a kill at any point
// leaves the old log or the new one. Throws AutomationError with a file error number.
void AppendToLogFile(const std::wstring& path, std::string_view ansiText);

// The temporary file a trim writes: the log's path with ".tmp" appended.
std::wstring TrimTemporaryPath(const std::wstring& path);
// The complete new content of an in-place trim: the log's path with ".journal" appended.
std::wstring TrimJournalPath(const std::wstring& path);

// How long a file step waits out another program that holds the file without sharing.
inline constexpr unsigned long kSharingWaitMilliseconds = 1000;

// Test seams: a hook called at the named step of a write; null removes it.
enum class WriteStep {
    BeforeReplace,  // the temporary file is complete; the log is not yet replaced
    JournalNamed,   // the journal holds the new content; the log is not yet rewritten
    MidRewrite,     // the in-place rewrite has written the first half of the new content
    MidAppend,      // an append has written the first half of its bytes
};
using WriteStepHook = void (*)(WriteStep step);
void SetWriteStepHookForTests(WriteStepHook hook) noexcept;

}  // namespace brisel3::log
