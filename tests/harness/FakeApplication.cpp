/*
 * Lets a test choose how an application object answers and at which step it fails. The overrides
 * look at the switches first and pass what these do not cover to SampleApplication. GetIDsOfNames
 * handles the failures of the name lookup and ReadExeName those of reading the value. The hooks
 * let a test act in the middle of a call.
 */
#include "FakeApplication.h"

#include <memory>
#include <utility>

namespace brisel3::test {

namespace {

BSTR TextOrNull(const std::wstring& text) { return text.empty() ? nullptr : ::SysAllocString(text.c_str()); }

// The exception a FakeApplication describes; pvReserved carries the object for the deferred fill-in.
void FillException(const FakeApplication& application, EXCEPINFO& info)
{
    info.scode = application.exceptionCode;
    info.wCode = application.exceptionNumber;
    info.bstrSource = TextOrNull(application.exceptionSource);
    info.bstrDescription = TextOrNull(application.exceptionDescription);
}

// pvReserved holds a plain pointer without a reference, so the application must still be alive
// when the client calls this. Clearing it makes a second call fail with E_INVALIDARG instead of
// allocating the texts again over the first ones.
HRESULT STDAPICALLTYPE DeferredFill(EXCEPINFO* info)
{
    if (!info || !info->pvReserved) return E_INVALIDARG;
    FillException(*static_cast<const FakeApplication*>(info->pvReserved), *info);
    info->pvReserved = nullptr;
    return S_OK;
}

}  // namespace

ComPtr<FakeApplication> FakeApplication::Create(std::wstring exeName)
{
    return ComPtr<FakeApplication>::Attach(std::make_unique<FakeApplication>(std::move(exeName)).release());
}

// A VARIANT has no constructor of its own; without VariantInit the destructor's VariantClear would
// act on a random type.
FakeApplication::FakeApplication(std::wstring name) : SampleApplication(std::move(name)) { ::VariantInit(&exeNameValue); }

FakeApplication::~FakeApplication() { ::VariantClear(&exeNameValue); }

IUnknown* FakeApplication::Unknown()
{
    if (identity == Identity::Dispatch) return static_cast<IDispatch*>(this);
    return &mSeparate;
}

STDMETHODIMP FakeApplication::QueryInterface(REFIID riid, void** ppv)
{
    // The exchange empties the hook before it runs, so a hook that itself leads to QueryInterface
    // on this object does not start again.
    if (auto hook = std::exchange(whenQueried, nullptr)) hook();
    if (ppv && riid == IID_IUnknown) {
        *ppv = Unknown();
        // Right for either identity, because SeparateUnknown forwards its reference count to this
        // object.
        AddRef();
        return S_OK;
    }
    if (ppv && riid == IID_IDispatch && identity == Identity::WithoutDispatch) {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    return SampleApplication::QueryInterface(riid, ppv);
}

STDMETHODIMP FakeApplication::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids)
{
    const HRESULT hr = SampleApplication::GetIDsOfNames(iid, names, count, locale, ids);
    // E_INVALIDARG goes back before ids is written to. Modes that fail later keep the base answer,
    // so the client goes on to Invoke.
    if (hr == E_INVALIDARG || (mode != Mode::LookupFails && mode != Mode::NoSuchMember)) return hr;
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    return mode == Mode::LookupFails ? failure : DISP_E_UNKNOWNNAME;
}

STDMETHODIMP FakeApplication::Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* excepInfo, UINT* argError)
{
    // Counted before any decision, so failing calls are in the record too.
    ++invokeCalls;
    lastInvokeFlags = flags;
    lastArgumentCount = params ? params->cArgs : 0;
    // The flags are tested as a mask: a client that sends DISPATCH_METHOD | DISPATCH_PROPERTYGET
    // (1 | 2 = 3) also reads the default value, since 3 & 2 is not zero.
    if (id == DISPID_VALUE && defaultValue && (flags & DISPATCH_PROPERTYGET)) {
        if (auto hook = std::exchange(whenValueRead, nullptr)) hook();
        if (!result) return S_OK;
        V_VT(result) = VT_BSTR;
        V_BSTR(result) = ::SysAllocString(defaultValue->c_str());
        return V_BSTR(result) ? S_OK : E_OUTOFMEMORY;
    }
    return SampleApplication::Invoke(id, iid, locale, flags, params, result, excepInfo, argError);
}

HRESULT FakeApplication::ReadExeName(VARIANT* result, EXCEPINFO* excepInfo)
{
    if (mode == Mode::MemberNotFound) return DISP_E_MEMBERNOTFOUND;
    if (mode == Mode::CallFails) return failure;
    if (mode == Mode::RaisesException) {
        // A caller that passes no EXCEPINFO still gets DISP_E_EXCEPTION, only without the details.
        if (excepInfo) {
            *excepInfo = EXCEPINFO{};
            if (deferFill) {
                excepInfo->pvReserved = this;
                excepInfo->pfnDeferredFillIn = &DeferredFill;
            } else {
                FillException(*this, *excepInfo);
            }
        }
        return DISP_E_EXCEPTION;
    }
    if (V_VT(&exeNameValue) == VT_EMPTY) return SampleApplication::ReadExeName(result, excepInfo);
    if (!result) return S_OK;
    // VariantCopy clears the result first, so it must be an initialised VARIANT. It duplicates a
    // BSTR, so the client frees its own copy and exeNameValue serves the next read.
    return ::VariantCopy(result, &exeNameValue);
}

}  // namespace brisel3::test
