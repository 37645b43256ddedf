#pragma once
// What a registration of Brisel3.dll consists of, as plain data: every REG_SZ value below the
// classes root, and the keys it owns. DllRegisterServer writes the server's own entries from
// this table (the type library's come from the platform's type-library registration, which
// writes exactly the entries listed for it), and the build turns the same table into the
// per-user registration of the installer. Platform-independent, so it also builds on the host.
#include <string>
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

struct RegistryEntry {
    std::wstring key;   // path below the classes root
    std::wstring name;  // value name; empty for the key's default value
    std::wstring value;
    Writer writer;
    Sharing sharing;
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

std::wstring PlatformName(Platform platform);

}  // namespace brisel3::com
