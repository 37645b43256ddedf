/*
 * Puts a log of the Raise calls and a set of failure switches in front of the sample error object,
 * which does the work when no switch applies.
 */
#include "FakeErrObject.h"

#include <memory>
#include <utility>

namespace brisel3::test {

ComPtr<FakeErrObject> FakeErrObject::Create()
{
    return ComPtr<FakeErrObject>::Attach(std::make_unique<FakeErrObject>().release());
}

HRESULT FakeErrObject::Fail(HRESULT code) const
{
    // Set before the return, so a client that asks for the thread's error information after the
    // failed getter finds this text.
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
    // Emptied before it runs, so a hook that queries this object again is not re-entered.
    if (auto hook = std::exchange(whenQueried, nullptr)) hook();
    if (ppv && riid == IID_IUnknown) {
        *ppv = Unknown();
        AddRef();
        return S_OK;
    }
    return SampleErrObject::QueryInterface(riid, ppv);
}

STDMETHODIMP FakeErrObject::get_Number(LONG* value)
{
    // An injected failure leaves value unwritten, as in the other two getters.
    return failGetters ? Fail(*failGetters) : SampleErrObject::get_Number(value);
}

STDMETHODIMP FakeErrObject::get_Source(BSTR* value)
{
    return failGetters ? Fail(*failGetters) : SampleErrObject::get_Source(value);
}

STDMETHODIMP FakeErrObject::get_Description(BSTR* value)
{
    return failGetters ? Fail(*failGetters) : SampleErrObject::get_Description(value);
}

STDMETHODIMP FakeErrObject::Raise(LONG Number, VARIANT* Source, VARIANT* Description, VARIANT* HelpFile,
                                  VARIANT* HelpContext)
{
    // Logged before the outcome is decided, so raises that fail are recorded as well.
    raiseCalls.push_back({Number, IsMissing(Source), IsMissing(Description), IsMissing(HelpFile), IsMissing(HelpContext)});
    if (!raiseSucceeds) return SampleErrObject::Raise(Number, Source, Description, HelpFile, HelpContext);
    Keep(Number, Source, Description, HelpFile, HelpContext);
    return S_OK;
}

}  // namespace brisel3::test
