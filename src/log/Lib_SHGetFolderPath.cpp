#include "log/Lib_SHGetFolderPath.h"

#include <windows.h>

#include "shared/AnsiText.h"
#include "shared/AutomationError.h"
#include "shared/ErrorNumbers.h"
#include "shared/SystemLibrary.h"
#include "shared/UniqueHandle.h"

namespace brisel3::log {

namespace {

constexpr const wchar_t* kShellFolderLibrary = L"shfolder.dll";
constexpr const char* kShellFolderFunction = "SHGetFolderPathA";
constexpr std::int32_t kFlagCreate = 0x8000;  // CSIDL_FLAG_CREATE
constexpr DWORD kTypeCurrent = 0;             // SHGFP_TYPE_CURRENT
constexpr std::size_t kPathBufferLength = 260;  // MAX_PATH

using ShGetFolderPathA = HRESULT(WINAPI*)(HWND owner, int folder, HANDLE token, DWORD flags, LPSTR path);

// Plain pointers to static texts: the process-wide seam needs no destructor. A null library
// path means the system's own.
const wchar_t* gLibraryPath = nullptr;
const char* gFunctionName = kShellFolderFunction;

}  // namespace

void SetShellFolderFunctionForTests(const wchar_t* libraryPath, const char* functionName) noexcept
{
    gLibraryPath = libraryPath;
    gFunctionName = functionName ? functionName : kShellFolderFunction;
}

std::wstring Lib_SHGetFolderPath(std::int32_t folder)
{
    // Loaded and looked up on every call; the caller caches the result per thread. Only the
    // system folder's copy: never one beside the client program.
    UniqueLibrary library = gLibraryPath ? LoadLibraryByPath(gLibraryPath) : LoadSystemLibrary(kShellFolderLibrary);
    if (!library) RaiseError(err::FileNotFound);
    const FARPROC proc = ::GetProcAddress(library.get(), gFunctionName);
    if (!proc) RaiseError(err::FileNotFound);
    const auto getFolderPath = reinterpret_cast<ShGetFolderPathA>(reinterpret_cast<void (*)()>(proc));

    // A buffer of spaces, with a NUL behind it, that the shell overwrites with the path.
    std::string buffer = ToAnsi(std::wstring(kPathBufferLength, L' '));
    const HRESULT result = getFolderPath(nullptr, folder | kFlagCreate, nullptr, kTypeCurrent, buffer.data());

    // The whole buffer comes back, then the text is cut at its first NUL.
    const std::wstring whole = FromAnsi(buffer);
    if (result != S_OK) return {};
    return whole.substr(0, whole.find(L'\0'));
}

}  // namespace brisel3::log
