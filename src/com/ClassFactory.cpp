/*
 * Makes CBrisel3 objects on request through COM's class factory interface. A factory adds to the
 * module's object count from construction to destruction, and LockServer changes the separate lock
 * count, so either one keeps CanUnload false.
 */
#include "com/ClassFactory.h"

#include <windows.h>

#include "automation/Boundary.h"
#include "automation/ModuleState.h"
#include "errorhandler/CBrisel3.h"

namespace brisel3::com {

// A class object counts as an object of the library while it exists.
ClassFactory::ClassFactory() noexcept { ObjectCreated(); }
ClassFactory::~ClassFactory() { ObjectDestroyed(); }

STDMETHODIMP ClassFactory::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) ClassFactory::AddRef() { return static_cast<ULONG>(::InterlockedIncrement(&references_)); }

STDMETHODIMP_(ULONG) ClassFactory::Release()
{
    // The new count is kept in a local because references_ no longer exists after the delete.
    const long left = ::InterlockedDecrement(&references_);
    if (left == 0) delete this;  // the object owns itself once handed out as COM
    return static_cast<ULONG>(left);
}

STDMETHODIMP ClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return ServerBoundary([&] {
        // The local reference ends with the body, so the client's hold on the object is the one
        // QueryInterface takes.
        ComPtr<CBrisel3> object = CBrisel3::Create();
        return object->QueryInterface(riid, ppv);
    });
}

STDMETHODIMP ClassFactory::LockServer(BOOL lock)
{
    // The lock belongs to the module, so it outlasts this class object.
    if (lock)
        LockAdded();
    else
        LockRemoved();
    return S_OK;
}

}  // namespace brisel3::com
