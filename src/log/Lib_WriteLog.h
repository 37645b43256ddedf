#pragma once
// The per-user log: appends one report entry to "ekro.log" in the data folder.
#include <string_view>

namespace brisel3::log {

// Writes two separator lines before the first entry on the calling thread, then the entry and
// CR LF. Throws AutomationError with a file error number when the file cannot be written.
void WriteLog(std::wstring_view entryText);

}  // namespace brisel3::log
