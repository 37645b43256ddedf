#include "settings/SettingsScope.h"

namespace brisel3::settings {

namespace {

// The text without its leading and trailing U+0020 blanks; other white space stays.
std::wstring TrimBlanks(std::wstring_view text)
{
    const auto first = text.find_first_not_of(L' ');
    if (first == std::wstring_view::npos) return {};
    const auto last = text.find_last_not_of(L' ');
    return std::wstring(text.substr(first, last - first + 1));
}

// The emptiness test looks at the text as given, so blanks only give the empty text.
std::wstring ScopeName(std::wstring_view NewVal, std::wstring_view fallback)
{
    return NewVal.empty() ? std::wstring(fallback) : TrimBlanks(NewVal);
}

}  // namespace

void SettingsScope::SetHKey(const std::int32_t& hKey)
{
    switch (hKey) {
    case 1: mHKey = root::CurrentUser; break;
    case 2: mHKey = root::LocalMachine; break;
    case 3: mHKey = root::ClassesRoot; break;
    default: break;
    }
}

void SettingsScope::Company(std::wstring_view NewVal) { mCompany = ScopeName(NewVal, kDefaultCompany); }

void SettingsScope::AppName(std::wstring_view NewVal) { mAppName = ScopeName(NewVal, kDefaultAppName); }

std::wstring SettingsScope::KeyPath(std::wstring_view Section) const
{
    // Under HKEY_CLASSES_ROOT the section is the whole path.
    if (mHKey == root::ClassesRoot) return std::wstring(Section);
    // "\Some\Path" names a key from the root itself; a lone "\" does not.
    if (Section.size() > 1 && Section.front() == L'\\') return std::wstring(Section.substr(1));
    std::wstring path = L"Software\\" + mCompany + L"\\" + mAppName;
    if (!Section.empty()) {
        path += L'\\';
        path += Section;
    }
    return path;
}

}  // namespace brisel3::settings
