#pragma once
// The library's private registry-settings object: texts, Booleans, doubles, binary blocks and
// 32-bit numbers below Software\<Company>\<AppName>\<Section> of its root (SettingsScope.h).
// Every member opens or creates the one key it needs and closes it before it returns, on every
// path. Registry failures are reported through the result (False, the caller's Default or
// ErrorCode), never raised; only SaveBinary raises, for an array that breaks its limits.
// The registry calls the members make are in RegistryCalls.h.
#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "settings/SettingsScope.h"

namespace brisel3::settings {

class CRegSettings : public SettingsScope {
public:
    // SetHKey, Company and AppName (put and get) and KeyPath come from SettingsScope.

    // key "*" is the section key's unnamed value. With an empty key the section's whole key
    // is deleted from the application key (from the root under HKEY_CLASSES_ROOT), Section
    // taken as the sub-key's name as it stands.
    VARIANT_BOOL DeleteSetting(std::wstring_view Section, std::wstring_view key = {}) const;
    // The stored number text read with ReadLeadingNumber, a "," read as "."; Default when the
    // value cannot be read.
    double GetSettingD(std::wstring_view Section, std::wstring_view key, double Default = 0) const;
    // True exactly when the stored text is "True".
    VARIANT_BOOL GetSettingB(std::wstring_view Section, std::wstring_view key, VARIANT_BOOL Default = VARIANT_FALSE) const;
    // The value's data as text without its terminating NUL, whatever its type; Default when the
    // key or value is missing, cannot be read or has size 0.
    std::wstring GetSetting(std::wstring_view Section, std::wstring_view key, std::wstring_view Default = {}) const;
    // The name at ValueIndex (from 0), EndCode past the last one, ErrorCode on any failure.
    // Both open the section's key with full access.
    std::wstring EnumerateValues(std::wstring_view Section, std::int32_t ValueIndex, const std::wstring& EndCode,
                                 const std::wstring& ErrorCode) const;
    std::wstring EnumerateKeys(std::wstring_view Section, std::int32_t ValueIndex, const std::wstring& EndCode,
                               const std::wstring& ErrorCode) const;
    // Stores NumberText(DSetting).
    VARIANT_BOOL SaveSettingD(std::wstring_view Section, std::wstring_view key, double DSetting) const;
    // Stores "True" or "False".
    VARIANT_BOOL SaveSettingB(std::wstring_view Section, std::wstring_view key, VARIANT_BOOL BSetting) const;
    // Stores Setting up to its first NUL as REG_SZ, creating the section's key when missing.
    VARIANT_BOOL SaveSetting(std::wstring_view Section, std::wstring_view key, std::wstring_view Setting) const;
    // Stores the array's bytes as REG_BINARY; the limits are checked once the key is open
    // (BinaryBlockLimits.h), so a rejected array leaves the section's key created and nothing stored.
    VARIANT_BOOL SaveBinary(std::wstring_view Section, std::wstring_view key, SAFEARRAY** Setting) const;
    // Stores LSetting as REG_DWORD, least significant byte first.
    VARIANT_BOOL SaveDword(std::wstring_view Section, std::wstring_view key, std::int32_t LSetting) const;
};

}  // namespace brisel3::settings
