#include "log/Lib_WriteLog.h"

#include <string>

#include "log/Lib_GetAppDataPath.h"
#include "log/LogFile.h"
#include "log/LogFormat.h"
#include "shared/AnsiText.h"

namespace brisel3::log {

namespace {

// True once the calling thread has written its separator. A plain bool: a thread_local with
// a destructor breaks thread exit once the DLL has been unloaded.
thread_local bool LogStarted = false;

std::wstring LogFolder() { return Lib_GetAppDataPath(); }

void AppendLogText(std::wstring_view text)
{
    const std::wstring path = LogFolder() + std::wstring(kLogFileName);
    AppendToLogFile(path, ToAnsi(text));
}

// Two separate writes, each with its own size test.
void WriteLogSeparator()
{
    AppendLogText(kSeparatorLine);
    AppendLogText(kSeparatorLine);
}

}  // namespace

void WriteLog(std::wstring_view entryText)
{
    if (!LogStarted) {
        WriteLogSeparator();
        LogStarted = true;
    }
    AppendLogText(entryText);
}

}  // namespace brisel3::log
