// Host tool: prints the registration table of Brisel3.dll as an NSIS include, for installs
// that register the library for the current user only (below HKCU\Software\Classes) without
// running the DLL. For each platform (win32, win64) it defines
//   !insertmacro Brisel3WriteUserKeys_<platform> DLL VIEWKEY
//   !insertmacro Brisel3DeleteUserKeys_<platform> VIEWKEY OTHERVIEWKEY
// VIEWKEY is the folder of this view's per-view keys below Software\Classes: "" for the native
// view, "Wow6432Node\" for the 32-bit view on 64-bit Windows (write it with SetRegView 64);
// OTHERVIEWKEY is the other bitness's. Removal mirrors DllUnregisterServer: the ProgID and the
// type library go with the last bitness registered; before that only this platform's subkey.
// The table's entries below HKEY_LOCAL_MACHINE (the event source) are not per-user: they are
// left out, and a per-machine install writes them through regsvr32.
// Usage: registration_nsh OUTPUT
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

#include "com/RegistrationTable.h"

using namespace brisel3::com;

namespace {

// Stand-ins for the macro parameters, which Quoted writes as ${...}.
constexpr wchar_t kModuleMarker[] = L"\x1";
constexpr wchar_t kViewMarker[] = L"\x2";
constexpr wchar_t kOtherViewMarker[] = L"\x3";

// NSIS text in double quotes; the table holds ASCII only.
std::string Quoted(const std::wstring& text)
{
    std::string out = "\"";
    for (const wchar_t c : text) {
        if (c == kModuleMarker[0]) {
            out += "${DLL}";
        } else if (c == kViewMarker[0]) {
            out += "${VIEWKEY}";
        } else if (c == kOtherViewMarker[0]) {
            out += "${OTHERVIEWKEY}";
        } else if (c == L'$') {
            out += "$$";
        } else if (c == L'"') {
            out += "$\\\"";
        } else if (c > 0 && c < 0x80) {
            out += static_cast<char>(c);
        } else {
            throw std::runtime_error("registration_nsh: a character outside ASCII in the registration table");
        }
    }
    return out + "\"";
}

std::wstring UserKey(const std::wstring& key, Sharing sharing, const wchar_t* view = kViewMarker)
{
    return L"Software\\Classes\\" + (sharing == Sharing::PerView ? std::wstring(view) : std::wstring()) + key;
}

void WritePlatform(std::ostream& out, Platform platform)
{
    const std::wstring platformName = PlatformName(platform);
    const std::string name(platformName.begin(), platformName.end());
    out << "!macro Brisel3WriteUserKeys_" << name << " DLL VIEWKEY\n";
    for (const RegistryEntry& entry : RegistrationEntries(platform, kModuleMarker)) {
        // The machine's entries (the event source) need an administrator: a per-user install
        // leaves them out, and its events are written without their message.
        if (entry.root != Root::ClassesRoot) continue;
        out << "  WriteRegStr HKCU " << Quoted(UserKey(entry.key, entry.sharing)) << ' '
            << Quoted(entry.name) << ' ' << Quoted(entry.value) << '\n';
    }
    out << "!macroend\n\n";

    out << "!macro Brisel3DeleteUserKeys_" << name << " VIEWKEY OTHERVIEWKEY\n"
        << "  DeleteRegKey HKCU " << Quoted(UserKey(ClassKey(), Sharing::PerView)) << '\n'
        << "  DeleteRegKey HKCU " << Quoted(UserKey(InterfaceKey(), Sharing::PerView)) << '\n'
        << "  DeleteRegKey HKCU " << Quoted(UserKey(TypeLibPlatformKey(platform), Sharing::Shared)) << '\n'
        << "  ReadRegStr $R9 HKCU " << Quoted(UserKey(ClassKey() + L"\\InprocServer32", Sharing::PerView, kOtherViewMarker))
        << " \"\"\n"
        << "  StrCmp $R9 \"\" 0 +3\n"
        << "    DeleteRegKey HKCU " << Quoted(UserKey(TypeLibKey(), Sharing::Shared)) << '\n'
        << "    DeleteRegKey HKCU " << Quoted(UserKey(ProgIdKey(), Sharing::Shared)) << '\n'
        << "!macroend\n\n";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: registration_nsh OUTPUT\n";
        return 2;
    }
    try {
        std::ofstream out(argv[1], std::ios::binary);
        out << "; Generated at build time from the registration table of Brisel3.dll "
               "(src/com/RegistrationTable.cpp).\n\n";
        WritePlatform(out, Platform::Win32);
        WritePlatform(out, Platform::Win64);
        out.close();
        if (!out) throw std::runtime_error(std::string("registration_nsh: cannot write ") + argv[1]);
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    return 0;
}
