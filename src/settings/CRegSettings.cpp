// The settings object: the text members GetSetting, SaveSetting and DeleteSetting; the typed
// members, doubles and Booleans kept as text through them, byte blocks and 32-bit numbers
// written as binary values; and a section's value names and sub-key names, one index per call.
#include "settings/CRegSettings.h"

#include <array>

#include "settings/BinaryBlockLimits.h"
#include "settings/Lib_replace_every_string.h"
#include "settings/Lib_shorten_cstring.h"
#include "settings/NumberReader.h"
#include "settings/NumberText.h"
#include "settings/RegistryCalls.h"
#include "shared/AnsiText.h"
#include "shared/AutomationError.h"
#include "shared/ErrorNumbers.h"
#include "shared/SafeArrayLock.h"
#include "shared/UniqueHandle.h"

namespace brisel3::settings {

namespace {

// The bytes of a client's byte array (a SAFEARRAY of VT_UI1, as classic clients hold it)
// that SaveBinary stores, from the lower bound upwards.
class ByteArrayBlock {
public:
    // Raises 9 for an array without bounds (a null array), without elements or with more than
    // one dimension, 6 for a bound outside -32768..32767 or more than 32767 bytes, 13 for an
    // array whose elements are not single bytes. The array stays locked while the object lives.
    explicit ByteArrayBlock(SAFEARRAY* array)
    {
        const UINT dimensions = array ? ::SafeArrayGetDim(array) : 0;
        LONG lower = 0;
        LONG upper = 0;
        if (dimensions > 0 &&
            (FAILED(::SafeArrayGetLBound(array, 1, &lower)) || FAILED(::SafeArrayGetUBound(array, 1, &upper))))
            RaiseError(err::SubscriptOutOfRange);
        if (const long error = BinaryBlockError(dimensions, lower, upper)) RaiseError(error);
        if (::SafeArrayGetElemsize(array) != 1) RaiseError(err::TypeMismatch);

        mLock = SafeArrayLock(array);
        void* first = nullptr;
        if (!mLock.locked() || FAILED(::SafeArrayPtrOfIndex(array, &lower, &first))) RaiseError(err::SubscriptOutOfRange);
        mData = static_cast<const BYTE*>(first);
        mCount = static_cast<DWORD>(upper - lower + 1);
    }

    const BYTE* Data() const noexcept { return mData; }
    DWORD Count() const noexcept { return mCount; }

private:
    SafeArrayLock mLock;
    const BYTE* mData = nullptr;
    DWORD mCount = 0;
};

}  // namespace

std::wstring CRegSettings::GetSetting(std::wstring_view Section, std::wstring_view key, std::wstring_view Default) const
{
    UniqueHKey sectionKey;
    if (OpenKey(HKey(), KeyPath(Section), kQueryValue, sectionKey) != ERROR_SUCCESS)
        return std::wstring(Default);
    DWORD size = 0;
    if (QueryValueSize(sectionKey.get(), key, size) != ERROR_SUCCESS || size == 0) return std::wstring(Default);
    std::string data;
    if (QueryValueData(sectionKey.get(), key, size, data) != ERROR_SUCCESS) return std::wstring(Default);
    // The reported size counts the terminating NUL. It is a count of ANSI bytes, so the text is
    // cut before it is converted: in a double-byte code page it has fewer characters than bytes.
    return FromAnsi(std::string_view(data).substr(0, size - 1));
}

VARIANT_BOOL CRegSettings::SaveSetting(std::wstring_view Section, std::wstring_view key, std::wstring_view Setting) const
{
    UniqueHKey sectionKey;
    if (CreateKey(HKey(), KeyPath(Section), sectionKey) != ERROR_SUCCESS) return VARIANT_FALSE;
    return Succeeded(SetTextValue(sectionKey.get(), key, Setting));
}

VARIANT_BOOL CRegSettings::DeleteSetting(std::wstring_view Section, std::wstring_view key) const
{
    UniqueHKey parent;
    if (key.empty()) {
        if (OpenKey(HKey(), KeyPath({}), kAllAccess, parent) != ERROR_SUCCESS) return VARIANT_FALSE;
        return Succeeded(DeleteSubKey(parent.get(), Section));
    }
    if (OpenKey(HKey(), KeyPath(Section), kAllAccess, parent) != ERROR_SUCCESS) return VARIANT_FALSE;
    return Succeeded(DeleteValue(parent.get(), key));
}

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

VARIANT_BOOL CRegSettings::SaveBinary(std::wstring_view Section, std::wstring_view key, SAFEARRAY** Setting) const
{
    UniqueHKey sectionKey;
    if (CreateKey(HKey(), KeyPath(Section), sectionKey) != ERROR_SUCCESS) return VARIANT_FALSE;
    const ByteArrayBlock block(Setting ? *Setting : nullptr);
    return Succeeded(SetValue(sectionKey.get(), key, REG_BINARY, block.Data(), block.Count()));
}

VARIANT_BOOL CRegSettings::SaveDword(std::wstring_view Section, std::wstring_view key, std::int32_t LSetting) const
{
    UniqueHKey sectionKey;
    if (CreateKey(HKey(), KeyPath(Section), sectionKey) != ERROR_SUCCESS) return VARIANT_FALSE;
    const auto bits = static_cast<std::uint32_t>(LSetting);
    const std::array<BYTE, 4> bytes{static_cast<BYTE>(bits), static_cast<BYTE>(bits >> 8), static_cast<BYTE>(bits >> 16),
                                    static_cast<BYTE>(bits >> 24)};
    return Succeeded(SetValue(sectionKey.get(), key, REG_DWORD, bytes.data(), 4));
}

std::wstring CRegSettings::EnumerateValues(std::wstring_view Section, std::int32_t ValueIndex, const std::wstring& EndCode,
                                           const std::wstring& ErrorCode) const
{
    UniqueHKey sectionKey;
    if (OpenKey(HKey(), KeyPath(Section), kAllAccess, sectionKey) != ERROR_SUCCESS) return ErrorCode;
    std::string buffer;
    DWORD length = 0;
    const LONG result = EnumValueName(sectionKey.get(), ValueIndex, buffer, length);
    // length counts ANSI bytes: cut, then convert.
    if (result == ERROR_SUCCESS) return FromAnsi(std::string_view(buffer).substr(0, length));
    return result == ERROR_NO_MORE_ITEMS ? EndCode : ErrorCode;
}

std::wstring CRegSettings::EnumerateKeys(std::wstring_view Section, std::int32_t ValueIndex, const std::wstring& EndCode,
                                         const std::wstring& ErrorCode) const
{
    UniqueHKey sectionKey;
    if (OpenKey(HKey(), KeyPath(Section), kAllAccess, sectionKey) != ERROR_SUCCESS) return ErrorCode;
    std::wstring buffer;
    const LONG result = EnumKeyName(sectionKey.get(), ValueIndex, buffer);
    if (result == ERROR_SUCCESS) return Lib_shorten_cstring(buffer);
    return result == ERROR_NO_MORE_ITEMS ? EndCode : ErrorCode;
}

}  // namespace brisel3::settings
