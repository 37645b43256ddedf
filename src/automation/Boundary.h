#pragma once
// Where a method's outcome leaves the library: success, or a failure HRESULT with the
// thread's error information set. No C++ exception passes this point.
#include <windows.h>

#include <new>

#include "shared/AutomationError.h"

namespace brisel3::com {

// Sets the thread's error information for the error and returns its HRESULT. A called
// object's own error information is handed on unchanged.
HRESULT ReportFailure(const AutomationError& error, const IID& iid) noexcept;
HRESULT ReportOutOfMemory(const IID& iid) noexcept;
HRESULT ReportUnexpected(const IID& iid) noexcept;

template <typename Body>
HRESULT Boundary(const IID& iid, Body&& body) noexcept
{
    try {
        body();
        return S_OK;
    } catch (const AutomationError& e) {
        return ReportFailure(e, iid);
    } catch (const std::bad_alloc&) {
        return ReportOutOfMemory(iid);
    } catch (...) {
        return ReportUnexpected(iid);
    }
}

}  // namespace brisel3::com
