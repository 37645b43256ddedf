// The in-process server: the module's entry point, its class table, the class object and the
// four exported functions. Registration is in Registration.cpp.
#include <windows.h>

#include <atomic>
#include <memory>

#include <PBrisel3.h>

#include "automation/Boundary.h"
#include "automation/ModuleState.h"
#include "automation/InterfaceDescription.h"
#include "com/Registration.h"
#include "errorhandler/CBrisel3.h"
#include "log/EventLog.h"
#include "log/LogFileLock.h"
#include "shared/ComPtr.h"

namespace brisel3::com {

namespace {

// Makes a new object and hands out the requested interface of it.
using Creator = HRESULT (*)(REFIID riid, void** ppv);

template <typename Object>
HRESULT CreateObject(REFIID riid, void** ppv)
{
    ComPtr<Object> object = Object::Create();
    return object->QueryInterface(riid, ppv);
}

// The classes a client can create.
struct CreatableClass {
    const CLSID& clsid;
    Creator create;
};

const CreatableClass kClasses[] = {
    {CLSID_CBrisel3, &CreateObject<errorhandler::CBrisel3>},
};

// The class object of one class; every CreateInstance makes a new object. A class object
// counts as an object of the library while it exists.
class ClassFactory final : public IClassFactory {
public:
    explicit ClassFactory(Creator create) noexcept : mCreate(create) { automation::ObjectCreated(); }
    ClassFactory(const ClassFactory&) = delete;
    ClassFactory& operator=(const ClassFactory&) = delete;
    ~ClassFactory() { automation::ObjectDestroyed(); }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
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

    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++mReferences); }

    STDMETHODIMP_(ULONG) Release() override
    {
        const long left = --mReferences;
        if (left == 0) delete this;  // the object owns itself once handed out as COM
        return static_cast<ULONG>(left);
    }

    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        return automation::ServerBoundary([&] { return mCreate(riid, ppv); });
    }

    STDMETHODIMP LockServer(BOOL lock) override
    {
        if (lock)
            automation::LockAdded();
        else
            automation::LockRemoved();
        return S_OK;
    }

private:
    Creator mCreate;
    std::atomic<long> mReferences{1};
};

}  // namespace

}  // namespace brisel3::com

using namespace brisel3;

// Keeps the module handle, which registration and the type library need; nothing else runs
// at load or unload.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/)
{
    if (reason == DLL_PROCESS_ATTACH) automation::SetModuleHandle(instance);
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    if (!automation::CanUnload()) return S_FALSE;
    automation::ReleaseSharedInterfaceDescriptions();
    log::ReleaseLogFileLocks();
    log::ReleaseEventSource();
    return S_OK;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    for (const com::CreatableClass& entry : com::kClasses) {
        if (clsid != entry.clsid) continue;
        return automation::ServerBoundary([&] {
            auto factory = ComPtr<com::ClassFactory>::Attach(std::make_unique<com::ClassFactory>(entry.create).release());
            return factory->QueryInterface(riid, ppv);
        });
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() { return com::RegisterServer(); }

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() { return com::UnregisterServer(); }
