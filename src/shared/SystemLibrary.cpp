#include "shared/SystemLibrary.h"

namespace brisel3 {

std::wstring SystemLibraryPath(const wchar_t* fileName)
{
    // The folder's length with its NUL when the buffer is too small, without it when it fits.
    std::wstring folder(MAX_PATH, L'\0');
    for (;;) {
        const UINT length = ::GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
        if (length == 0) return {};
        if (length < folder.size()) {
            folder.resize(length);
            break;
        }
        folder.resize(length);
    }
    if (folder.back() != L'\\') folder += L'\\';
    return folder + fileName;
}

UniqueLibrary LoadLibraryByPath(const std::wstring& path) noexcept
{
    // Not LOAD_LIBRARY_SEARCH_SYSTEM32: Windows 7 without its loader update refuses that flag.
    if (path.empty()) return UniqueLibrary();
    return UniqueLibrary(::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
}

UniqueLibrary LoadSystemLibrary(const wchar_t* fileName) { return LoadLibraryByPath(SystemLibraryPath(fileName)); }

}  // namespace brisel3
