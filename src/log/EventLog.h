#pragma once
// The machine's event log: each report also goes to the Application log as one error event of
// the source "Ekro", so that event collectors pick it up with the machine, user and time.
#include <span>

namespace brisel3::log {

// The event source's name, and the key below which registration names the DLL's message table.
inline constexpr wchar_t kEventSourceName[] = L"Ekro";
inline constexpr wchar_t kEventSourceKey[] = L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Ekro";

// Writes one error event with these insertion strings, in order (the message shows the first
// alone), and the calling user's SID. Never fails: an event log that cannot be opened or refuses
// the event changes nothing. The source is opened on first use and kept until
// ReleaseEventSource; a failed open is tried again by the next event.
void WriteReportEvent(std::span<const wchar_t* const> strings) noexcept;

// Closes the kept event source; the next event opens it again. Called when the module may be
// unloaded, when no report can be running.
void ReleaseEventSource() noexcept;

}  // namespace brisel3::log
