/*
 * Puts a length check in front of the header's replacement loop, so an oversized find raises
 * before any result is built.
 */
#include "settings/Lib_replace_every_string.h"

#include "shared/AutomationError.h"
#include "shared/ErrorNumbers.h"

namespace brisel3::settings {

std::wstring Lib_replace_every_string(std::wstring_view text, std::wstring_view find, std::wstring_view replacement)
{
    if (find.size() > kMaxFindLength) RaiseError(err::Overflow);
    return ReplaceEveryString(text, find, replacement);
}

}  // namespace brisel3::settings
