// The four exported server functions.
#include <windows.h>

#include <memory>

#include <PBrisel3.h>

#include "automation/Boundary.h"
#include "com/ClassFactory.h"
#include "automation/ModuleState.h"
#include "com/Registration.h"
#include "automation/TypeInfo.h"
#include "shared/ComPtr.h"

using namespace brisel3;

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    // While an object or a lock is still counted the DLL must stay loaded, so S_FALSE goes back
    // before the shared descriptions are released.
    if (!com::CanUnload()) return S_FALSE;
    com::ReleaseSharedInterfaceDescriptions();
    return S_OK;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (clsid != CLSID_CBrisel3) return CLASS_E_CLASSNOTAVAILABLE;
    return com::ServerBoundary([&] {
        // The allocation can throw, hence the boundary around it. Attach takes over the factory's
        // first reference and gives it up at return, so the client keeps only the one
        // QueryInterface handed out.
        auto factory = ComPtr<com::ClassFactory>::Attach(std::make_unique<com::ClassFactory>().release());
        return factory->QueryInterface(riid, ppv);
    });
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer()
{
    return com::RegisterServer();
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer()
{
    return com::UnregisterServer();
}
