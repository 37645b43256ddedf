#include "LogTestSupport.h"

#include <stdexcept>

#include "TestFiles.h"
#include "log/LogFileLock.h"

namespace brisel3::test {

void ExpectRaised(const AutomationError& e, long number, const std::wstring& description)
{
    // Compared as unsigned because the code has its top bit set: number 53 gives 0x800A0035.
    EXPECT_EQ(static_cast<unsigned long>(e.Code()), 0x800A0000ul + static_cast<unsigned long>(number));
    EXPECT_EQ(e.Number(), number);
    EXPECT_EQ(e.Source(), L"PBrisel3");
    EXPECT_EQ(e.Description(), description);
}

std::vector<std::string> LogLines(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(bytes.substr(start, end - start));
    EXPECT_EQ(start, bytes.size()) << "the file does not end with CR LF";
    return lines;
}

std::string FillerLines(std::size_t bytes, char tag)
{
    std::string out;
    out.reserve(bytes);
    for (std::size_t line = 0; out.size() < bytes; ++line) {
        std::string text(1, tag);
        text += std::to_string(line);
        text += " filler ";
        text.append(40 + line % 23, static_cast<char>('a' + line % 26));
        text += "\r\n";
        const std::size_t room = bytes - out.size();
        if (text.size() > room) text = room >= 2 ? std::string(room - 2, tag) + "\r\n" : std::string(room, tag);
        out += text;
    }
    return out;
}

bool NoHandleLeft(const std::wstring& path)
{
    // Share mode 0 makes the open fail while another handle has read, write or delete access; a
    // missing or read-only file fails too.
    UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    return static_cast<bool>(file);
}

HelperProcess::HelperProcess(const std::vector<std::wstring>& args)
    : HelperProcess(ProgramFolder() + L"log_test_helper.exe", args)
{
}

namespace {

std::wstring PeerHelperProgram()
{
    wchar_t program[MAX_PATH] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"BRISEL3_PEER_LOG_HELPER", program, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) throw std::runtime_error("BRISEL3_PEER_LOG_HELPER is not set");
    return program;
}

}  // namespace

HelperProcess HelperProcess::OfTheOtherBitness(const std::vector<std::wstring>& args)
{
    return HelperProcess(PeerHelperProgram(), args);
}

HelperProcess::HelperProcess(const std::vector<std::wstring>& args, bool otherBitness)
    : HelperProcess(otherBitness ? PeerHelperProgram() : ProgramFolder() + L"log_test_helper.exe", args)
{
}

HelperProcess::HelperProcess(const std::wstring& program, const std::vector<std::wstring>& args)
    : ChildProcess(program, args, ChildOptions{.environment = {}, .readyWait = 20000, .exitWait = 60000})
{
}

void RemoveRealLogFolder()
{
    const std::wstring folder = RealLogFolder();
    const std::wstring logPath = folder + std::wstring(log::kLogFileName);
    log::ReleaseLogFileLocks();
    for (const std::wstring& file : {logPath, log::LockFilePath(logPath)}) DeleteFileIfPresent(file);
    ::RemoveDirectoryW(folder.c_str());
}

std::vector<std::wstring> SideFiles(const std::wstring& logPath)
{
    // Without a backslash, npos + 1 wraps to 0, so the folder is empty and the whole path is the
    // name.
    const std::wstring folder = logPath.substr(0, logPath.find_last_of(L'\\') + 1);
    const std::wstring logName = logPath.substr(folder.size());
    std::vector<std::wstring> names;
    for (const std::wstring& name : FilesIn(folder))
        if (name != logName && name != logName + std::wstring(log::kLockFileSuffix)) names.push_back(name);
    return names;
}

bool IsDirectory(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    // The failure value has all bits set, so without the first test a missing path would pass as a
    // directory.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string AnsiFolder(const std::wstring& folderWithBackslash)
{
    std::string out;
    // Writing i + 1 < size, not i < size - 1, keeps an empty path from wrapping around.
    for (std::size_t i = 0; i + 1 < folderWithBackslash.size(); ++i) out += static_cast<char>(folderWithBackslash[i]);
    return out;
}

CurrentDirectoryChange::CurrentDirectoryChange(const std::wstring& folder)
{
    ::GetCurrentDirectoryW(MAX_PATH, mPrevious);
    mChanged = ::SetCurrentDirectoryW(folder.c_str()) != 0;
}

CurrentDirectoryChange::~CurrentDirectoryChange()
{
    // Restores only after a successful switch, as otherwise there is nothing to undo.
    if (mChanged) ::SetCurrentDirectoryW(mPrevious);
}

}  // namespace brisel3::test
