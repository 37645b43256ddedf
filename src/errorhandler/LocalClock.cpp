/*
 * Takes the system's local time as one snapshot, without milliseconds or weekday.
 */
#include "errorhandler/LocalClock.h"

#include <windows.h>

namespace brisel3 {

LocalDateTime CurrentLocalDateTime()
{
    SYSTEMTIME t;
    ::GetLocalTime(&t);
    return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

}  // namespace brisel3
