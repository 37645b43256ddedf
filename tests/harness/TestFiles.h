#pragma once
// File helpers for the tests and the stress campaign: whole-file bytes, folder listings and
// clean-ups, the real per-user log location, temporary folders.
#include <string>
#include <vector>

#include "ProgramFolder.h"

namespace brisel3::test {

// The file's bytes; throws std::runtime_error when it cannot be opened.
std::string ReadBytes(const std::wstring& path);
// The file's bytes, or none when it cannot be opened (missing, or held without read sharing):
// for files that a killed or failing writer may not have made.
std::string ReadBytesIfPresent(const std::wstring& path);
// Replaces the file with the bytes; throws std::runtime_error when it cannot.
void WriteBytes(const std::wstring& path, const std::string& bytes);
bool FileExists(const std::wstring& path);
void DeleteFileIfPresent(const std::wstring& path);

// Names in a folder (ending in a backslash): its files and subfolders, not "." or "..".
std::vector<std::wstring> FilesIn(const std::wstring& folder);
// Empties a folder (ending in a backslash): read-only files too, and subfolders with what
// they hold.
void DeleteFilesIn(const std::wstring& folder);

// Text for a message: characters outside ASCII become '?'.
std::string Printable(const std::wstring& text);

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
