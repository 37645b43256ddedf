/*
 * Locates Brisel3.dll, makes objects from a loaded module and patches such a module's imports in
 * memory. Folders come from environment variables and pass through WindowsPath. CreateFromModule
 * calls the module's own DllGetClassObject, so the object comes from that module, whatever is
 * registered. Failures are thrown as std::runtime_error, except in RedirectImport, which returns
 * false.
 */
#include "LoadedServer.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace brisel3::test {

// "/srv/bin" becomes "Z:\srv\bin"; "C:/bin" only has its slash turned.
std::wstring WindowsPath(std::wstring path)
{
    if (!path.empty() && path.front() == L'/') path = L"Z:" + path;
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

std::wstring FolderFromEnvironment(const wchar_t* variable)
{
    const wchar_t* value = ::_wgetenv(variable);
    // An empty value counts as not set, which also keeps folder.back() below off an empty string.
    if (!value || !*value) throw std::runtime_error("test environment variable not set");
    std::wstring folder = WindowsPath(value);
    if (folder.back() != L'\\') folder += L'\\';
    return folder;
}

std::wstring RealDllPath() { return FolderFromEnvironment(L"BRISEL3_BIN") + L"Brisel3.dll"; }

// The object's code lives in the module, which must stay loaded until the last reference is
// released.
ComPtr<::_CBrisel3> CreateFromModule(HMODULE module)
{
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    const FARPROC address = ::GetProcAddress(module, "DllGetClassObject");
    if (!address) throw std::runtime_error("no DllGetClassObject");
    // The step through void (*)() keeps compilers from warning about a cast between unrelated
    // function types.
    const auto getClassObject = reinterpret_cast<GetClassObject>(reinterpret_cast<void (*)()>(address));
    ComPtr<IClassFactory> factory;
    if (FAILED(getClassObject(CLSID_CBrisel3, IID_IClassFactory, factory.put_void())))
        throw std::runtime_error("no class object");
    ComPtr<::_CBrisel3> object;
    if (FAILED(factory->CreateInstance(nullptr, IID__CBrisel3, object.put_void())))
        throw std::runtime_error("CreateInstance failed");
    return object;
}

bool RedirectImport(HMODULE module, const char* dll, const char* function, const void* replacement)
{
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // Without an import directory the address would be the module's base, and its header would be
    // read as descriptors.
    if (imports.VirtualAddress == 0) return false;
    for (auto* import = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); import->Name;
         ++import) {
        if (_stricmp(reinterpret_cast<const char*>(base + import->Name), dll) != 0) continue;
        // The loader overwrites the FirstThunk array with function addresses; the names survive in
        // OriginalFirstThunk. The two arrays run in parallel, so the third name belongs to the
        // third slot.
        const DWORD namesAt = import->OriginalFirstThunk ? import->OriginalFirstThunk : import->FirstThunk;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + namesAt);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            // An ordinal entry holds a number and not the offset of a name, so it must not be
            // followed.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
            DWORD old = 0;
            // The table may lie in read-only pages, so it is made writable for the one store and
            // then given its old protection back. Only calls that go through this slot reach the
            // replacement, which must match the function's signature and calling convention.
            if (!::VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old)) return false;
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            ::VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
            return true;
        }
    }
    return false;
}

}  // namespace brisel3::test
