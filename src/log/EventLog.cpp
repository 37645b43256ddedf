#include "log/EventLog.h"

#include <windows.h>

#include <atomic>

#include "log/EventMessages.h"
#include "shared/UniqueHandle.h"

namespace brisel3 {

namespace {

// The event source of the process, opened once; its handle stays open until the process ends.
std::atomic<HANDLE> gEventSource{nullptr};

HANDLE EventSource() noexcept
{
    HANDLE source = gEventSource.load(std::memory_order_acquire);
    if (source) return source;
    HANDLE opened = ::RegisterEventSourceW(nullptr, kEventSourceName);
    if (!opened) return nullptr;
    if (gEventSource.compare_exchange_strong(source, opened, std::memory_order_acq_rel)) return opened;
    ::DeregisterEventSource(opened);  // another thread was first
    return source;
}

// The user the calling thread acts for: its impersonation token if it has one, else the
// process's. The SID lives in the caller's buffer; nullptr when the token cannot be read.
struct UserSid {
    alignas(TOKEN_USER) BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
};

PSID CallingUserSid(UserSid& storage) noexcept
{
    UniqueHandle token;
    if (!::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, token.put()) &&
        !::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put()))
        return nullptr;
    DWORD size = 0;
    if (!::GetTokenInformation(token.get(), TokenUser, storage.buffer, sizeof storage.buffer, &size)) return nullptr;
    return reinterpret_cast<TOKEN_USER*>(storage.buffer)->User.Sid;
}

}  // namespace

void WriteReportEvent(const std::wstring& text) noexcept
{
    // The last error is the caller's: a failure here is not one of the report's.
    const DWORD lastError = ::GetLastError();
    if (HANDLE source = EventSource()) {
        const wchar_t* strings[] = {text.c_str()};
        UserSid sid;
        ::ReportEventW(source, EVENTLOG_ERROR_TYPE, 0, EKRO_REPORT_EVENT, CallingUserSid(sid), 1, 0, strings, nullptr);
    }
    ::SetLastError(lastError);
}

}  // namespace brisel3
