#pragma once
// The log file at a given path: one write (size test, trim and append) under the file's lock
// (LogFileLock.h). Its one caller in the library is the log writer (Lib_WriteLog.cpp); the
// sizes, texts and names it uses are those of LogFormat.h.
#include <string>
#include <string_view>

namespace brisel3::log {

// Appends the text and CR LF to the file, creating it when missing. A file longer than the
// trim threshold is first cut to its last bytes: the retained content and the new line go to
// a temporary file beside it, which then replaces the log in one step. While another program
// holds the log open so that it cannot be replaced, the trim waits for a later write and the
// line is appended; past kRewriteInPlaceThreshold the log is rewritten in place instead, from
// a journal that a writer finds and completes should this one die. So the log's name always
// holds the old content or the new: a failure leaves the old content and raises, and an entry
// whose write failed never appears later. Throws AutomationError with a file error number.
void AppendToLogFile(const std::wstring& path, std::string_view ansiText);

// Test seams: a hook called at the named step of a write; null removes it.
enum class WriteStep {
    BeforeReplace,  // the temporary file is complete; the log is not yet replaced
    JournalNamed,   // the journal holds the new content; the log is not yet touched
    MidExtend,      // an in-place trim has written half of the part beyond the old end
    MidRewrite,     // an in-place trim has overwritten half of the new content
    MidAppend,      // an append has written the first half of its bytes
};
using WriteStepHook = void (*)(WriteStep step);
void SetWriteStepHookForTests(WriteStepHook hook) noexcept;

}  // namespace brisel3::log
