#pragma once
// Where a settings object reads and writes: its company, application name and registry root,
// and the key path of a section below that root.
#include <cstdint>
#include <string>
#include <string_view>

namespace brisel3::settings {

// Root key handle values, as the registry functions take them.
namespace root {
inline constexpr std::uint32_t ClassesRoot = 0x80000000u;
inline constexpr std::uint32_t CurrentUser = 0x80000001u;
inline constexpr std::uint32_t LocalMachine = 0x80000002u;
}  // namespace root

inline constexpr std::wstring_view kDefaultCompany = L"Ekro";
inline constexpr std::wstring_view kDefaultAppName = L"6.0";

class SettingsScope {
public:
    // 1 selects HKEY_CURRENT_USER, 2 HKEY_LOCAL_MACHINE, 3 HKEY_CLASSES_ROOT; any other value
    // leaves the root as it was.
    void SetHKey(const std::int32_t& hKey);
    std::uint32_t HKey() const noexcept { return mHKey; }

    // An empty NewVal restores the default; any other is kept without its outer blanks.
    void Company(std::wstring_view NewVal);
    const std::wstring& Company() const noexcept { return mCompany; }
    void AppName(std::wstring_view NewVal);
    const std::wstring& AppName() const noexcept { return mAppName; }

    // The path of Section's key relative to the root.
    std::wstring KeyPath(std::wstring_view Section) const;

private:
    std::wstring mCompany{kDefaultCompany};
    std::wstring mAppName{kDefaultAppName};
    std::uint32_t mHKey = root::CurrentUser;
};

}  // namespace brisel3::settings
