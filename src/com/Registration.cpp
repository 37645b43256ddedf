#include "com/Registration.h"

#include <oleauto.h>

#include <optional>
#include <string>

#include <PBrisel3.h>

#include "automation/Boundary.h"
#include "automation/ModuleState.h"
#include "com/RegistrationTable.h"
#include "com/RegistryKey.h"
#include "shared/AutomationError.h"
#include "shared/ComPtr.h"
#include "shared/ScopeExit.h"

namespace brisel3::com {

namespace {

constexpr WORD kLibraryMajor = 1;
constexpr WORD kLibraryMinor = 0;
constexpr LCID kLibraryLocale = 0;

// The type library of a 64-bit build is described for Win64, so that both builds can be
// registered side by side, each under its own platform subkey.
constexpr SYSKIND kOwnSysKind = sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32;
constexpr Platform kOwnPlatform = sizeof(void*) == 8 ? Platform::Win64 : Platform::Win32;

std::wstring OwnTypeLibPlatformPath() { return TypeLibPlatformKey(kOwnPlatform); }

// The type library's entries of the table (TypeLib and Interface keys) come from the platform's
// own registration of the library: loaded through a name the loader can open, registered under
// the full path.
void RegisterTypeLibrary(const std::wstring& modulePath)
{
    ComPtr<ITypeLib> library;
    CallObject([&] { return ::LoadTypeLibEx(automation::ModulePath().c_str(), REGKIND_NONE, library.put()); });
    std::wstring path = modulePath;
    std::wstring helpDir;  // the registration has an empty help directory
    CallObject([&] { return ::RegisterTypeLib(library.get(), path.data(), helpDir.data()); });
}

// The path with its short names spelled out, so that a DLL registered through its long path and
// unregistered through its short one (or the other way round) is one entry of a module list;
// the path as given where the file cannot be found.
std::wstring LongPath(std::wstring_view path)
{
    const std::wstring given(path);
    std::wstring out(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetLongPathNameW(given.c_str(), out.data(), static_cast<DWORD>(out.size()));
        if (n == 0) return given;
        if (n < out.size()) {
            out.resize(n);
            return out;
        }
        out.resize(n);
    }
}

// One entry of the machine's part of the table (the event source). A caller who may not write
// there (not an administrator) registers the classes without it: the events are written all
// the same, without their message.
void RegisterMachineEntry(const RegistryEntry& entry)
{
    UniqueHKey key = CreateKeyIfAllowed(HKEY_LOCAL_MACHINE, entry.key, kOwnView);
    if (!key) return;
    switch (entry.kind) {
    case ValueKind::String:
        SetString(key.get(), entry.name, entry.value);
        break;
    case ValueKind::Dword:
        SetDword(key.get(), entry.name, static_cast<DWORD>(std::stoul(entry.value)));
        break;
    case ValueKind::ModuleList:
        SetString(key.get(), entry.name,
                  WithModule(ReadString(key.get(), entry.name).value_or(L""), LongPath(entry.value), &LongPath), REG_EXPAND_SZ);
        break;
    }
}

// The class and ProgID entries of the table, each key created in this build's own view, and
// the event source.
void RegisterServerEntries(const std::wstring& modulePath)
{
    for (const RegistryEntry& entry : RegistrationEntries(kOwnPlatform, modulePath)) {
        if (entry.writer != Writer::Server) continue;
        if (entry.root == Root::LocalMachine)
            RegisterMachineEntry(entry);
        else
            SetString(CreateKey(HKEY_CLASSES_ROOT, entry.key, kOwnView).get(), entry.name, entry.value);
    }
}

// Takes this DLL's path out of the machine's module lists (the event source's message file);
// a key whose list is left empty goes, with its other values. A registration of the other
// bitness, or of a copy elsewhere, keeps the key and its own path.
void UnregisterMachineEntries(const std::wstring& modulePath)
{
    for (const RegistryEntry& entry : RegistrationEntries(kOwnPlatform, modulePath)) {
        if (entry.root != Root::LocalMachine || entry.kind != ValueKind::ModuleList) continue;
        std::optional<std::wstring> list;
        {
            UniqueHKey key = OpenKeyIfAllowed(HKEY_LOCAL_MACHINE, entry.key, kOwnView);
            if (!key) continue;
            list = ReadString(key.get(), entry.name);
            if (!list) continue;
            const std::wstring rest = WithoutModule(*list, entry.value, &LongPath);
            if (!rest.empty()) {
                if (rest != *list) SetString(key.get(), entry.name, rest, REG_EXPAND_SZ);
                continue;
            }
        }
        DeleteTree(HKEY_LOCAL_MACHINE, entry.key, kOwnView);
    }
}

// What UnRegisterTypeLib removes, removed key by key: this build's platform entry, then, when no
// other platform's entry remains, the version key, the library key once empty, and the
// Interface key of _CBrisel3.
void RemoveTypeLibraryEntries()
{
    const std::wstring library = TypeLibKey();
    const std::wstring version = library + L"\\1.0";
    DeleteTree(HKEY_CLASSES_ROOT, OwnTypeLibPlatformPath(), kOwnView);
    if (HasSubkeys(HKEY_CLASSES_ROOT, version + L"\\0", kOwnView)) return;
    DeleteTree(HKEY_CLASSES_ROOT, version, kOwnView);
    if (!HasSubkeys(HKEY_CLASSES_ROOT, library, kOwnView)) DeleteTree(HKEY_CLASSES_ROOT, library, kOwnView);
    DeleteTree(HKEY_CLASSES_ROOT, InterfaceKey(), kOwnView);
}

// The type library's registration, with the Interface key of _CBrisel3. A library that is not
// registered counts as removed. UnRegisterTypeLib reads the registered path and loads the
// library from it again; where it cannot (a path longer than MAX_PATH), the entries are
// removed by hand.
void UnregisterTypeLibrary()
{
    if (!KeyExists(HKEY_CLASSES_ROOT, OwnTypeLibPlatformPath(), kOwnView)) return;
    if (FAILED(::UnRegisterTypeLib(LIBID_PBrisel3, kLibraryMajor, kLibraryMinor, kLibraryLocale, kOwnSysKind)))
        RemoveTypeLibraryEntries();
}

void Unregister(const std::wstring& modulePath)
{
    UnregisterMachineEntries(modulePath);
    DeleteTree(HKEY_CLASSES_ROOT, ClassKey(), kOwnView);

    // ProgID, TypeLib and Interface keys may be shared with a registration of the other
    // bitness; while that one remains, only this build's platform subkey of the type library
    // goes. (On a system with one registry view the check sees the class key just removed.)
    if (KeyExists(HKEY_CLASSES_ROOT, ClassKey(), kOtherView)) {
        DeleteTree(HKEY_CLASSES_ROOT, OwnTypeLibPlatformPath(), kOwnView);
        return;
    }
    UnregisterTypeLibrary();
    DeleteTree(HKEY_CLASSES_ROOT, ProgIdKey(), kOwnView);
}

}  // namespace

HRESULT RegisterServer() noexcept
{
    return automation::ServerBoundary([] {
        const std::wstring modulePath = automation::ModuleFullPath();
        // Leave nothing half written behind; the undo's own failure is dropped.
        ScopeExit undo([&]() noexcept { automation::ServerBoundary([&] { Unregister(modulePath); }); });
        RegisterTypeLibrary(modulePath);
        RegisterServerEntries(modulePath);
        undo.Dismiss();
    });
}

HRESULT UnregisterServer() noexcept { return automation::ServerBoundary([] { Unregister(automation::ModuleFullPath()); }); }

}  // namespace brisel3::com
