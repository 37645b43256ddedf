#pragma once
// An object's IUnknown kept apart from its IDispatch, as tear-off and aggregated objects have
// it: QueryInterface and the reference count are the object's, and any call made through this
// pointer as if it were the object's IDispatch is counted and fails.
#include <windows.h>
#include <oaidl.h>

namespace brisel3::test {

class SeparateUnknown final : public IDispatch {
public:
    // owner: the object's main interface; it answers every other IID and counts the references.
    explicit SeparateUnknown(IUnknown& owner) : mOwner(owner) {}
    SeparateUnknown(const SeparateUnknown&) = delete;
    SeparateUnknown& operator=(const SeparateUnknown&) = delete;

    int wrongCalls = 0;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return mOwner.QueryInterface(riid, ppv);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return mOwner.AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return mOwner.Release(); }
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return Wrong(); }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return Wrong(); }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return Wrong(); }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return Wrong(); }

private:
    HRESULT Wrong()
    {
        ++wrongCalls;
        return E_UNEXPECTED;
    }

    IUnknown& mOwner;
};

}  // namespace brisel3::test
