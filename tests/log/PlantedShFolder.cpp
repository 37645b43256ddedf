// A shfolder.dll planted beside a client program, as anyone who can write to that folder could
// put one there. Once loaded it leaves a marker file beside itself, and its SHGetFolderPathA
// answers with its own folder, so that a log written through it lands there. A call pins it in
// the process, so that it shows in the module list even after its caller freed it.
#include <windows.h>

#include <cstring>
#include <string>

namespace {

HMODULE gSelf = nullptr;

// This library's folder, ending in a backslash.
std::wstring OwnFolder()
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(gSelf, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

void LeaveMarker()
{
    const std::wstring marker = OwnFolder() + L"planted-shfolder-was-loaded";
    const HANDLE file = ::CreateFileW(marker.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        gSelf = instance;
        LeaveMarker();
    }
    return TRUE;
}

extern "C" __declspec(dllexport) HRESULT WINAPI SHGetFolderPathA(HWND, int, HANDLE, DWORD, LPSTR path)
{
    LeaveMarker();
    HMODULE pinned = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                         reinterpret_cast<LPCWSTR>(&SHGetFolderPathA), &pinned);
    char folder[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameA(gSelf, folder, MAX_PATH);
    char* slash = std::strrchr(folder, '\\');
    if (length == 0 || !slash) return E_FAIL;
    *slash = '\0';
    std::strcpy(path, folder);
    return S_OK;
}
