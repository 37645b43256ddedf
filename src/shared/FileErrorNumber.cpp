#include "shared/FileErrorNumber.h"

#include "shared/ErrorNumbers.h"

namespace brisel3 {

long FileErrorNumber(std::uint32_t win32Error)
{
    // Win32 codes by value, so that this table also builds and is tested off Windows.
    switch (win32Error) {
    case 2:      // ERROR_FILE_NOT_FOUND
        return err::FileNotFound;
    case 3:      // ERROR_PATH_NOT_FOUND
    case 15:     // ERROR_INVALID_DRIVE
    case 161:    // ERROR_BAD_PATHNAME
        return err::PathNotFound;
    case 4:      // ERROR_TOO_MANY_OPEN_FILES
        return err::TooManyFiles;
    case 5:      // ERROR_ACCESS_DENIED: read-only file, or a directory where a file is expected
    case 80:     // ERROR_FILE_EXISTS
    case 183:    // ERROR_ALREADY_EXISTS
        return err::PathFileAccessError;
    case 8:      // ERROR_NOT_ENOUGH_MEMORY
    case 14:     // ERROR_OUTOFMEMORY
        return err::OutOfMemory;
    case 19:     // ERROR_WRITE_PROTECT
    case 32:     // ERROR_SHARING_VIOLATION
    case 33:     // ERROR_LOCK_VIOLATION
    case 1223:   // ERROR_CANCELLED
        return err::PermissionDenied;
    case 39:     // ERROR_HANDLE_DISK_FULL
    case 112:    // ERROR_DISK_FULL
        return err::DiskFull;
    case 123:    // ERROR_INVALID_NAME
    case 206:    // ERROR_FILENAME_EXCED_RANGE
        return err::BadFileNameOrNumber;
    default:
        return err::DeviceIoError;
    }
}

}  // namespace brisel3
