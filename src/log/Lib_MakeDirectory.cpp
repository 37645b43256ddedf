/*
 * Tries the creation first and judges only its failure by error number, so no separate existence
 * test runs beforehand.
 */
#include "log/Lib_MakeDirectory.h"

#include <windows.h>

#include <string>

#include "shared/AutomationError.h"
#include "shared/ErrorNumbers.h"
#include "shared/FileErrorNumber.h"

namespace brisel3::log {

void Lib_MakeDirectory(std::wstring_view path)
{
    // The copy supplies the terminating NUL that CreateDirectoryW needs and a string_view does not
    // guarantee.
    const std::wstring directory(path);
    if (::CreateDirectoryW(directory.c_str(), nullptr)) return;
    const long number = FileErrorNumber(::GetLastError());
    if (number == err::PathFileAccessError) return;  // the directory exists already
    RaiseError(number);
}

}  // namespace brisel3::log
