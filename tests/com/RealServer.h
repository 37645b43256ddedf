#pragma once
// The real Brisel3.dll of this tree, loaded with LoadLibrary and reached only through its
// exported server functions, as COM itself reaches it.
#include <windows.h>

#include <string>

#include <PBrisel3.h>

#include "LoadedServer.h"
#include "shared/ComPtr.h"
#include "shared/UniqueHandle.h"

namespace brisel3::test {

class RealServer {
public:
    explicit RealServer(const std::wstring& path = RealDllPath());

    HMODULE Module() const { return mLibrary.get(); }
    HRESULT CanUnloadNow() const { return mCanUnloadNow(); }
    HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** object) const { return mGetClassObject(clsid, iid, object); }
    HRESULT Register() const { return mRegister(); }
    HRESULT Unregister() const { return mUnregister(); }

    // A new object from the class object, with the caller's one reference.
    ComPtr<::_CBrisel3> Create() const;
    // FreeLibrary; the function pointers are not used afterwards.
    void Unload() { mLibrary.reset(); }

private:
    using Function = HRESULT(STDAPICALLTYPE*)();
    using GetClassObjectFunction = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);

    UniqueLibrary mLibrary;
    Function mCanUnloadNow = nullptr;
    GetClassObjectFunction mGetClassObject = nullptr;
    Function mRegister = nullptr;
    Function mUnregister = nullptr;
};

// The registration of the class in this build's registry view as a test found it; put back
// (or removed again) when the snapshot goes, so that the shared test prefix stays as it was.
class RegistrationSnapshot {
public:
    RegistrationSnapshot();
    ~RegistrationSnapshot();
    RegistrationSnapshot(const RegistrationSnapshot&) = delete;
    RegistrationSnapshot& operator=(const RegistrationSnapshot&) = delete;

private:
    std::wstring mServerPath;  // empty when nothing was registered
};

}  // namespace brisel3::test
