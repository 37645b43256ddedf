#include "SampleClientObjects.h"

namespace brisel3::samples {

namespace {

// Converts a variant to another type through a temporary that is always cleared.
template <typename Take>
bool Convert(const VARIANT* v, VARTYPE type, Take&& take)
{
    VARIANT converted;
    ::VariantInit(&converted);
    const bool ok = SUCCEEDED(::VariantChangeType(&converted, const_cast<VARIANT*>(v), 0, type));
    if (ok) take(converted);
    ::VariantClear(&converted);
    return ok;
}

HRESULT CopyOut(const std::wstring& text, BSTR* out)
{
    if (!out) return E_POINTER;
    *out = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// The HRESULT with which an error number leaves an automation call: 0x800A0000 + N for the
// numbers 1 to 65535, any other number as it is (for example vbObjectError + 513).
HRESULT ErrorNumberHresult(long number)
{
    if (number > 0 && number <= 0xFFFF) return static_cast<HRESULT>(0x800A0000u + static_cast<unsigned long>(number));
    return static_cast<HRESULT>(number);
}

}  // namespace

ComPtr<SampleErrObject> SampleErrObject::Create() { return MakeSampleObject<SampleErrObject>(); }

void SampleErrObject::SetError(long number, std::wstring source, std::wstring description)
{
    mNumber = number;
    mSource = std::move(source);
    mDescription = std::move(description);
}

void SampleErrObject::SetHelp(std::wstring helpFile, long helpContext)
{
    mHelpFile = std::move(helpFile);
    mHelpContext = helpContext;
}

void SampleErrObject::SetThreadErrorInfo(const std::wstring& source, const std::wstring& description,
                                         const std::wstring& helpFile, long helpContext)
{
    ComPtr<ICreateErrorInfo> create;
    if (FAILED(::CreateErrorInfo(create.GetAddressOf()))) return;
    create->SetSource(const_cast<LPOLESTR>(source.c_str()));
    create->SetDescription(const_cast<LPOLESTR>(description.c_str()));
    create->SetHelpFile(const_cast<LPOLESTR>(helpFile.c_str()));
    create->SetHelpContext(static_cast<DWORD>(helpContext));
    ComPtr<IErrorInfo> info;
    if (SUCCEEDED(create.As(&info))) ::SetErrorInfo(0, info.Get());
}

bool SampleErrObject::IsMissing(const VARIANT* v)
{
    return !v || (V_VT(v) == VT_ERROR && V_ERROR(v) == DISP_E_PARAMNOTFOUND);
}

STDMETHODIMP SampleErrObject::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID__ErrObject) {
        *ppv = static_cast<_ErrObject*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) SampleErrObject::AddRef() { return ++mReferences; }

STDMETHODIMP_(ULONG) SampleErrObject::Release()
{
    const ULONG left = --mReferences;
    if (left == 0) delete this;  // COM objects own themselves once handed out
    return left;
}

STDMETHODIMP SampleErrObject::GetTypeInfoCount(UINT* count)
{
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

STDMETHODIMP SampleErrObject::GetTypeInfo(UINT, LCID, ITypeInfo** info)
{
    if (info) *info = nullptr;
    return DISP_E_BADINDEX;
}

STDMETHODIMP SampleErrObject::GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids)
{
    if (ids)
        for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
}

STDMETHODIMP SampleErrObject::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*)
{
    return DISP_E_MEMBERNOTFOUND;
}

STDMETHODIMP SampleErrObject::get_Number(LONG* value)
{
    if (!value) return E_POINTER;
    *value = mNumber;
    return S_OK;
}

STDMETHODIMP SampleErrObject::put_Number(LONG value)
{
    mNumber = value;
    return S_OK;
}

STDMETHODIMP SampleErrObject::get_Source(BSTR* value) { return CopyOut(mSource, value); }

STDMETHODIMP SampleErrObject::put_Source(BSTR value)
{
    mSource = Bstr::View(value);
    return S_OK;
}

STDMETHODIMP SampleErrObject::get_Description(BSTR* value) { return CopyOut(mDescription, value); }

STDMETHODIMP SampleErrObject::put_Description(BSTR value)
{
    mDescription = Bstr::View(value);
    return S_OK;
}

STDMETHODIMP SampleErrObject::get_HelpFile(BSTR* value) { return CopyOut(mHelpFile, value); }

STDMETHODIMP SampleErrObject::put_HelpFile(BSTR value)
{
    mHelpFile = Bstr::View(value);
    return S_OK;
}

STDMETHODIMP SampleErrObject::get_HelpContext(LONG* value)
{
    if (!value) return E_POINTER;
    *value = mHelpContext;
    return S_OK;
}

STDMETHODIMP SampleErrObject::put_HelpContext(LONG value)
{
    mHelpContext = value;
    return S_OK;
}

STDMETHODIMP SampleErrObject::Raise(LONG Number, VARIANT* Source, VARIANT* Description, VARIANT* HelpFile,
                                    VARIANT* HelpContext)
{
    // Brisel3's PushRaise passes the number only, so the error leaves with the source and
    // description the object already holds.
    Keep(Number, Source, Description, HelpFile, HelpContext);
    SetThreadErrorInfo(mSource, mDescription, mHelpFile, mHelpContext);
    return ErrorNumberHresult(mNumber);
}

void SampleErrObject::Keep(LONG number, const VARIANT* source, const VARIANT* description, const VARIANT* helpFile,
                           const VARIANT* helpContext)
{
    auto text = [](const VARIANT* v, std::wstring& field) {
        if (!IsMissing(v)) Convert(v, VT_BSTR, [&](const VARIANT& t) { field = Bstr::View(V_BSTR(&t)); });
    };
    mNumber = number;
    text(source, mSource);
    text(description, mDescription);
    text(helpFile, mHelpFile);
    if (!IsMissing(helpContext)) Convert(helpContext, VT_I4, [&](const VARIANT& n) { mHelpContext = V_I4(&n); });
}

STDMETHODIMP SampleErrObject::Clear()
{
    mNumber = 0;
    mSource.clear();
    mDescription.clear();
    mHelpFile.clear();
    mHelpContext = 0;
    return S_OK;
}

STDMETHODIMP SampleErrObject::get_LastDllError(LONG* value)
{
    if (!value) return E_POINTER;
    *value = 0;
    return S_OK;
}

ComPtr<SampleApplication> SampleApplication::Create(std::wstring exeName)
{
    return MakeSampleObject<SampleApplication>(std::move(exeName));
}

STDMETHODIMP SampleApplication::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch) {
        *ppv = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) SampleApplication::AddRef() { return ++mReferences; }

STDMETHODIMP_(ULONG) SampleApplication::Release()
{
    const ULONG left = --mReferences;
    if (left == 0) delete this;
    return left;
}

STDMETHODIMP SampleApplication::GetTypeInfoCount(UINT* count)
{
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

STDMETHODIMP SampleApplication::GetTypeInfo(UINT, LCID, ITypeInfo** info)
{
    if (info) *info = nullptr;
    return DISP_E_BADINDEX;
}

STDMETHODIMP SampleApplication::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids)
{
    if (!names || !ids || count == 0) return E_INVALIDARG;
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    // Automation names are matched without regard to letter case.
    if (count != 1 || ::lstrcmpiW(names[0], L"EXEName") != 0) return DISP_E_UNKNOWNNAME;
    ids[0] = kExeNameId;
    return S_OK;
}

STDMETHODIMP SampleApplication::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                       EXCEPINFO* excepInfo, UINT*)
{
    if (id != kExeNameId || !(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    if (params && params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
    return ReadExeName(result, excepInfo);
}

HRESULT SampleApplication::ReadExeName(VARIANT* result, EXCEPINFO*)
{
    if (!result) return S_OK;
    V_VT(result) = VT_BSTR;
    V_BSTR(result) = ::SysAllocStringLen(mExeName.data(), static_cast<UINT>(mExeName.size()));
    return V_BSTR(result) ? S_OK : E_OUTOFMEMORY;
}

}  // namespace brisel3::samples
