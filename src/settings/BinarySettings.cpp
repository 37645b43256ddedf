// The members of the settings object that store binary data: byte blocks and 32-bit numbers.
#include "settings/CRegSettings.h"

#include <array>

#include "settings/ByteArrayBlock.h"
#include "settings/RegistryCalls.h"
#include "shared/UniqueHandle.h"

namespace brisel3 {

VARIANT_BOOL CRegSettings::SaveBinary(std::wstring_view Section, std::wstring_view key, SAFEARRAY** Setting) const
{
    UniqueHKey sectionKey;
    if (registry::CreateKey(HKey(), KeyPath(Section), sectionKey) != ERROR_SUCCESS) return VARIANT_FALSE;
    // A null Setting becomes a null array, for which ByteArrayBlock raises an error instead of
    // this method returning VARIANT_FALSE. The section key already exists by then. The block must
    // outlive SetValue, because it keeps the array locked while its bytes are read.
    const ByteArrayBlock block(Setting ? *Setting : nullptr);
    const LONG result = registry::SetValue(sectionKey.get(), key, REG_BINARY, block.Data(), block.Count());
    return result == ERROR_SUCCESS ? VARIANT_TRUE : VARIANT_FALSE;
}

VARIANT_BOOL CRegSettings::SaveDword(std::wstring_view Section, std::wstring_view key, std::int32_t LSetting) const
{
    UniqueHKey sectionKey;
    if (registry::CreateKey(HKey(), KeyPath(Section), sectionKey) != ERROR_SUCCESS) return VARIANT_FALSE;
    // The unsigned copy keeps the bit pattern of negative numbers, so -2 becomes 0xFFFFFFFE and is
    // stored as FE FF FF FF, low byte first as REG_DWORD expects.
    const auto bits = static_cast<std::uint32_t>(LSetting);
    const std::array<BYTE, 4> bytes{static_cast<BYTE>(bits), static_cast<BYTE>(bits >> 8), static_cast<BYTE>(bits >> 16),
                                    static_cast<BYTE>(bits >> 24)};
    const LONG result = registry::SetValue(sectionKey.get(), key, REG_DWORD, bytes.data(), 4);
    return result == ERROR_SUCCESS ? VARIANT_TRUE : VARIANT_FALSE;
}

}  // namespace brisel3
