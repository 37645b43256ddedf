// Host tool: prints the registration table of Brisel3.dll as a WiX fragment, for the Windows
// Installer packages: the same values DllRegisterServer writes, as Registry rows below
// HKLM\Software\Classes and the event source below HKLM\SYSTEM, with no self-registration.
// Components:
//   Brisel3Registration_<platform>  every value of this bitness: the per-view keys and every
//                                   value that names the DLL (its path is [#Brisel3Dll]);
//                                   64-bit on win64, so it lands in the 64-bit view
//   Brisel3RegistrationShared       the values both views share and both bitnesses write alike
//                                   (ProgID, type library version)
//   Brisel3EventSource              the machine's entries (the event source)
// The last two are one component of both packages, as Windows Installer's component rules
// want of resources that two products install: the same GUID, the same rows, the same
// attributes (32-bit in the x64 package too; their keys are not redirected, so the 32-bit view
// writes the same keys as the 64-bit one), in TARGETDIR in both. Windows Installer counts the
// products that install it and removes it with the last one. The event source's module list
// is the one value whose data differs between the packages (its row is the same text in
// both, resolved at install time): it names the other bitness's DLL when
// its class is registered (found at install time by a registry search of the other view's
// class), then this package's, the list regsvr32 of both writes in the order of installation.
// A component that another product still holds is left untouched by a removal, so the list
// keeps the path of the package removed first until the other one goes (or is repaired with
// its machine entries rewritten).
// The fragment defines the component group Brisel3Registration for the feature to reference;
// the search for the other bitness's DLL goes to an include beside it, OUTPUT's name with
// Search.wxi for .wxs (wixl takes a property's search only in the product).
// Usage: registration_wxs win32|win64 OUTPUT
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "com/RegistrationTable.h"

using namespace brisel3::com;

namespace {

// Fixed for the life of the product: a component's GUID names the same resources in every
// version, so that upgrades and the two packages agree on who owns what.
constexpr char kSharedGuid[] = "{5D0B6E0C-3C1B-4E4A-9A7E-2F6C1D3B8A41}";
constexpr char kWin32Guid[] = "{A3E2F0B4-6D7C-4B1E-8F2A-91C4D5E6F702}";
constexpr char kWin64Guid[] = "{C7B1D2E3-F4A5-4B6C-9D8E-0F1A2B3C4D53}";
constexpr char kEventSourceGuid[] = "{2E9A4C71-8B3D-4F06-A5E2-6D1C0B7F9E38}";

// The property the registry search fills with the other bitness's DLL path.
constexpr char kOtherModuleProperty[] = "BRISEL3OTHERMODULE";

// Where the file's full path goes in a Registry row.
constexpr wchar_t kModuleMarker[] = L"\x1";
constexpr char kModuleReference[] = "[#Brisel3Dll]";

// XML attribute text of a formatted column: [ and ] escaped as [\x] (a braced GUID is left
// alone by the formatter). wixl itself doubles a string value's leading #, so that it stays a
// string.
std::string Attribute(const std::wstring& text)
{
    std::string out;
    for (const wchar_t c : text) {
        if (c == kModuleMarker[0]) {
            out += kModuleReference;
        } else if (c == L'[' || c == L']') {
            out += "[\\";
            out += static_cast<char>(c);
            out += ']';
        } else if (c == L'&') {
            out += "&amp;";
        } else if (c == L'<') {
            out += "&lt;";
        } else if (c == L'>') {
            out += "&gt;";
        } else if (c == L'"') {
            out += "&quot;";
        } else if (c > 0 && c < 0x80) {
            out += static_cast<char>(c);
        } else {
            throw std::runtime_error("registration_wxs: a character outside ASCII in the registration table");
        }
    }
    return out;
}

// The include beside the fragment: Brisel3Registration.wxs -> Brisel3RegistrationSearch.wxi.
std::string SearchPath(std::string fragment)
{
    if (fragment.ends_with(".wxs")) fragment.resize(fragment.size() - 4);
    return fragment + "Search.wxi";
}

bool NamesModule(const RegistryEntry& entry) { return entry.value.find(kModuleMarker) != std::wstring::npos; }

// Shared keys that hold the same value whichever bitness writes them.
bool BelongsToShared(const RegistryEntry& entry) { return entry.sharing == Sharing::Shared && !NamesModule(entry); }

// The key below HKLM of an entry.
std::string MachineKey(const RegistryEntry& entry)
{
    return (entry.root == Root::ClassesRoot ? "Software\\Classes\\" : "") + Attribute(entry.key);
}

void WriteValue(std::ostream& out, const RegistryEntry& entry, bool keyPath)
{
    out << "      <RegistryValue Root=\"HKLM\" Key=\"" << MachineKey(entry) << '"';
    if (!entry.name.empty()) out << " Name=\"" << Attribute(entry.name) << '"';
    switch (entry.kind) {
    case ValueKind::String:
        out << " Type=\"string\" Value=\"" << Attribute(entry.value) << '"';
        break;
    case ValueKind::Dword:
        out << " Type=\"integer\" Value=\"" << std::stoul(entry.value) << '"';
        break;
    case ValueKind::ModuleList:
        // The other DLL's path and a separator when the search found it ({...} is empty when
        // its property is), then this one's. wixl writes an expandable value as it stands,
        // without REG_EXPAND_SZ's prefix #%: the value carries it.
        out << " Type=\"expandable\" Value=\"#%{[" << kOtherModuleProperty << "];}" << Attribute(entry.value) << '"';
        break;
    }
    if (keyPath) out << " KeyPath=\"yes\"";
    out << "/>\n";
}

// The key path of a component: the value that shows whether the registration is there.
bool IsKeyPath(const RegistryEntry& entry, std::wstring_view key)
{
    return entry.key == key && entry.name.empty();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || (std::string_view(argv[1]) != "win32" && std::string_view(argv[1]) != "win64")) {
        std::cerr << "usage: registration_wxs win32|win64 OUTPUT\n";
        return 2;
    }
    const Platform platform = std::string_view(argv[1]) == "win64" ? Platform::Win64 : Platform::Win32;
    const std::string name = argv[1];
    try {
        const auto entries = RegistrationEntries(platform, kModuleMarker);
        const std::wstring classModule = ClassKey() + L"\\InprocServer32";

        // The other bitness's DLL: the path its class registration names, in its own view.
        // wixl takes a search in the product only, so it is an include of its own, written
        // first: a failed run leaves no fragment without it.
        const std::string searchPath = SearchPath(argv[2]);
        std::ofstream search(searchPath, std::ios::binary);
        search << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                  "<!-- Generated at build time from the registration table of Brisel3.dll "
                  "(src/com/RegistrationTable.cpp). -->\n"
                  "<Include>\n";
        const Platform other = platform == Platform::Win64 ? Platform::Win32 : Platform::Win64;
        int searches = 0;
        for (const RegistryEntry& entry : RegistrationEntries(other, kModuleMarker)) {
            if (entry.root != Root::ClassesRoot || !IsKeyPath(entry, classModule)) continue;
            ++searches;
            search << "  <Property Id=\"" << kOtherModuleProperty << "\">\n"
                   << "    <RegistrySearch Id=\"Brisel3OtherModule\" Root=\"HKLM\" Key=\"" << MachineKey(entry)
                   << "\" Name=\"" << Attribute(entry.name) << "\" Type=\"raw\" Win64=\""
                   << (other == Platform::Win64 ? "yes" : "no") << "\"/>\n"
                   << "  </Property>\n";
        }
        if (searches != 1) throw std::runtime_error("registration_wxs: the table names the class's module not once");
        search << "</Include>\n";
        search.close();
        if (!search) throw std::runtime_error("registration_wxs: cannot write " + searchPath);

        std::ofstream out(argv[2], std::ios::binary);
        out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
               "<!-- Generated at build time from the registration table of Brisel3.dll "
               "(src/com/RegistrationTable.cpp). -->\n"
               "<Wix xmlns=\"http://schemas.microsoft.com/wix/2006/wi\">\n"
               "<Fragment>\n"
               "  <DirectoryRef Id=\"INSTALLBIN\">\n";

        const char* const bitness = platform == Platform::Win64 ? " Win64=\"yes\"" : "";
        out << "    <Component Id=\"Brisel3Registration_" << name << "\" Guid=\""
            << (platform == Platform::Win64 ? kWin64Guid : kWin32Guid) << '"' << bitness << ">\n";
        for (const RegistryEntry& entry : entries)
            if (entry.root == Root::ClassesRoot && !BelongsToShared(entry))
                WriteValue(out, entry, IsKeyPath(entry, classModule));
        out << "    </Component>\n"
               "  </DirectoryRef>\n";

        // The components both packages hold: 32-bit, outside the package's own folders.
        out << "  <DirectoryRef Id=\"TARGETDIR\">\n";
        out << "    <Component Id=\"Brisel3RegistrationShared\" Guid=\"" << kSharedGuid << "\" Win64=\"no\">\n";
        const std::wstring progIdClass = ProgIdKey() + L"\\CLSID";
        for (const RegistryEntry& entry : entries)
            if (entry.root == Root::ClassesRoot && BelongsToShared(entry))
                WriteValue(out, entry, IsKeyPath(entry, progIdClass));
        out << "    </Component>\n";

        out << "    <Component Id=\"Brisel3EventSource\" Guid=\"" << kEventSourceGuid << "\" Win64=\"no\">\n";
        for (const RegistryEntry& entry : entries)
            if (entry.root == Root::LocalMachine)
                WriteValue(out, entry, entry.kind == ValueKind::ModuleList);
        out << "    </Component>\n"
               "  </DirectoryRef>\n";

        out << "  <ComponentGroup Id=\"Brisel3Registration\">\n"
               "    <ComponentRef Id=\"Brisel3Registration_" << name << "\"/>\n"
               "    <ComponentRef Id=\"Brisel3RegistrationShared\"/>\n"
               "    <ComponentRef Id=\"Brisel3EventSource\"/>\n"
               "  </ComponentGroup>\n"
               "</Fragment>\n"
               "</Wix>\n";
        out.close();
        if (!out) throw std::runtime_error(std::string("registration_wxs: cannot write ") + argv[2]);
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    return 0;
}
