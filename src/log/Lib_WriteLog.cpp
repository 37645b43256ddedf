#include "log/Lib_WriteLog.h"

#include <string>

#include "log/Lib_GetAppDataPath.h"
#include "log/Lib_MakeDirectory.h"
#include "log/LogFile.h"
#include "log/LogFormat.h"
#include "shared/AnsiText.h"
#include "shared/AutomationError.h"
#include "shared/ErrorNumbers.h"

namespace brisel3::log {

namespace {

// True once the calling thread has written its separator. A plain bool: a thread_local with
// a destructor breaks thread exit once the DLL has been unloaded.
thread_local bool LogStarted = false;

std::wstring LogFolder() { return Lib_GetAppDataPath(); }

// A folder that is missing although this thread made it (removed since, or a link at its name
// that led nowhere and was removed) is made again, and the write tried once more: a write that
// fails with 76 has written nothing.
void AppendLogText(std::wstring_view text)
{
    const std::wstring folder = LogFolder();
    const std::wstring path = folder + std::wstring(kLogFileName);
    const std::string ansi = ToAnsi(text);
    try {
        AppendToLogFile(path, ansi);
        return;
    } catch (const AutomationError& e) {
        if (e.Number() != err::PathNotFound) throw;
    }
    Lib_MakeDirectory(folder);
    AppendToLogFile(path, ansi);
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
