#pragma once
// Raises the run-time error a classic client expects for a failed Win32 file operation.
#include <windows.h>

#include "shared/AutomationError.h"
#include "shared/FileErrorNumber.h"

namespace brisel3::log {

[[noreturn]] inline void RaiseFileError(DWORD win32Error) { RaiseError(FileErrorNumber(win32Error)); }
[[noreturn]] inline void RaiseLastFileError() { RaiseFileError(::GetLastError()); }

}  // namespace brisel3::log
