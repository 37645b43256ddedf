#include "com/RegistrationTable.h"

#include "com/TypeLibraryNames.h"

namespace brisel3::com {

namespace {

constexpr wchar_t kThreadingModel[] = L"Apartment";
// The automation marshaler, which the type-library registration names for a dual interface.
constexpr wchar_t kAutomationMarshaler[] = L"{00020424-0000-0000-C000-000000000046}";
// The library flags the compiled type library carries (LIBFLAG_FHASDISKIMAGE).
constexpr wchar_t kLibraryFlags[] = L"8";
constexpr wchar_t kLibraryLocale[] = L"0";

std::wstring TypeLibVersionKey() { return TypeLibKey() + L"\\" + idl::kLibraryVersion; }

}  // namespace

std::wstring PlatformName(Platform platform) { return platform == Platform::Win64 ? L"win64" : L"win32"; }

std::wstring ProgId() { return std::wstring(idl::kLibraryName) + L"." + idl::kClassName; }
std::wstring ClassKey() { return std::wstring(L"CLSID\\") + idl::kClassId; }
std::wstring InterfaceKey() { return std::wstring(L"Interface\\") + idl::kInterfaceId; }
std::wstring ProgIdKey() { return ProgId(); }
std::wstring TypeLibKey() { return std::wstring(L"TypeLib\\") + idl::kLibraryId; }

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
    };
}

}  // namespace brisel3::com
