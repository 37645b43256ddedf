/*
 * Cuts at the first NUL; npos from find keeps everything.
 */
#include "settings/Lib_shorten_cstring.h"

namespace brisel3 {

std::wstring Lib_shorten_cstring(std::wstring_view text)
{
    return std::wstring(text.substr(0, text.find(L'\0')));
}

}  // namespace brisel3
