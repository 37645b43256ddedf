#pragma once
// Maps a Win32 error code from a file or directory operation to the run-time error number a
// classic client expects for it.
#include <cstdint>

namespace brisel3 {

long FileErrorNumber(std::uint32_t win32Error);

}  // namespace brisel3
