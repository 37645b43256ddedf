#pragma once
// The one error type that travels inside the library: an HRESULT with a source and a
// description, and, for a failure reported by a client's object, the error information that
// object set. It ends the running method and is turned into the client's automation error at
// the COM boundary.
#include <windows.h>
#include <oaidl.h>

#include <exception>
#include <string>

#include "shared/ComPtr.h"
#include "shared/ErrorNumbers.h"

namespace brisel3 {

class AutomationError : public std::exception {
public:
    AutomationError(HRESULT code, std::wstring source, std::wstring description, ComPtr<IErrorInfo> info = {});

    // An error the library raises itself: 0x800A0000 + number, source "PBrisel3".
    static AutomationError Raised(long number);
    static AutomationError Raised(long number, std::wstring source, std::wstring description);

    // A failure that a call into another object returned. Takes the thread's error
    // information, which the caller cleared before the call, so it is that object's own.
    static AutomationError FromFailedCall(HRESULT code);

    HRESULT Code() const noexcept { return mCode; }
    // The error number a classic client reads: N for 0x800A0000 + N, else the code itself.
    long Number() const noexcept;
    const std::wstring& Source() const noexcept { return mSource; }
    const std::wstring& Description() const noexcept { return mDescription; }
    // The error information to hand on unchanged, when a called object supplied it.
    const ComPtr<IErrorInfo>& Info() const noexcept { return mInfo; }

    const char* what() const noexcept override { return "automation error"; }

private:
    HRESULT mCode;
    std::wstring mSource;
    std::wstring mDescription;
    ComPtr<IErrorInfo> mInfo;
};

[[noreturn]] void RaiseError(long number);

// Clears the thread's error information, makes the call, and throws FromFailedCall on failure.
template <typename Call>
void CallObject(Call&& call)
{
    ::SetErrorInfo(0, nullptr);
    const HRESULT hr = call();
    if (FAILED(hr)) throw AutomationError::FromFailedCall(hr);
}

}  // namespace brisel3
