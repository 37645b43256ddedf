/*
 * Loads a COM server DLL by path and binds its four entry points, throwing if the load or a lookup
 * fails. The registration snapshot reads the registered server path when built; when destroyed, it
 * uses temporary servers to unregister one DLL and register the saved one again.
 */
#include "RealServer.h"

#include <stdexcept>

namespace brisel3::test {

namespace {

template <typename F>
F Export(HMODULE module, const char* name)
{
    const FARPROC address = ::GetProcAddress(module, name);
    if (!address) throw std::runtime_error(std::string("missing export ") + name);
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(address));
}

}  // namespace

RealServer::RealServer(const std::wstring& path) : mLibrary(::LoadLibraryW(path.c_str()))
{
    if (!mLibrary) throw std::runtime_error("cannot load Brisel3.dll");
    mCanUnloadNow = Export<Function>(mLibrary.get(), "DllCanUnloadNow");
    mGetClassObject = Export<GetClassObjectFunction>(mLibrary.get(), "DllGetClassObject");
    mRegister = Export<Function>(mLibrary.get(), "DllRegisterServer");
    mUnregister = Export<Function>(mLibrary.get(), "DllUnregisterServer");
}

ComPtr<::_CBrisel3> RealServer::Create() const { return CreateFromModule(Module()); }

RegistrationSnapshot::RegistrationSnapshot()
{
    // Picks the registry view by pointer size: 8 bytes reads the 64-bit view, otherwise the 32-bit
    // one.
    constexpr REGSAM view = sizeof(void*) == 8 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
    UniqueHKey key;
    if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID\\{7B61AA78-594A-48B3-A8C5-6AC8012409E7}\\InprocServer32", 0,
                        KEY_READ | view, key.put()) != ERROR_SUCCESS)
        return;
    wchar_t path[MAX_PATH + 1] = {};
    // One wchar_t less than the zeroed buffer, so path stays terminated even if the stored string
    // isn't.
    DWORD size = MAX_PATH * sizeof(wchar_t);
    if (::RegQueryValueExW(key.get(), nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(path), &size) == ERROR_SUCCESS)
        mServerPath = path;
}

RegistrationSnapshot::~RegistrationSnapshot()
{
    try {
        // Must come before Register, or it could remove the entries just restored.
        RealServer(RealDllPath()).Unregister();
        if (!mServerPath.empty()) RealServer(mServerPath).Register();
    } catch (...) {
        // The registered DLL is gone; nothing to put back.
    }
}

}  // namespace brisel3::test
