// The typed members of the settings object that keep their values as text: doubles and Booleans.
#include "settings/CRegSettings.h"

#include "settings/Lib_replace_every_string.h"
#include "settings/NumberReader.h"
#include "settings/NumberText.h"

namespace brisel3 {

double CRegSettings::GetSettingD(std::wstring_view Section, std::wstring_view key, double Default) const
{
    std::wstring text = GetSetting(Section, key, NumberText(Default));
    // A number written with a decimal comma reads as one with a point.
    if (text.find(L',') != std::wstring::npos) text = Lib_replace_every_string(text, L",", L".");
    return ReadLeadingNumber(text);
}

VARIANT_BOOL CRegSettings::SaveSettingD(std::wstring_view Section, std::wstring_view key, double DSetting) const
{
    return SaveSetting(Section, key, NumberText(DSetting));
}

VARIANT_BOOL CRegSettings::GetSettingB(std::wstring_view Section, std::wstring_view key, VARIANT_BOOL Default) const
{
    const std::wstring text = GetSetting(Section, key, Default ? L"True" : L"False");
    return text == L"True" ? VARIANT_TRUE : VARIANT_FALSE;
}

VARIANT_BOOL CRegSettings::SaveSettingB(std::wstring_view Section, std::wstring_view key, VARIANT_BOOL BSetting) const
{
    return SaveSetting(Section, key, BSetting ? L"True" : L"False");
}

}  // namespace brisel3
