#pragma once
// The log file at a given path: one write (size test, trim and append) under the file's
// cross-process lock. Its one caller in the library is the log writer (Lib_WriteLog.cpp); the
// sizes, texts and names it uses are those of LogFormat.h.
#include <windows.h>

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

// Holds the named mutex of a log file for its lifetime: the critical section around one
// write. The name comes from the file's full path, case-folded, so every process and thread
// that writes the same file meets on the same mutex. A mutex left behind by a writer that
// died holding it is taken over: that writer left the shared state unconfirmed, so the next
// one repairs the file first.
//
// The mutex and a small named shared memory block live for the rest of the process (one pair
// per log path), so a write costs only the wait and the release. They are never closed, not
// even when the library is unloaded: closing them would have to run at unload time, and
// nothing runs there.
class LogFileLock {
public:
    explicit LogFileLock(const std::wstring& logPath);
    ~LogFileLock();
    LogFileLock(const LogFileLock&) = delete;
    LogFileLock& operator=(const LogFileLock&) = delete;

    // True when the last writer of the file confirmed that it left the file whole: no
    // unfinished trim, no torn entry. False for the first writer after all users of the
    // file went away (a fresh shared block starts at zero), and after a writer that died or
    // failed in the middle of a write.
    bool FileConfirmed() const noexcept { return *mState == kConfirmed; }
    void Unconfirm() noexcept { *mState = 0; }
    void Confirm() noexcept { *mState = kConfirmed; }

private:
    static constexpr LONG kConfirmed = 1;
    HANDLE mMutex;          // owned by the process-wide cache
    volatile LONG* mState;  // in the shared block, read and written only under the mutex
};

// The mutex name for a log file path as LogFileLock derives it.
std::wstring LogLockNameForPath(const std::wstring& logPath);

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
