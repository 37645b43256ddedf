/*
 * Describes the registration as a list of registry values and edits the semicolon-separated path
 * lists that several registrations share. The key functions give the paths that both
 * RegistrationEntries and the removal code use, so writing and removing agree on where a key
 * lives. Nothing here touches the registry: a caller writes the entries itself, or reads a stored
 * list, passes it through WithModule or WithoutModule and stores the result.
 */
#include "com/RegistrationTable.h"

#include "com/TypeLibraryNames.h"
#include "log/EventLog.h"

namespace brisel3::com {

namespace {

constexpr wchar_t kThreadingModel[] = L"Apartment";
// The automation marshaler, which the type-library registration names for a dual interface.
constexpr wchar_t kAutomationMarshaler[] = L"{00020424-0000-0000-C000-000000000046}";
// The library flags the compiled type library carries (LIBFLAG_FHASDISKIMAGE).
constexpr wchar_t kLibraryFlags[] = L"8";
constexpr wchar_t kLibraryLocale[] = L"0";
// The event types the source writes: errors only (EVENTLOG_ERROR_TYPE).
constexpr wchar_t kEventTypesSupported[] = L"1";

// RemoveTypeLibraryEntries spells the version out as 1.0, so a new library version has to be
// changed there too.
std::wstring TypeLibVersionKey() { return TypeLibKey() + L"\\" + idl::kLibraryVersion; }

// Folds only A to Z, independent of the locale; other letters must match exactly. The length check
// comes first, so the loop can index both texts.
bool SamePath(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto fold = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

// The list's items in order, empty ones and those that name leftOut dropped.
std::wstring Filtered(std::wstring_view list, std::wstring_view leftOut, CanonicalPath canonical)
{
    // Converted once before the loop, since it is compared with each item and the conversion may
    // ask the file system.
    const std::wstring leftOutKey = canonical ? canonical(leftOut) : std::wstring(leftOut);
    std::wstring out;
    while (!list.empty()) {
        const std::size_t end = list.find(L';');
        const std::wstring_view item = list.substr(0, end);
        // After the last item no separator is found: substr has taken the rest, and the emptied
        // list ends the loop.
        list = end == std::wstring_view::npos ? std::wstring_view() : list.substr(end + 1);
        // Canonical forms serve only the comparison; an item that stays keeps its stored spelling.
        // Without a canonical function, leaving b out of "A;;B;C" gives "A;C".
        if (item.empty() || SamePath(canonical ? canonical(item) : std::wstring(item), leftOutKey)) continue;
        if (!out.empty()) out += L';';
        out += item;
    }
    return out;
}

}  // namespace

std::wstring PlatformName(Platform platform) { return platform == Platform::Win64 ? L"win64" : L"win32"; }

std::wstring ProgId() { return std::wstring(idl::kLibraryName) + L"." + idl::kClassName; }
std::wstring ClassKey() { return std::wstring(L"CLSID\\") + idl::kClassId; }
std::wstring InterfaceKey() { return std::wstring(L"Interface\\") + idl::kInterfaceId; }
std::wstring ProgIdKey() { return ProgId(); }
std::wstring TypeLibKey() { return std::wstring(L"TypeLib\\") + idl::kLibraryId; }
std::wstring EventSourceKey() { return log::kEventSourceKey; }

// Removing the path before appending it makes a repeated registration harmless: adding X to "x;y"
// gives "y;X", not a second mention.
std::wstring WithModule(std::wstring_view list, std::wstring_view modulePath, CanonicalPath canonical)
{
    std::wstring out = Filtered(list, modulePath, canonical);
    if (!out.empty()) out += L';';
    return out.append(modulePath);
}

// An empty result means no other path is left, which UnregisterMachineEntries takes as the sign to
// delete the whole key.
std::wstring WithoutModule(std::wstring_view list, std::wstring_view modulePath, CanonicalPath canonical)
{
    return Filtered(list, modulePath, canonical);
}

std::wstring TypeLibPlatformKey(Platform platform)
{
    return TypeLibVersionKey() + L"\\" + kLibraryLocale + L"\\" + PlatformName(platform);
}

std::vector<RegistryEntry> RegistrationEntries(Platform platform, const std::wstring& modulePath)
{
    using enum Writer;
    using enum Sharing;
    const std::wstring progId = ProgId();
    const std::wstring classKey = ClassKey();
    const std::wstring interfaceKey = InterfaceKey();
    const std::wstring version = TypeLibVersionKey();
    // Entries marked TypeLibrary are skipped by RegisterServerEntries and only describe what the
    // platform writes. Where root and kind are left out, the defaults apply: the classes root and
    // a plain string.
    return {
        {version, L"", idl::kLibraryDescription, TypeLibrary, Shared},
        {TypeLibPlatformKey(platform), L"", modulePath, TypeLibrary, Shared},
        {version + L"\\FLAGS", L"", kLibraryFlags, TypeLibrary, Shared},
        {version + L"\\HELPDIR", L"", L"", TypeLibrary, Shared},
        {interfaceKey, L"", idl::kInterfaceName, TypeLibrary, PerView},
        {interfaceKey + L"\\ProxyStubClsid", L"", kAutomationMarshaler, TypeLibrary, PerView},
        {interfaceKey + L"\\ProxyStubClsid32", L"", kAutomationMarshaler, TypeLibrary, PerView},
        {interfaceKey + L"\\TypeLib", L"", idl::kLibraryId, TypeLibrary, PerView},
        {interfaceKey + L"\\TypeLib", L"Version", idl::kLibraryVersion, TypeLibrary, PerView},

        {classKey, L"", progId, Server, PerView},
        {classKey + L"\\InprocServer32", L"", modulePath, Server, PerView},
        {classKey + L"\\InprocServer32", L"ThreadingModel", kThreadingModel, Server, PerView},
        {classKey + L"\\ProgID", L"", progId, Server, PerView},
        {classKey + L"\\TypeLib", L"", idl::kLibraryId, Server, PerView},

        {progId, L"", progId, Server, Shared},
        {progId + L"\\CLSID", L"", idl::kClassId, Server, Shared},

        // The event source, so that Event Viewer renders the reports' events from this DLL's
        // message table: shared by both bitnesses, each adding its own path to the list.
        {EventSourceKey(), L"EventMessageFile", modulePath, Server, Shared, Root::LocalMachine, ValueKind::ModuleList},
        {EventSourceKey(), L"TypesSupported", kEventTypesSupported, Server, Shared, Root::LocalMachine, ValueKind::Dword},
    };
}

}  // namespace brisel3::com
