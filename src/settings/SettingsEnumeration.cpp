// The enumerating members of the settings object: a section's value names and sub-key names,
// one index per call.
#include "settings/CRegSettings.h"

#include "settings/Lib_shorten_cstring.h"
#include "settings/RegistryCalls.h"
#include "shared/AnsiText.h"
#include "shared/UniqueHandle.h"

namespace brisel3 {

// The key is opened afresh for each call, so an index refers to the values present at that moment;
// adding or deleting values between calls can make a caller skip or repeat names.
std::wstring CRegSettings::EnumerateValues(std::wstring_view Section, std::int32_t ValueIndex, const std::wstring& EndCode,
                                           const std::wstring& ErrorCode) const
{
    UniqueHKey sectionKey;
    if (registry::OpenKey(HKey(), KeyPath(Section), registry::kAllAccess, sectionKey) != ERROR_SUCCESS) return ErrorCode;
    std::string buffer;
    DWORD length = 0;
    const LONG result = registry::EnumValueName(sectionKey.get(), ValueIndex, buffer, length);
    // length counts ANSI bytes: cut, then convert.
    if (result == ERROR_SUCCESS) return FromAnsi(std::string_view(buffer).substr(0, length));
    // A key that cannot be opened has already returned ErrorCode, so EndCode means the key exists
    // but has no value at this index.
    return result == ERROR_NO_MORE_ITEMS ? EndCode : ErrorCode;
}

// Follows the same course as EnumerateValues, but the call behind it reports no name length, so
// the name's end has to be found in the text.
std::wstring CRegSettings::EnumerateKeys(std::wstring_view Section, std::int32_t ValueIndex, const std::wstring& EndCode,
                                         const std::wstring& ErrorCode) const
{
    UniqueHKey sectionKey;
    if (registry::OpenKey(HKey(), KeyPath(Section), registry::kAllAccess, sectionKey) != ERROR_SUCCESS) return ErrorCode;
    std::wstring buffer;
    const LONG result = registry::EnumKeyName(sectionKey.get(), ValueIndex, buffer);
    // Without the cut, the result would carry the buffer's NUL padding after the name.
    if (result == ERROR_SUCCESS) return Lib_shorten_cstring(buffer);
    return result == ERROR_NO_MORE_ITEMS ? EndCode : ErrorCode;
}

}  // namespace brisel3
