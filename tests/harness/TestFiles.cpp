/*
 * Reads, writes, lists and deletes whole files through Win32 calls. Both readers share one
 * open-and-read helper and differ only in what a failed open becomes: an exception or an empty
 * string. Deletion is best effort, with the results of the delete calls ignored, so a caller that
 * needs a file gone has to check. Folder functions join names straight onto the path they get,
 * which is why it must end in a backslash; TempFolder builds such a path and passes it to the
 * recursive clean-up when it is destroyed.
 */
#include "TestFiles.h"

#include <windows.h>
#include <shlobj.h>

#include <optional>
#include <stdexcept>

#include "shared/UniqueHandle.h"

namespace brisel3::test {

namespace {
// No value when the file cannot be opened.
std::optional<std::string> ReadIfOpened(const std::wstring& path)
{
    // Sharing read, write and delete lets a test read a log that another handle still has open for
    // writing.
    UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return std::nullopt;
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    return bytes;
}
}  // namespace

std::string ReadBytes(const std::wstring& path)
{
    std::optional<std::string> bytes = ReadIfOpened(path);
    if (!bytes) throw std::runtime_error("cannot open " + Printable(path) + " for reading");
    return std::move(*bytes);
}

std::string ReadBytesIfPresent(const std::wstring& path) { return ReadIfOpened(path).value_or(std::string()); }

void WriteBytes(const std::wstring& path, const std::string& bytes)
{
    // Share mode 0 makes this fail while another handle has the file open for reading or writing.
    UniqueFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) throw std::runtime_error("cannot create " + Printable(path));
    DWORD written = 0;
    // Empty content needs no write, since CREATE_ALWAYS has already left a file of length zero. A
    // short write counts as a failure.
    if (!bytes.empty() && (!::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
                           written != bytes.size()))
        throw std::runtime_error("cannot write " + Printable(path));
}

bool FileExists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The attributes are reset first because DeleteFileW refuses a read-only file.
void DeleteFileIfPresent(const std::wstring& path)
{
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(path.c_str());
}

std::vector<std::wstring> FilesIn(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    const UniqueFind search(::FindFirstFileW((folder + L"*").c_str(), &found));
    // A missing folder gives the same empty list as an empty one.
    if (!search) return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (::FindNextFileW(search.get(), &found));
    return names;
}

void DeleteFilesIn(const std::wstring& folder)
{
    // The list is complete before the first deletion, so the search never walks a folder that is
    // changing.
    for (const std::wstring& name : FilesIn(folder)) {
        const std::wstring path = folder + name;
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            // Contents go first, as RemoveDirectoryW takes only an empty directory.
            DeleteFilesIn(path + L"\\");
            ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            ::RemoveDirectoryW(path.c_str());
        } else {
            DeleteFileIfPresent(path);
        }
    }
}

std::string Printable(const std::wstring& text)
{
    std::string out;
    // Works per UTF-16 unit, so a character stored as a surrogate pair becomes two question marks.
    for (const wchar_t c : text) out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

std::wstring RealLogFolder()
{
    wchar_t folder[MAX_PATH] = {};
    // The flag creates the local application data folder itself if needed, but not the subfolder
    // appended below.
    if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, folder)))
        throw std::runtime_error("no local application data folder");
    return std::wstring(folder) + L"\\Ekro 6\\";
}

std::wstring RealLogPath() { return RealLogFolder() + L"ekro.log"; }

TempFolder::TempFolder()
{
    wchar_t base[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, base);
    // Only a name that is already taken leads to another attempt; any other error throws at once,
    // and so does a collision at attempt 1001.
    for (unsigned attempt = 0;; ++attempt) {
        mPath = std::wstring(base) + L"brisel3-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                std::to_wstring(::GetTickCount()) + L"-" + std::to_wstring(attempt) + L"\\";
        if (::CreateDirectoryW(mPath.c_str(), nullptr)) return;
        if (::GetLastError() != ERROR_ALREADY_EXISTS || attempt > 1000) throw std::runtime_error("cannot create temp folder");
    }
}

TempFolder::~TempFolder()
{
    DeleteFilesIn(mPath);
    ::SetFileAttributesW(mPath.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::RemoveDirectoryW(mPath.c_str());
}

}  // namespace brisel3::test
