#pragma once
// One write to a log file at a given path: size test, trim and append, under the file's lock.
#include <string>
#include <string_view>

namespace brisel3::log {

// Appends the text and CR LF to the file, creating it when missing. A file longer than the
// trim threshold is first cut to its last bytes: the retained content and the new line go to
// a temporary file beside it, which then replaces the log in one step, so a failure at any
// point leaves the old log as it was. Throws AutomationError with a file error number.
void AppendToLogFile(const std::wstring& path, std::string_view ansiText);

// The temporary file a trim writes: the log's path with ".tmp" appended.
std::wstring TrimTemporaryPath(const std::wstring& path);

// Test seam: called during a trim after the temporary file is complete and before it replaces
// the log; null removes it.
using TrimHook = void (*)();
void SetBeforeReplaceHookForTests(TrimHook hook) noexcept;

}  // namespace brisel3::log
