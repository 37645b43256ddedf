#pragma once
// File helpers for tests: whole-file bytes, the real per-user log location, temporary folders.
#include <string>

#include "ProgramFolder.h"

namespace brisel3::test {

std::string ReadBytes(const std::wstring& path);
void WriteBytes(const std::wstring& path, const std::string& bytes);
bool FileExists(const std::wstring& path);
void DeleteFileIfPresent(const std::wstring& path);

// "<local application data>\Ekro 6\" and the log file in it, as the library finds them.
std::wstring RealLogFolder();
std::wstring RealLogPath();

// A new empty folder under the temp directory, ending in a backslash; removed with its files
// when the object goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::wstring& Path() const { return mPath; }

private:
    std::wstring mPath;
};

}  // namespace brisel3::test
