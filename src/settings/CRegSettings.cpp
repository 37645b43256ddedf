// The object core: the text members GetSetting, SaveSetting and DeleteSetting, on which the
// typed members build (CRegSettingsTypedAndEnumeration.cpp).
#include "settings/CRegSettings.h"

#include "settings/RegistryCalls.h"
#include "shared/AnsiText.h"
#include "shared/UniqueHandle.h"

namespace brisel3 {

std::wstring CRegSettings::GetSetting(std::wstring_view Section, std::wstring_view key, std::wstring_view Default) const
{
    UniqueHKey sectionKey;
    if (registry::OpenKey(HKey(), KeyPath(Section), registry::kQueryValue, sectionKey) != ERROR_SUCCESS)
        return std::wstring(Default);
    DWORD size = 0;
    if (registry::QueryValueSize(sectionKey.get(), key, size) != ERROR_SUCCESS || size == 0) return std::wstring(Default);
    std::string data;
    if (registry::QueryValueData(sectionKey.get(), key, size, data) != ERROR_SUCCESS) return std::wstring(Default);
    // The reported size counts the terminating NUL. It is a count of ANSI bytes, so the text is
    // cut before it is converted: in a double-byte code page it has fewer characters than bytes.
    return FromAnsi(std::string_view(data).substr(0, size - 1));
}

VARIANT_BOOL CRegSettings::SaveSetting(std::wstring_view Section, std::wstring_view key, std::wstring_view Setting) const
{
    UniqueHKey sectionKey;
    if (registry::CreateKey(HKey(), KeyPath(Section), sectionKey) != ERROR_SUCCESS) return VARIANT_FALSE;
    return registry::Succeeded(registry::SetTextValue(sectionKey.get(), key, Setting));
}

VARIANT_BOOL CRegSettings::DeleteSetting(std::wstring_view Section, std::wstring_view key) const
{
    UniqueHKey parent;
    if (key.empty()) {
        if (registry::OpenKey(HKey(), KeyPath({}), registry::kAllAccess, parent) != ERROR_SUCCESS) return VARIANT_FALSE;
        return registry::Succeeded(registry::DeleteSubKey(parent.get(), Section));
    }
    if (registry::OpenKey(HKey(), KeyPath(Section), registry::kAllAccess, parent) != ERROR_SUCCESS) return VARIANT_FALSE;
    return registry::Succeeded(registry::DeleteValue(parent.get(), key));
}

}  // namespace brisel3
