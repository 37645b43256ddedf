#include "errorhandler/Unattended.h"

#include <windows.h>

#include <atomic>

namespace brisel3::errorhandler {

namespace {

// Whether the process runs in session 0, read once: a process stays in the session it was
// started in. The DLL needs Windows Vista or later (its imports), so session 0 is always the
// isolated one, where no user sees a window.
enum class SessionZero : int { NotRead, Yes, No };
std::atomic<SessionZero> gSessionZero{SessionZero::NotRead};

bool InSessionZero() noexcept
{
    SessionZero known = gSessionZero.load(std::memory_order_relaxed);
    if (known == SessionZero::NotRead) {
        DWORD session = 0;
        // Not known: the window station decides, and the next report asks again.
        if (!::ProcessIdToSessionId(::GetCurrentProcessId(), &session)) return false;
        known = session == 0 ? SessionZero::Yes : SessionZero::No;
        gSessionZero.store(known, std::memory_order_relaxed);
    }
    return known == SessionZero::Yes;
}

// Whether the window station the process has now is invisible, asked at every report: a
// handle value says nothing about the station behind it (a process may move to another one,
// and a new station may get a closed handle's value), and nothing cheaper names the station
// object. The flags cost one system call more than the handle does.
bool WindowStationInvisible() noexcept
{
    // The process's window station handle is not the caller's to close.
    HWINSTA station = ::GetProcessWindowStation();
    if (!station) return false;
    USEROBJECTFLAGS flags{};
    DWORD needed = 0;
    if (!::GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, &needed)) return false;
    return (flags.dwFlags & WSF_VISIBLE) == 0;
}

}  // namespace

bool RunsUnattended() noexcept
{
    // The last error is the caller's: the check's failures are not the report's.
    const DWORD lastError = ::GetLastError();
    const bool unattended = InSessionZero() || WindowStationInvisible();
    ::SetLastError(lastError);
    return unattended;
}

}  // namespace brisel3::errorhandler
