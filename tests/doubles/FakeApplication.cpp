#include "FakeApplication.h"

#include <memory>
#include <utility>

namespace brisel3::test {

namespace {

constexpr DISPID kExeNameId = 1;

BSTR TextOrNull(const std::wstring& text) { return text.empty() ? nullptr : ::SysAllocString(text.c_str()); }

// The exception a FakeApplication describes; pvReserved carries the object for the deferred fill-in.
void FillException(const FakeApplication& application, EXCEPINFO& info)
{
    info.scode = application.exceptionCode;
    info.wCode = application.exceptionNumber;
    info.bstrSource = TextOrNull(application.exceptionSource);
    info.bstrDescription = TextOrNull(application.exceptionDescription);
}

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

FakeApplication::FakeApplication(std::wstring name) : exeName(std::move(name)) { ::VariantInit(&exeNameValue); }

FakeApplication::~FakeApplication() { ::VariantClear(&exeNameValue); }

IUnknown* FakeApplication::Unknown()
{
    if (identity == Identity::Dispatch) return static_cast<IDispatch*>(this);
    return &mSeparate;
}

STDMETHODIMP FakeApplication::QueryInterface(REFIID riid, void** ppv)
{
    if (auto hook = std::exchange(whenQueried, nullptr)) hook();
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown) {
        *ppv = Unknown();
    } else if (riid == IID_IDispatch && identity != Identity::WithoutDispatch) {
        *ppv = static_cast<IDispatch*>(this);
    } else {
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) FakeApplication::AddRef() { return static_cast<ULONG>(++mReferences); }

STDMETHODIMP_(ULONG) FakeApplication::Release()
{
    const long left = --mReferences;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

STDMETHODIMP FakeApplication::GetTypeInfoCount(UINT* count)
{
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

STDMETHODIMP FakeApplication::GetTypeInfo(UINT, LCID, ITypeInfo** info)
{
    if (info) *info = nullptr;
    return DISP_E_BADINDEX;
}

STDMETHODIMP FakeApplication::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids)
{
    if (!names || !ids || count == 0) return E_INVALIDARG;
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    if (mode == Mode::NoSuchMember || count != 1 || ::lstrcmpiW(names[0], L"EXEName") != 0) return DISP_E_UNKNOWNNAME;
    ids[0] = kExeNameId;
    return S_OK;
}

STDMETHODIMP FakeApplication::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* excepInfo, UINT*)
{
    ++invokeCalls;
    lastInvokeFlags = flags;
    lastArgumentCount = params ? params->cArgs : 0;
    if (id == DISPID_VALUE && defaultValue && (flags & DISPATCH_PROPERTYGET)) {
        if (auto hook = std::exchange(whenValueRead, nullptr)) hook();
        if (!result) return S_OK;
        V_VT(result) = VT_BSTR;
        V_BSTR(result) = ::SysAllocString(defaultValue->c_str());
        return V_BSTR(result) ? S_OK : E_OUTOFMEMORY;
    }
    if (id != kExeNameId) return DISP_E_MEMBERNOTFOUND;
    if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    if (params && params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
    if (mode == Mode::MemberNotFound) return DISP_E_MEMBERNOTFOUND;
    if (mode == Mode::RaisesException) {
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
    if (!result) return S_OK;
    if (V_VT(&exeNameValue) != VT_EMPTY) return ::VariantCopy(result, &exeNameValue);
    V_VT(result) = VT_BSTR;
    V_BSTR(result) = ::SysAllocStringLen(exeName.data(), static_cast<UINT>(exeName.size()));
    return V_BSTR(result) ? S_OK : E_OUTOFMEMORY;
}

}  // namespace brisel3::test
