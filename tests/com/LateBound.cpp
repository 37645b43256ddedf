/*
 * Calls a COM object's methods by name: the name is resolved to a DISPID, the method is invoked,
 * and the HRESULT and exception details come back together.
 */
#include "LateBound.h"

#include <utility>

#include "LateCall.h"

namespace brisel3::test {

TextArgument::TextArgument(const std::wstring& text)
{
    ::VariantInit(&mValue);
    // The VT_BSTR tag makes VariantClear in the destructor free the string released into mValue
    // below.
    V_VT(&mValue) = VT_BSTR;
    V_BSTR(&mValue) = UniqueBstr(text).release();
}

VARIANT TextArgument::Variant() { return samples::TextByReference(&V_BSTR(&mValue)); }

VARIANT ObjectArgument(IDispatch** object) { return samples::ObjectByReference(object); }

LateCall InvokeMethod(IDispatch* object, const std::wstring& name, std::vector<VARIANT> arguments)
{
    LateCall call;
    std::wstring buffer = name;
    LPOLESTR names[] = {buffer.data()};
    DISPID id = DISPID_UNKNOWN;
    // A name that doesn't resolve ends the call here, with the exception left at its default.
    call.hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(call.hr)) return call;

    EXCEPINFO info{};
    UINT argError = 0;
    call.hr = samples::InvokeMethodById(*object, id, std::move(arguments), info, argError);
    call.exception = TakeException(call.hr, info);
    return call;
}

}  // namespace brisel3::test
