#pragma once
// The cross-process critical section around one log file's size test, trim and append, and
// the word of state that the writers of that file share.
#include <windows.h>

#include <string>

namespace brisel3::log {

// How long a writer waits for another one before it gives up with 70 "Permission denied".
inline constexpr unsigned long kLogLockWaitMilliseconds = 5000;

// Holds the named mutex of a log file for its lifetime. The name comes from the file's full
// path, case-folded, so every process and thread that writes the same file meets on the same
// mutex. A mutex left behind by a writer that died holding it is taken over: that writer
// left the shared state unconfirmed, so the next one repairs the file first.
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
    bool FileConfirmed() const noexcept { return *state_ == kConfirmed; }
    void Unconfirm() noexcept { *state_ = 0; }
    void Confirm() noexcept { *state_ = kConfirmed; }

private:
    static constexpr LONG kConfirmed = 1;
    HANDLE mutex_;           // owned by the process-wide cache
    volatile LONG* state_;   // in the shared block, read and written only under the mutex
};

// The mutex name for a log file path as LogFileLock derives it.
std::wstring LogLockNameForPath(const std::wstring& logPath);

}  // namespace brisel3::log
