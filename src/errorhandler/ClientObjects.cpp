#include "errorhandler/ClientObjects.h"

#include <oleauto.h>

#include "shared/AutomationError.h"
#include "shared/ErrorNumbers.h"
#include "shared/UniqueBstr.h"

namespace brisel3::errorhandler {

namespace {

std::wstring ReadText(_ErrObject& error, HRESULT (STDMETHODCALLTYPE _ErrObject::*getter)(BSTR*))
{
    UniqueBstr text;
    CallObject([&] { return (error.*getter)(text.put()); });
    return std::wstring(text.view());
}

// VT_ERROR with DISP_E_PARAMNOTFOUND is Automation's mark for an omitted optional argument;
// VT_EMPTY would count as a value passed. It owns nothing, so no VariantClear is needed.
VARIANT MissingArgument() noexcept
{
    VARIANT v;
    ::VariantInit(&v);
    V_VT(&v) = VT_ERROR;
    V_ERROR(&v) = DISP_E_PARAMNOTFOUND;
    return v;
}

// Owns the BSTRs an EXCEPINFO carries.
struct ExcepInfoHolder {
    EXCEPINFO info{};
    ~ExcepInfoHolder()
    {
        ::SysFreeString(info.bstrSource);
        ::SysFreeString(info.bstrDescription);
        ::SysFreeString(info.bstrHelpFile);
    }
};

// Copying is deleted because two holders would clear the same string or interface twice.
struct VariantHolder {
    VARIANT v;
    VariantHolder() noexcept { ::VariantInit(&v); }
    ~VariantHolder() { ::VariantClear(&v); }
    VariantHolder(const VariantHolder&) = delete;
    VariantHolder& operator=(const VariantHolder&) = delete;
};

[[noreturn]] void ThrowDispatchFailure(HRESULT hr)
{
    if (hr == DISP_E_UNKNOWNNAME || hr == DISP_E_MEMBERNOTFOUND) RaiseError(err::ObjectDoesntSupport);
    if (hr == DISP_E_TYPEMISMATCH) RaiseError(err::TypeMismatch);
    throw AutomationError::FromFailedCall(hr);
}

// The application object's own exception, in any of the forms EXCEPINFO allows: a failure
// code in scode, an error number in wCode, either of them and the texts filled in only on
// request. One that names no failure at all must still reach the client as one, so it becomes
// "Automation error" with whatever texts the object gave.
[[noreturn]] void ThrowApplicationException(EXCEPINFO& e)
{
    // The deferred callback supplies the fields read below, so it has to run first.
    if (e.pfnDeferredFillIn) {
        e.pfnDeferredFillIn(&e);
        e.pfnDeferredFillIn = nullptr;
    }
    // Copied before the throw, since unwinding frees the BSTRs in the caller's ExcepInfoHolder.
    std::wstring source(UniqueBstr::View(e.bstrSource));
    std::wstring description(UniqueBstr::View(e.bstrDescription));
    // A nonzero scode wins over wCode, even a success code: S_FALSE (1) is not FAILED and ends as
    // the generic error below.
    const HRESULT code = e.scode != 0 ? e.scode : ErrorNumberToHresult(e.wCode);
    if (FAILED(code)) throw AutomationError(code, std::move(source), std::move(description));
    if (source.empty()) source = kErrorSource;
    if (description.empty()) description = ErrorDescription(err::AutomationError);
    throw AutomationError::Raised(err::AutomationError, std::move(source), std::move(description));
}

}  // namespace

long ReadErrorNumber(_ErrObject& error)
{
    long number = 0;
    CallObject([&] { return error.get_Number(&number); });
    return number;
}

std::wstring ReadErrorSource(_ErrObject& error) { return ReadText(error, &_ErrObject::get_Source); }

std::wstring ReadErrorDescription(_ErrObject& error) { return ReadText(error, &_ErrObject::get_Description); }

void RaiseAgain(_ErrObject& error, long number)
{
    VARIANT source = MissingArgument(), description = MissingArgument();
    VARIANT helpFile = MissingArgument(), helpContext = MissingArgument();
    CallObject([&] { return error.Raise(number, &source, &description, &helpFile, &helpContext); });
}

std::wstring ReadExeName(IDispatch& application)
{
    wchar_t name[] = L"EXEName";
    LPOLESTR names[] = {name};
    DISPID id = DISPID_UNKNOWN;
    ::SetErrorInfo(0, nullptr);
    HRESULT hr = application.GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) ThrowDispatchFailure(hr);

    DISPPARAMS noArguments{};
    VariantHolder result;
    ExcepInfoHolder exception;
    UINT argumentError = 0;
    ::SetErrorInfo(0, nullptr);
    hr = application.Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET | DISPATCH_METHOD, &noArguments,
                            &result.v, &exception.info, &argumentError);
    if (hr == DISP_E_EXCEPTION) ThrowApplicationException(exception.info);
    if (FAILED(hr)) ThrowDispatchFailure(hr);

    // Text already: taken as it is, without the conversion's copy.
    if (V_VT(&result.v) == VT_BSTR) return std::wstring(UniqueBstr::View(V_BSTR(&result.v)));
    VariantHolder text;
    hr = ::VariantChangeTypeEx(&text.v, &result.v, LOCALE_USER_DEFAULT, VARIANT_ALPHABOOL, VT_BSTR);
    if (FAILED(hr)) RaiseError(hr == E_OUTOFMEMORY ? err::OutOfMemory : err::TypeMismatch);
    return std::wstring(UniqueBstr::View(V_BSTR(&text.v)));
}

}  // namespace brisel3::errorhandler
