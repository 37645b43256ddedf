#pragma once
// What a registration of Brisel3.dll consists of, as plain data: every value below the classes
// root and below HKEY_LOCAL_MACHINE (the event source), and the keys it owns. DllRegisterServer
// writes the server's own entries from this table (the type library's come from the platform's
// type-library registration, which writes exactly the entries listed for it), and the build
// turns the same table into the per-user registration of the installer, which leaves out the
// machine's entries. Platform-independent, so it also builds on the host.
#include <string>
#include <string_view>
#include <vector>

namespace brisel3::com {

// The type library's platform subkey: win32 for the 32-bit DLL, win64 for the 64-bit one.
enum class Platform { Win32, Win64 };

// Who writes an entry when the server registers itself.
enum class Writer {
    Server,       // the registration code of the DLL
    TypeLibrary,  // the platform's type-library registration, from the library's contents
};

// How 64-bit Windows keeps a key: one per registry view (the class and interface keys, under
// Wow6432Node for the 32-bit view) or one key both views share (ProgID and type library).
enum class Sharing { PerView, Shared };

// Where an entry's key lives.
enum class Root {
    ClassesRoot,   // below HKEY_CLASSES_ROOT; a per-user install writes it below HKCU\Software\Classes
    LocalMachine,  // below HKEY_LOCAL_MACHINE, one key for both views; per-machine registration only
};

// How an entry's value is stored.
enum class ValueKind {
    String,  // REG_SZ
    Dword,   // REG_DWORD; the value holds its decimal digits
    // REG_EXPAND_SZ: the full paths of every registered DLL, separated by ';' (readers try each
    // in turn). A registration adds its own path (the entry's value) and an unregistration
    // removes it; the key goes with the last path.
    ModuleList,
};

struct RegistryEntry {
    std::wstring key;   // path below the root
    std::wstring name;  // value name; empty for the key's default value
    std::wstring value;
    Writer writer;
    Sharing sharing;
    Root root = Root::ClassesRoot;
    ValueKind kind = ValueKind::String;
};

// Every value a registration of the DLL at modulePath writes, in the order it is written.
std::vector<RegistryEntry> RegistrationEntries(Platform platform, const std::wstring& modulePath);

// The keys of a registration, for removing it.
std::wstring ProgId();
std::wstring ClassKey();                             // per view
std::wstring InterfaceKey();                         // per view
std::wstring ProgIdKey();                            // shared
std::wstring TypeLibKey();                           // shared
std::wstring TypeLibPlatformKey(Platform platform);  // shared key, one subkey per platform
std::wstring EventSourceKey();                       // below HKEY_LOCAL_MACHINE

// A ModuleList value with modulePath added at its end (any earlier mention of it taken out), or
// with every mention of it removed; empty items go. Two paths are the same when their
// canonical forms (the paths themselves without a canonical function; on Windows, the long
// forms of short names) are equal without regard to ASCII case.
using CanonicalPath = std::wstring (*)(std::wstring_view path);
std::wstring WithModule(std::wstring_view list, std::wstring_view modulePath, CanonicalPath canonical = nullptr);
std::wstring WithoutModule(std::wstring_view list, std::wstring_view modulePath, CanonicalPath canonical = nullptr);

std::wstring PlatformName(Platform platform);

}  // namespace brisel3::com
