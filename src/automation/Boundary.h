#pragma once
// Where an outcome leaves the library: the one place where a C++ exception becomes an HRESULT.
// No C++ exception passes this point. Two policies map what a body throws (an AutomationError,
// std::bad_alloc, anything else):
//   Boundary:       an automation method; the failure HRESULT with the thread's error
//                   information set, as automation clients read it.
//   ServerBoundary: a server entry point (class objects, registration); a plain HRESULT, as
//                   COM, regsvr32 and installers read it.
// A third, DispatcherErrors, serves the library's own argument conversion in place of the
// dispatcher.
#include <windows.h>

#include <new>
#include <type_traits>

#include "shared/AutomationError.h"

namespace brisel3::automation {

// Sets the thread's error information for the error and returns its HRESULT. A called
// object's own error information is handed on unchanged.
HRESULT ReportFailure(const AutomationError& error, const IID& iid) noexcept;
HRESULT ReportOutOfMemory(const IID& iid) noexcept;
HRESULT ReportUnexpected(const IID& iid) noexcept;

// An automation method of the interface iid.
struct MethodErrors {
    const IID& iid;
    HRESULT Failure(const AutomationError& error) const noexcept { return ReportFailure(error, iid); }
    HRESULT OutOfMemory() const noexcept { return ReportOutOfMemory(iid); }
    HRESULT Unexpected() const noexcept { return ReportUnexpected(iid); }
};

// A server entry point: an error's own HRESULT when it is a failure code, else E_FAIL.
struct ServerErrors {
    HRESULT Failure(const AutomationError& error) const noexcept { return FAILED(error.Code()) ? error.Code() : E_FAIL; }
    HRESULT OutOfMemory() const noexcept { return E_OUTOFMEMORY; }
    HRESULT Unexpected() const noexcept { return E_UNEXPECTED; }
};

// An IDispatch::Invoke the library carries out itself (ConvertingInvoke.cpp): only its
// allocations throw there, and anything thrown is a plain E_OUTOFMEMORY with no error
// information, like the dispatcher's own failures.
struct DispatcherErrors {
    HRESULT Failure(const AutomationError&) const noexcept { return E_OUTOFMEMORY; }
    HRESULT OutOfMemory() const noexcept { return E_OUTOFMEMORY; }
    HRESULT Unexpected() const noexcept { return E_OUTOFMEMORY; }
};

// Runs body: S_OK when it returns nothing, its HRESULT when it returns one, and the policy's
// HRESULT for what it throws.
template <typename Policy, typename Body>
HRESULT ConvertExceptions(const Policy& policy, Body&& body) noexcept
{
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Body&>>) {
            body();
            return S_OK;
        } else {
            return body();
        }
    } catch (const AutomationError& e) {
        return policy.Failure(e);
    } catch (const std::bad_alloc&) {
        return policy.OutOfMemory();
    } catch (...) {
        return policy.Unexpected();
    }
}

template <typename Body>
HRESULT Boundary(const IID& iid, Body&& body) noexcept
{
    return ConvertExceptions(MethodErrors{iid}, body);
}

template <typename Body>
HRESULT ServerBoundary(Body&& body) noexcept
{
    return ConvertExceptions(ServerErrors{}, body);
}

}  // namespace brisel3::automation
