#include "log/FileSteps.h"

#include <algorithm>

#include "log/LogFormat.h"
#include "shared/AutomationError.h"
#include "shared/FileErrorNumber.h"

namespace brisel3::log {

namespace {

constexpr DWORD kChunk = 1u << 20;
constexpr DWORD kLongestSharingPause = 50;

// The wait's clock starts at the first refusal: a step that succeeds at once reads no tick.
template <typename Step>
bool WaitingOutSharing(Step&& step)
{
    ULONGLONG deadline = 0;
    DWORD pause = 1;
    for (;;) {
        if (step()) return true;
        const DWORD error = ::GetLastError();
        if (!IsSharingError(error)) {
            ::SetLastError(error);
            return false;
        }
        const ULONGLONG now = ::GetTickCount64();
        if (deadline == 0) deadline = now + kSharingWaitMilliseconds;
        if (now >= deadline) {
            ::SetLastError(error);
            return false;
        }
        ::Sleep(pause);
        pause = std::min(pause * 2, kLongestSharingPause);
    }
}

void SeekTo(HANDLE file, std::int64_t offset)
{
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    if (!::SetFilePointerEx(file, distance, nullptr, FILE_BEGIN)) RaiseLastFileError();
}

}  // namespace

void RaiseFileError(DWORD win32Error) { RaiseError(FileErrorNumber(win32Error)); }
void RaiseLastFileError() { RaiseFileError(::GetLastError()); }

bool IsSharingError(DWORD error) noexcept { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

UniqueFile TryOpen(const std::wstring& path, DWORD access, DWORD share, DWORD disposition, DWORD flags)
{
    UniqueFile file;
    WaitingOutSharing([&] {
        file.reset(::CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr));
        return static_cast<bool>(file);
    });
    return file;
}

UniqueFile Open(const std::wstring& path, DWORD access, DWORD share, DWORD disposition, DWORD flags)
{
    UniqueFile file = TryOpen(path, access, share, disposition, flags);
    if (!file) RaiseLastFileError();
    return file;
}

void WriteAll(HANDLE file, std::string_view bytes)
{
    while (!bytes.empty()) {
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), kChunk));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), wanted, &written, nullptr)) RaiseLastFileError();
        if (written == 0) RaiseFileError(ERROR_DISK_FULL);
        bytes.remove_prefix(written);
    }
}

void WriteAllAt(HANDLE file, std::int64_t offset, std::string_view bytes)
{
    // Positioned from the start: a seek from the end costs more (so does a write that carries
    // its own offset).
    SeekTo(file, offset);
    WriteAll(file, bytes);
}

std::string ReadAt(HANDLE file, std::int64_t offset, std::int64_t length)
{
    SeekTo(file, offset);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        DWORD read = 0;
        if (!::ReadFile(file, bytes.data() + got, static_cast<DWORD>(std::min<std::size_t>(bytes.size() - got, kChunk)),
                        &read, nullptr))
            RaiseLastFileError();
        if (read == 0) break;
        got += read;
    }
    bytes.resize(got);
    return bytes;
}

std::int64_t FileLength(HANDLE file)
{
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(file, &size)) RaiseLastFileError();
    return size.QuadPart;
}

void CutAt(HANDLE file, std::int64_t length)
{
    SeekTo(file, length);
    if (!::SetEndOfFile(file)) RaiseLastFileError();
}

bool TryCutAt(HANDLE file, std::int64_t length) noexcept
{
    LARGE_INTEGER distance;
    distance.QuadPart = length;
    return ::SetFilePointerEx(file, distance, nullptr, FILE_BEGIN) && ::SetEndOfFile(file);
}

void Flush(HANDLE file)
{
    if (!::FlushFileBuffers(file)) RaiseLastFileError();
}

FileIdentity IdentityOf(HANDLE file)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(file, &info)) RaiseLastFileError();
    return {info.dwVolumeSerialNumber, (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

void ClearReadOnly(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY)) return;
    WaitingOutSharing([&] {
        return ::SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)) != 0;
    });
}

bool DeleteWaiting(const std::wstring& path)
{
    return WaitingOutSharing([&] { return ::DeleteFileW(path.c_str()) != 0; });
}

bool RemoveLinkName(const std::wstring& path)
{
    const UniqueFile file = TryOpen(path, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
    if (!file) return false;
    FILE_BASIC_INFO basic;
    if (!::GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof basic)) return false;
    const bool readOnly = (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    // Zero times leave the times as they are; zero attributes would too, hence NORMAL.
    const auto setAttributes = [&](DWORD attributes) {
        FILE_BASIC_INFO change{};
        change.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
        return ::SetFileInformationByHandle(file.get(), FileBasicInfo, &change, sizeof change) != 0;
    };
    if (readOnly && !setAttributes(basic.FileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))) return false;
    FILE_DISPOSITION_INFO disposition{TRUE};
    const bool removed = ::SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition, sizeof disposition) != 0;
    if (readOnly) setAttributes(basic.FileAttributes);
    return removed;
}

bool MoveWaiting(const std::wstring& from, const std::wstring& to)
{
    return WaitingOutSharing([&] { return ::MoveFileExW(from.c_str(), to.c_str(), 0) != 0; });
}

}  // namespace brisel3::log
