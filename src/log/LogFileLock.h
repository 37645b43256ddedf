#pragma once
// The cross-process critical section around one log file's size test, trim and append.
#include <string>

#include "shared/UniqueHandle.h"

namespace brisel3::log {

// How long a writer waits for another one before it gives up with 70 "Permission denied".
inline constexpr unsigned long kLogLockWaitMilliseconds = 5000;

// Holds the named mutex of a log file for its lifetime. The name comes from the file's full
// path, case-folded, so every process and thread that writes the same file meets on the same
// mutex. A mutex left behind by a writer that died holding it is taken over: the file is
// still consistent, because a trim replaces it in one step.
class LogFileLock {
public:
    explicit LogFileLock(const std::wstring& logPath);
    ~LogFileLock();
    LogFileLock(const LogFileLock&) = delete;
    LogFileLock& operator=(const LogFileLock&) = delete;

private:
    UniqueHandle mutex_;
};

// The mutex name for a log file path as LogFileLock derives it.
std::wstring LogLockNameForPath(const std::wstring& logPath);

}  // namespace brisel3::log
