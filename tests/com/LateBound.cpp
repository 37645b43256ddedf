#include "LateBound.h"

#include <algorithm>

namespace brisel3::test {

TextArgument::TextArgument(const std::wstring& text)
{
    ::VariantInit(&mValue);
    V_VT(&mValue) = VT_BSTR;
    V_BSTR(&mValue) = UniqueBstr(text).release();
}

VARIANT TextArgument::Variant()
{
    VARIANT v;
    ::VariantInit(&v);
    V_VT(&v) = VT_BYREF | VT_BSTR;
    V_BSTRREF(&v) = &V_BSTR(&mValue);
    return v;
}

VARIANT ObjectArgument(IDispatch** object)
{
    VARIANT v;
    ::VariantInit(&v);
    V_VT(&v) = VT_BYREF | VT_DISPATCH;
    V_DISPATCHREF(&v) = object;
    return v;
}

LateCall InvokeMethod(IDispatch* object, const std::wstring& name, std::vector<VARIANT> arguments)
{
    LateCall call;
    std::wstring buffer = name;
    LPOLESTR names[] = {buffer.data()};
    DISPID id = DISPID_UNKNOWN;
    call.hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(call.hr)) return call;

    std::reverse(arguments.begin(), arguments.end());
    DISPPARAMS params{arguments.data(), nullptr, static_cast<UINT>(arguments.size()), 0};
    EXCEPINFO info{};
    UINT argError = 0;
    call.hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, &info, &argError);
    call.exception = TakeException(call.hr, info);
    return call;
}

}  // namespace brisel3::test
