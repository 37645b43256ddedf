#include "errorhandler/Unattended.h"

#include <windows.h>

namespace brisel3 {

bool RunsUnattended() noexcept
{
    // The process's window station handle is not the caller's to close.
    HWINSTA station = ::GetProcessWindowStation();
    if (!station) return false;
    USEROBJECTFLAGS flags{};
    DWORD needed = 0;
    if (!::GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, &needed)) return false;
    return (flags.dwFlags & WSF_VISIBLE) == 0;
}

}  // namespace brisel3
