#pragma once
// Base of an automation object with one dual interface: reference counting, QueryInterface for
// IUnknown, IDispatch, the interface and ISupportErrorInfo, and an IDispatch driven by the
// interface's type description in this module's type library, loaded once for the module.
#include <windows.h>
#include <oaidl.h>

#include <atomic>

#include "automation/Boundary.h"
#include "automation/ConvertingInvoke.h"
#include "automation/ModuleState.h"
#include "automation/InterfaceDescription.h"
#include "shared/ComPtr.h"

namespace brisel3::automation {

template <typename Interface, const IID& InterfaceId>
class DualObject : public Interface, public ISupportErrorInfo {
public:
    DualObject(const DualObject&) = delete;
    DualObject& operator=(const DualObject&) = delete;

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == InterfaceId) {
            *ppv = static_cast<Interface*>(this);
        } else if (riid == IID_ISupportErrorInfo) {
            *ppv = static_cast<ISupportErrorInfo*>(this);
        } else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++mReferences); }
    STDMETHODIMP_(ULONG) Release() override
    {
        const long left = --mReferences;
        if (left == 0) delete this;  // the object owns itself once handed out as COM
        return static_cast<ULONG>(left);
    }

    // IDispatch
    STDMETHODIMP GetTypeInfoCount(UINT* count) override
    {
        if (!count) return E_POINTER;
        *count = 1;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT index, LCID, ITypeInfo** info) override
    {
        if (!info) return E_POINTER;
        *info = nullptr;
        if (index != 0) return DISP_E_BADINDEX;
        const HRESULT hr = EnsureTypeInfo();
        if (FAILED(hr)) return hr;
        *info = ComPtr<ITypeInfo>(mDescription.info).Detach();
        return S_OK;
    }
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
        const HRESULT hr = EnsureTypeInfo();
        if (FAILED(hr)) return hr;
        return mDescription.info->GetIDsOfNames(names, count, ids);
    }
    STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* excepInfo, UINT* argError) override
    {
        // Before anything else: converting the arguments runs the client's code (an object's
        // default value read as text, QueryInterface of an object passed as IUnknown), which
        // may release the client's last reference.
        const ComPtr<Interface> keepAlive = HoldForCall();
        if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
        const HRESULT hr = EnsureTypeInfo();
        if (FAILED(hr)) return hr;
        Interface* self = static_cast<Interface*>(this);
        // The platform's dispatcher for every call it can carry out.
        if (mDescription.DispatcherCannotInvoke(id))
            return InvokeConvertingArguments(*mDescription.info.get(), self, id, flags, params, result, excepInfo, argError);
        return mDescription.info->Invoke(self, id, flags, params, result, excepInfo, argError);
    }

    // ISupportErrorInfo
    STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override { return riid == InterfaceId ? S_OK : S_FALSE; }

protected:
    DualObject() noexcept { ObjectCreated(); }
    virtual ~DualObject() { ObjectDestroyed(); }

    // Runs one method of the interface: holds a reference for the call's duration, so that a
    // client releasing its last reference meanwhile does not destroy the object under it, and
    // turns any error into the method's failure HRESULT.
    template <typename Body>
    HRESULT Method(Body&& body) noexcept
    {
        const ComPtr<Interface> keepAlive = HoldForCall();
        return Boundary(InterfaceId, body);
    }

private:
    // The reference a running call holds on its object, released when the call returns; the
    // object goes then if the client has meanwhile released its own.
    ComPtr<Interface> HoldForCall() noexcept { return ComPtr<Interface>(static_cast<Interface*>(this)); }

    HRESULT EnsureTypeInfo() noexcept
    {
        if (mDescription.info) return S_OK;
        return Boundary(InterfaceId, [&] { mDescription = SharedInterfaceDescription(InterfaceId); });
    }

    std::atomic<long> mReferences{1};
    InterfaceDescription mDescription;  // the module's shared one
};

}  // namespace brisel3::automation
