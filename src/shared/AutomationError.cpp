/*
 * Builds the exception from one of two origins: a run-time error number, turned into an HRESULT,
 * or a failed call's HRESULT, completed from the thread's error object. RaiseError throws the
 * first kind.
 */
#include "shared/AutomationError.h"

#include <utility>

#include "shared/ErrorNumbers.h"
#include "shared/UniqueBstr.h"

namespace brisel3 {

AutomationError::AutomationError(HRESULT code, std::wstring source, std::wstring description, ComPtr<IErrorInfo> info)
    : mCode(code), mSource(std::move(source)), mDescription(std::move(description)), mInfo(std::move(info))
{
}

AutomationError AutomationError::Raised(long number)
{
    return Raised(number, std::wstring(kErrorSource), std::wstring(ErrorDescription(number)));
}

AutomationError AutomationError::Raised(long number, std::wstring source, std::wstring description)
{
    return AutomationError(ErrorNumberToHresult(number), std::move(source), std::move(description));
}

AutomationError AutomationError::FromFailedCall(HRESULT code)
{
    ComPtr<IErrorInfo> info;
    std::wstring source;
    std::wstring description;
    // GetErrorInfo also clears the thread's error object, so it can be taken only once. S_FALSE, a
    // success code too, means there was none.
    if (::GetErrorInfo(0, info.put()) == S_OK && info) {
        UniqueBstr s, d;
        if (SUCCEEDED(info->GetSource(s.put()))) source = s.view();
        if (SUCCEEDED(info->GetDescription(d.put()))) description = d.view();
    } else {
        info.reset();
        // 0x800A0035 becomes 53 and gets "File not found"; a number outside the table leaves the
        // description empty.
        description = ErrorDescription(HresultToErrorNumber(code));
    }
    return AutomationError(code, std::move(source), std::move(description), std::move(info));
}

long AutomationError::Number() const noexcept { return HresultToErrorNumber(mCode); }

void RaiseError(long number) { throw AutomationError::Raised(number); }

}  // namespace brisel3
