#include "errorhandler/Unattended.h"

#include <windows.h>

#include <atomic>
#include <cstdint>

namespace brisel3::errorhandler {

namespace {

// The last window station checked, with its answer in the lowest bit (handles are multiples of
// four): a report asks only for the process's window station and reads its flags again only
// when that has changed. Zero: nothing checked yet.
std::atomic<std::uintptr_t> gLastChecked{0};
constexpr std::uintptr_t kInvisible = 1;

}  // namespace

bool RunsUnattended() noexcept
{
    // The process's window station handle is not the caller's to close.
    HWINSTA station = ::GetProcessWindowStation();
    if (!station) return false;
    const auto handle = reinterpret_cast<std::uintptr_t>(station);
    const std::uintptr_t last = gLastChecked.load(std::memory_order_relaxed);
    if (last != 0 && (last & ~kInvisible) == handle) return (last & kInvisible) != 0;

    USEROBJECTFLAGS flags{};
    DWORD needed = 0;
    if (!::GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, &needed)) return false;
    const bool invisible = (flags.dwFlags & WSF_VISIBLE) == 0;
    if ((handle & kInvisible) == 0) gLastChecked.store(handle | (invisible ? kInvisible : 0), std::memory_order_relaxed);
    return invisible;
}

}  // namespace brisel3::errorhandler
