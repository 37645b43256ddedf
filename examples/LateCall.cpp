/*
 * Builds by-reference VARIANT arguments and sends them to a method through IDispatch::Invoke. The
 * VARIANTs only point at the caller's variables, which must outlive the call.
 */
#include "LateCall.h"

#include <algorithm>

namespace brisel3::samples {

VARIANT TextByReference(BSTR* text)
{
    VARIANT v;
    ::VariantInit(&v);
    V_VT(&v) = VT_BYREF | VT_BSTR;
    V_BSTRREF(&v) = text;
    return v;
}

VARIANT ObjectByReference(IDispatch** object)
{
    VARIANT v;
    ::VariantInit(&v);
    V_VT(&v) = VT_BYREF | VT_DISPATCH;
    V_DISPATCHREF(&v) = object;
    return v;
}

HRESULT InvokeMethodById(IDispatch& object, DISPID id, std::vector<VARIANT> arguments, EXCEPINFO& exception,
                         UINT& badArgument)
{
    // The vector is this call's own copy. badArgument counts in the reversed order: 0 is the last
    // declared argument.
    std::reverse(arguments.begin(), arguments.end());
    DISPPARAMS params{arguments.data(), nullptr, static_cast<UINT>(arguments.size()), 0};
    return object.Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, &exception,
                         &badArgument);
}

}  // namespace brisel3::samples
