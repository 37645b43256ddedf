#include "log/LogFileAppend.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "log/LogFileLock.h"
#include "log/LogTail.h"
#include "log/RaiseFileError.h"
#include "shared/UniqueHandle.h"

namespace brisel3::log {

namespace {

TrimHook gBeforeReplace = nullptr;

constexpr DWORD kChunk = 1u << 20;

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

void SeekTo(HANDLE file, std::int64_t offset, DWORD method)
{
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    if (!::SetFilePointerEx(file, distance, nullptr, method)) RaiseLastFileError();
}

std::string ReadTail(HANDLE file, std::int64_t offset, std::int64_t length)
{
    SeekTo(file, offset, FILE_BEGIN);
    std::string tail(static_cast<std::size_t>(length), '\0');
    std::size_t got = 0;
    while (got < tail.size()) {
        DWORD read = 0;
        if (!::ReadFile(file, tail.data() + got, static_cast<DWORD>(tail.size() - got), &read, nullptr))
            RaiseLastFileError();
        if (read == 0) break;
        got += read;
    }
    tail.resize(got);
    return tail;
}

// Deletes the file it names when it goes, unless kept.
class TemporaryFile {
public:
    explicit TemporaryFile(std::wstring path) : path_(std::move(path)) {}
    ~TemporaryFile()
    {
        if (!path_.empty()) ::DeleteFileW(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    void Keep() noexcept { path_.clear(); }

private:
    std::wstring path_;
};

// Writes the whole new content beside the log and moves it over the log.
void ReplaceLog(const std::wstring& path, std::string_view content)
{
    const std::wstring temporaryPath = TrimTemporaryPath(path);
    UniqueFile temporary(::CreateFileW(temporaryPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!temporary) RaiseLastFileError();
    TemporaryFile cleanup(temporaryPath);
    WriteAll(temporary.get(), content);
    if (!::FlushFileBuffers(temporary.get())) RaiseLastFileError();
    temporary.reset();
    if (gBeforeReplace) gBeforeReplace();
    if (!::MoveFileExW(temporaryPath.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        RaiseLastFileError();
    cleanup.Keep();
}

// Appends at the end; a write that fails midway is cut off again so that no torn entry stays.
void AppendAtEnd(HANDLE file, std::int64_t length, std::string_view line)
{
    SeekTo(file, 0, FILE_END);
    try {
        WriteAll(file, line);
    } catch (...) {
        LARGE_INTEGER oldLength;
        oldLength.QuadPart = length;
        if (::SetFilePointerEx(file, oldLength, nullptr, FILE_BEGIN)) ::SetEndOfFile(file);
        throw;
    }
}

}  // namespace

std::wstring TrimTemporaryPath(const std::wstring& path) { return path + L".tmp"; }

void SetBeforeReplaceHookForTests(TrimHook hook) noexcept { gBeforeReplace = hook; }

void AppendToLogFile(const std::wstring& path, std::string_view ansiText)
{
    const std::string line = LogLine(ansiText);
    const LogFileLock lock(path);

    UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) RaiseLastFileError();
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(file.get(), &info)) RaiseLastFileError();
    // Windows refuses write access to a read-only file; a process whose file system lets it
    // through (Wine running as root) must not write there either.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) RaiseFileError(ERROR_ACCESS_DENIED);
    const std::int64_t length =
        static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);

    if (NeedsTrim(length)) {
        const std::string tail = ReadTail(file.get(), TailOffset(length), kTailLength);
        file.reset();
        ReplaceLog(path, RetainedTail(tail) + line);
        return;
    }
    AppendAtEnd(file.get(), length, line);
    // The final close; like any close of a written file, its outcome is not checked.
}

}  // namespace brisel3::log
