#pragma once
// The lock of one log file, and the state its writers share: the critical section around one
// write, for every writer of the file in any process, bitness or session.
//
// The lock is an exclusive byte-range lock on the lock file beside the log ("<log>.lock"), so
// it has no name that another user could create first, it lives where the log lives, and a
// holder's death releases it. The lock file's first bytes are the shared state, mapped into
// every writer: whether the last writer left the file whole, and an in-place trim that is not
// finished. A mapped file is shared by the processes of one machine only, which is where the
// per-user log is written. Each process opens the lock file once per log and keeps
// it, so a write costs only the lock and the unlock.
//
// Before the byte-range lock a writer takes the named mutex of the release before the lock
// file (LegacyLogLock.h), where it can be had, within the same wait, and keeps that release's
// word of state true, so that writers of both releases exclude each other in a session.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

namespace brisel3::log {

struct LockFileObjects;

// How far an unfinished in-place trim got.
enum class TrimPhase : std::uint32_t {
    None = 0,
    Extending = 1,    // the log's first bytes are still its old content
    Overwriting = 2,  // the log is being overwritten with the journal's content
};

class LogFileLock {
public:
    // How the state block reads to a writer.
    enum class StateBlock {
        Known,    // this layout, or the versionless block of the release before the version
        Foreign,  // no magic, or version words that do not agree: new, damaged or not a lock file's
        Later,    // a later layout, whose words beyond the common ones this writer does not know
    };

    // Waits up to kLogLockWaitMilliseconds in all, then raises 70 "Permission denied".
    explicit LogFileLock(const std::wstring& logPath);
    ~LogFileLock();
    LogFileLock(const LogFileLock&) = delete;
    LogFileLock& operator=(const LogFileLock&) = delete;

    // True when the last writer confirmed that it left the file whole and this process has
    // looked at the file before. False after a writer of either release died or failed in the
    // middle of a write, for a new, damaged or foreign lock file, and for the first write of
    // each process.
    bool FileConfirmed() const noexcept;
    void Unconfirm() noexcept;
    void Confirm() noexcept;

    // False for a state block of a later layout: then the writer only appends. It neither
    // trims nor completes a trim, removes no side file and reads no journal, and of the block
    // it writes only the status word.
    bool LayoutKnown() const noexcept;

    // True when the previous release's lock is held and its word says that its last writer
    // did not finish (or that writer died holding the mutex).
    bool LegacyWriterUnfinished() const noexcept;

    // The in-place trim whose journal may complete the log, if any; recorded durably. None
    // for a block of a later layout.
    std::uint64_t PendingTrimId() const noexcept;
    // True when a writer of the previous release finished a write after that trim was left:
    // it wrote over the half-done trim, whose journal no longer fits the log.
    bool PendingTrimOvertaken() const noexcept;
    TrimPhase PendingTrimPhase() const noexcept;
    void SetPendingTrim(std::uint64_t trimId, TrimPhase phase);
    void ClearPendingTrim();
    // The same on a failure path: a flush that fails is let go.
    void DropPendingTrim() noexcept;

private:
    std::shared_ptr<LockFileObjects> mObjects;
    bool mLegacyHeld = false;
    bool mLegacyUnfinished = false;
    StateBlock mBlock = StateBlock::Foreign;  // as the block read when the lock was taken
};

// Closes the lock files that this process keeps open (writes in progress keep theirs until
// they end). Run when the library may be unloaded, and by tests that remove a log's folder.
void ReleaseLogFileLocks() noexcept;

}  // namespace brisel3::log
