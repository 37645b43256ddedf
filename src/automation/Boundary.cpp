/*
 * Sets the calling thread's COM error object so that a failure HRESULT travels with its source,
 * text and interface id. Each reporter returns the code it put there, so a catch handler can
 * return the result directly.
 */
#include "automation/Boundary.h"

#include <oleauto.h>

#include "shared/ErrorNumbers.h"

namespace brisel3::automation {

namespace {

HRESULT SetLibraryErrorInfo(HRESULT code, const wchar_t* source, const wchar_t* description, const IID& iid) noexcept
{
    ComPtr<ICreateErrorInfo> create;
    // When the error object cannot be created, the thread's earlier error information stays and
    // the caller still gets the code.
    if (SUCCEEDED(::CreateErrorInfo(create.put()))) {
        create->SetGUID(iid);
        create->SetSource(const_cast<LPOLESTR>(source));
        create->SetDescription(const_cast<LPOLESTR>(description));
        ComPtr<IErrorInfo> info;
        if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, info.put_void()))) ::SetErrorInfo(0, info.get());
    }
    return code;
}

}  // namespace

HRESULT ReportFailure(const AutomationError& error, const IID& iid) noexcept
{
    // Error information taken from a called object goes on as it is; only errors without one get a
    // newly built object.
    if (error.Info()) {
        ::SetErrorInfo(0, error.Info().get());
        return error.Code();
    }
    return SetLibraryErrorInfo(error.Code(), error.Source().c_str(), error.Description().c_str(), iid);
}

HRESULT ReportOutOfMemory(const IID& iid) noexcept
{
    return SetLibraryErrorInfo(ErrorNumberToHresult(err::OutOfMemory), kErrorSource.data(),
                               ErrorDescription(err::OutOfMemory).data(), iid);
}

HRESULT ReportUnexpected(const IID& iid) noexcept
{
    return SetLibraryErrorInfo(E_UNEXPECTED, kErrorSource.data(), L"Unexpected internal error", iid);
}

}  // namespace brisel3::automation
