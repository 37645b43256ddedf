#include "log/EventLog.h"

#include <windows.h>

#include <atomic>

#include "log/EventMessages.h"
#include "shared/UniqueHandle.h"

namespace brisel3::log {

namespace {

// The event source of the process, opened on first use without a lock: the first thread to
// store its handle keeps it, the others close theirs. It holds the handle that
// ReleaseEventSource closes.
std::atomic<HANDLE> gEventSource{nullptr};

HANDLE EventSource() noexcept
{
    HANDLE source = gEventSource.load(std::memory_order_acquire);
    if (source) return source;
    UniqueEventSource opened(::RegisterEventSourceW(nullptr, kEventSourceName));
    if (!opened) return nullptr;
    if (!gEventSource.compare_exchange_strong(source, opened.get(), std::memory_order_acq_rel)) return source;
    return opened.release();
}

// A user's SID, copied out of a token; holds no pointers, so it can be copied.
struct UserSid {
    alignas(DWORD) BYTE sid[SECURITY_MAX_SID_SIZE];
    bool valid = false;

    PSID Sid() noexcept { return valid ? static_cast<PSID>(sid) : nullptr; }
};

bool ReadUser(HANDLE token, UserSid& user) noexcept
{
    alignas(TOKEN_USER) BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    user.valid = ::GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) &&
                 ::CopySid(sizeof user.sid, user.sid, reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid);
    return user.valid;
}

// The process's user, read once: a process's token keeps its user for the process's life.
PSID ProcessUserSid() noexcept
{
    static UserSid user = [] {
        UserSid read;
        UniqueHandle token;
        if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put())) ReadUser(token.get(), read);
        return read;
    }();
    return user.Sid();
}

// The user the calling thread acts for: the one it impersonates, if any, else the process's.
// An impersonated user's SID lives in the caller's storage.
PSID CallingUserSid(UserSid& storage) noexcept
{
    UniqueHandle token;
    if (::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, token.put()))
        return ReadUser(token.get(), storage) ? storage.Sid() : ProcessUserSid();
    return ProcessUserSid();
}

}  // namespace

void WriteReportEvent(std::span<const wchar_t* const> strings) noexcept
{
    // The last error is the caller's: a failure here is not one of the report's.
    const DWORD lastError = ::GetLastError();
    if (HANDLE source = EventSource()) {
        UserSid sid;
        ::ReportEventW(source, EVENTLOG_ERROR_TYPE, 0, EKRO_REPORT_EVENT, CallingUserSid(sid), static_cast<WORD>(strings.size()),
                       0, const_cast<LPCWSTR*>(strings.data()), nullptr);
    }
    ::SetLastError(lastError);
}

void ReleaseEventSource() noexcept
{
    const UniqueEventSource closing(gEventSource.exchange(nullptr, std::memory_order_acq_rel));
}

}  // namespace brisel3::log
