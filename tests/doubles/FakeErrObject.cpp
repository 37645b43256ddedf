#include "FakeErrObject.h"

#include <memory>
#include <utility>

#include "ProgramFolder.h"
#include "shared/UniqueBstr.h"

namespace brisel3::test {

namespace {

bool IsMissing(const VARIANT* v)
{
    return !v || (V_VT(v) == VT_ERROR && V_ERROR(v) == DISP_E_PARAMNOTFOUND);
}

std::wstring VariantText(const VARIANT* v)
{
    VARIANT text;
    ::VariantInit(&text);
    std::wstring out;
    if (SUCCEEDED(::VariantChangeType(&text, const_cast<VARIANT*>(v), 0, VT_BSTR))) out = UniqueBstr::View(V_BSTR(&text));
    ::VariantClear(&text);
    return out;
}

long VariantLong(const VARIANT* v)
{
    VARIANT n;
    ::VariantInit(&n);
    long out = 0;
    if (SUCCEEDED(::VariantChangeType(&n, const_cast<VARIANT*>(v), 0, VT_I4))) out = V_I4(&n);
    return out;
}

HRESULT CopyOut(const std::wstring& text, BSTR* out)
{
    if (!out) return E_POINTER;
    *out = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

void SetThreadErrorInfo(const std::wstring& source, const std::wstring& description, const std::wstring& helpFile,
                        long helpContext)
{
    ComPtr<ICreateErrorInfo> create;
    if (FAILED(::CreateErrorInfo(create.put()))) return;
    create->SetSource(const_cast<LPOLESTR>(source.c_str()));
    create->SetDescription(const_cast<LPOLESTR>(description.c_str()));
    create->SetHelpFile(const_cast<LPOLESTR>(helpFile.c_str()));
    create->SetHelpContext(static_cast<DWORD>(helpContext));
    ComPtr<IErrorInfo> info;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, info.put_void()))) ::SetErrorInfo(0, info.get());
}

}  // namespace

HRESULT ErrorNumberHresult(long number)
{
    if (number > 0 && number <= 0xFFFF) return static_cast<HRESULT>(0x800A0000u + static_cast<unsigned long>(number));
    return static_cast<HRESULT>(number);
}

ComPtr<FakeErrObject> FakeErrObject::Create()
{
    return ComPtr<FakeErrObject>::Attach(std::make_unique<FakeErrObject>().release());
}

FakeErrObject::FakeErrObject() = default;

void FakeErrObject::SetError(long n, std::wstring s, std::wstring d)
{
    number = n;
    source = std::move(s);
    description = std::move(d);
}

HRESULT FakeErrObject::Fail(HRESULT code) const
{
    SetThreadErrorInfo(L"FakeErrObject", L"getter failed", L"", 0);
    return code;
}

IUnknown* FakeErrObject::Unknown()
{
    if (separateUnknown) return &mSeparate;
    return static_cast<_ErrObject*>(this);
}

STDMETHODIMP FakeErrObject::QueryInterface(REFIID riid, void** ppv)
{
    if (auto hook = std::exchange(whenQueried, nullptr)) hook();
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown) {
        *ppv = Unknown();
        AddRef();
        return S_OK;
    }
    if (riid == IID_IDispatch || riid == IID__ErrObject) {
        *ppv = static_cast<_ErrObject*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) FakeErrObject::AddRef() { return static_cast<ULONG>(++mReferences); }

STDMETHODIMP_(ULONG) FakeErrObject::Release()
{
    const long left = --mReferences;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

HRESULT FakeErrObject::EnsureTypeInfo()
{
    if (mTypeInfo) return S_OK;
    ComPtr<ITypeLib> library;
    HRESULT hr = ::LoadTypeLibEx((ProgramFolder() + L"VBA6.tlb").c_str(), REGKIND_NONE, library.put());
    if (FAILED(hr)) return hr;
    ComPtr<ITypeInfo> dispatchInfo;
    hr = library->GetTypeInfoOfGuid(IID__ErrObject, dispatchInfo.put());
    if (FAILED(hr)) return hr;
    HREFTYPE ref = 0;
    if (SUCCEEDED(dispatchInfo->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref)))
        return dispatchInfo->GetRefTypeInfo(ref, mTypeInfo.put());
    mTypeInfo = dispatchInfo;
    return S_OK;
}

STDMETHODIMP FakeErrObject::GetTypeInfoCount(UINT* count)
{
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
}

STDMETHODIMP FakeErrObject::GetTypeInfo(UINT index, LCID, ITypeInfo** info)
{
    if (!info) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    if (HRESULT hr = EnsureTypeInfo(); FAILED(hr)) return hr;
    *info = ComPtr<ITypeInfo>(mTypeInfo).Detach();
    return S_OK;
}

STDMETHODIMP FakeErrObject::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids)
{
    if (HRESULT hr = EnsureTypeInfo(); FAILED(hr)) return hr;
    return mTypeInfo->GetIDsOfNames(names, count, ids);
}

STDMETHODIMP FakeErrObject::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* excepInfo, UINT* argError)
{
    if (HRESULT hr = EnsureTypeInfo(); FAILED(hr)) return hr;
    return mTypeInfo->Invoke(static_cast<_ErrObject*>(this), id, flags, params, result, excepInfo, argError);
}

STDMETHODIMP FakeErrObject::get_Number(LONG* value)
{
    if (failGetters) return Fail(*failGetters);
    if (!value) return E_POINTER;
    *value = number;
    return S_OK;
}
STDMETHODIMP FakeErrObject::put_Number(LONG value)
{
    number = value;
    return S_OK;
}
STDMETHODIMP FakeErrObject::get_Source(BSTR* value) { return failGetters ? Fail(*failGetters) : CopyOut(source, value); }
STDMETHODIMP FakeErrObject::put_Source(BSTR value)
{
    source = UniqueBstr::View(value);
    return S_OK;
}
STDMETHODIMP FakeErrObject::get_Description(BSTR* value)
{
    return failGetters ? Fail(*failGetters) : CopyOut(description, value);
}
STDMETHODIMP FakeErrObject::put_Description(BSTR value)
{
    description = UniqueBstr::View(value);
    return S_OK;
}
STDMETHODIMP FakeErrObject::get_HelpFile(BSTR* value) { return CopyOut(helpFile, value); }
STDMETHODIMP FakeErrObject::put_HelpFile(BSTR value)
{
    helpFile = UniqueBstr::View(value);
    return S_OK;
}
STDMETHODIMP FakeErrObject::get_HelpContext(LONG* value)
{
    if (!value) return E_POINTER;
    *value = helpContext;
    return S_OK;
}
STDMETHODIMP FakeErrObject::put_HelpContext(LONG value)
{
    helpContext = value;
    return S_OK;
}

STDMETHODIMP FakeErrObject::Raise(LONG Number, VARIANT* Source, VARIANT* Description, VARIANT* HelpFile,
                                  VARIANT* HelpContext)
{
    raiseCalls.push_back({Number, IsMissing(Source), IsMissing(Description), IsMissing(HelpFile), IsMissing(HelpContext)});
    number = Number;
    if (!IsMissing(Source)) source = VariantText(Source);
    if (!IsMissing(Description)) description = VariantText(Description);
    if (!IsMissing(HelpFile)) helpFile = VariantText(HelpFile);
    if (!IsMissing(HelpContext)) helpContext = VariantLong(HelpContext);
    if (raiseSucceeds) return S_OK;
    SetThreadErrorInfo(source, description, helpFile, helpContext);
    return ErrorNumberHresult(number);
}

STDMETHODIMP FakeErrObject::Clear()
{
    number = 0;
    source.clear();
    description.clear();
    helpFile.clear();
    helpContext = 0;
    return S_OK;
}

STDMETHODIMP FakeErrObject::get_LastDllError(LONG* value)
{
    if (!value) return E_POINTER;
    *value = 0;
    return S_OK;
}

}  // namespace brisel3::test
