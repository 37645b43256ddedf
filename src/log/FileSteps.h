#pragma once
// The file operations of a log write, each raising the run-time error a classic client
// expects when it fails (AutomationError with a file error number), and waiting out another
// program that holds a file without sharing for a moment (a virus scanner, an indexer).
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "shared/UniqueHandle.h"

namespace brisel3::log {

[[noreturn]] void RaiseFileError(DWORD win32Error);
[[noreturn]] void RaiseLastFileError();

bool IsSharingError(DWORD error) noexcept;

// CreateFileW, run again while the failure is a sharing violation, for up to
// kSharingWaitMilliseconds. An empty result leaves the failure as the last error.
// The flags are CreateFileW's attributes and flags.
UniqueFile TryOpen(const std::wstring& path, DWORD access, DWORD share, DWORD disposition,
                   DWORD flags = FILE_ATTRIBUTE_NORMAL);
// The same, raising the failure.
UniqueFile Open(const std::wstring& path, DWORD access, DWORD share, DWORD disposition,
                DWORD flags = FILE_ATTRIBUTE_NORMAL);

void WriteAll(HANDLE file, std::string_view bytes);
void WriteAllAt(HANDLE file, std::int64_t offset, std::string_view bytes);
std::string ReadAt(HANDLE file, std::int64_t offset, std::int64_t length);
std::int64_t FileLength(HANDLE file);
void CutAt(HANDLE file, std::int64_t length);
// The same for an undo on a failure path: false instead of raising.
bool TryCutAt(HANDLE file, std::int64_t length) noexcept;
void Flush(HANDLE file);

// The volume serial number and file index: the same file under any name, and a different one
// after a replace.
struct FileIdentity {
    std::uint64_t volumeSerial = 0;
    std::uint64_t fileIndex = 0;
};
FileIdentity IdentityOf(HANDLE file);

// Clears the read-only attribute of a file that may exist; a missing file is no failure.
void ClearReadOnly(const std::wstring& path);
// Deletes a file, waiting out a short unshared open; false when it could not.
bool DeleteWaiting(const std::wstring& path);
// Removes one name of a file that has others, through a handle on that name (never following
// a link); a read-only attribute, which is the file's own, is lifted for the removal and put
// back. False when it could not.
bool RemoveLinkName(const std::wstring& path);
// Renames, waiting out a short unshared open; false when it could not.
bool MoveWaiting(const std::wstring& from, const std::wstring& to);

}  // namespace brisel3::log
