#include "TestFiles.h"

#include <windows.h>
#include <shlobj.h>

#include <stdexcept>

#include "shared/UniqueHandle.h"

namespace brisel3::test {

std::string ReadBytes(const std::wstring& path)
{
    UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) throw std::runtime_error("cannot open file for reading");
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    return bytes;
}

void WriteBytes(const std::wstring& path, const std::string& bytes)
{
    UniqueFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) throw std::runtime_error("cannot create file");
    DWORD written = 0;
    if (!bytes.empty() && (!::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
                           written != bytes.size()))
        throw std::runtime_error("cannot write file");
}

bool FileExists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void DeleteFileIfPresent(const std::wstring& path)
{
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(path.c_str());
}

std::wstring RealLogFolder()
{
    wchar_t folder[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, folder)))
        throw std::runtime_error("no local application data folder");
    return std::wstring(folder) + L"\\Ekro 6\\";
}

std::wstring RealLogPath() { return RealLogFolder() + L"ekro.log"; }

namespace {
void RemoveTree(const std::wstring& folder)
{
    {
        // The search is closed before the folder itself goes.
        WIN32_FIND_DATAW found;
        UniqueFind search(::FindFirstFileW((folder + L"*").c_str(), &found));
        if (search) {
            do {
                const std::wstring name = found.cFileName;
                if (name == L"." || name == L"..") continue;
                const std::wstring full = folder + name;
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    RemoveTree(full + L"\\");
                } else {
                    DeleteFileIfPresent(full);
                }
            } while (::FindNextFileW(search.get(), &found));
        }
    }
    ::SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::RemoveDirectoryW(folder.c_str());
}
}  // namespace

TempFolder::TempFolder()
{
    wchar_t base[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, base);
    for (unsigned attempt = 0;; ++attempt) {
        mPath = std::wstring(base) + L"brisel3-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                std::to_wstring(::GetTickCount()) + L"-" + std::to_wstring(attempt) + L"\\";
        if (::CreateDirectoryW(mPath.c_str(), nullptr)) return;
        if (::GetLastError() != ERROR_ALREADY_EXISTS || attempt > 1000) throw std::runtime_error("cannot create temp folder");
    }
}

TempFolder::~TempFolder() { RemoveTree(mPath); }

}  // namespace brisel3::test
