#include "LogTestSupport.h"

#include <atomic>
#include <stdexcept>

#include "TestFiles.h"
#include "log/LogFileLock.h"

namespace brisel3::test {

void ExpectRaised(const AutomationError& e, long number, const std::wstring& description)
{
    EXPECT_EQ(static_cast<unsigned long>(e.Code()), 0x800A0000ul + static_cast<unsigned long>(number));
    EXPECT_EQ(e.Number(), number);
    EXPECT_EQ(e.Source(), L"PBrisel3");
    EXPECT_EQ(e.Description(), description);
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
    UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    return static_cast<bool>(file);
}

namespace {
std::wstring QuoteArgument(const std::wstring& arg) { return L"\"" + arg + L"\""; }
}  // namespace

HelperProcess::HelperProcess(const std::vector<std::wstring>& args)
    : HelperProcess(ProgramFolder() + L"log_test_helper.exe", args)
{
}

HelperProcess HelperProcess::OfTheOtherBitness(const std::vector<std::wstring>& args)
{
    wchar_t program[MAX_PATH] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"BRISEL3_PEER_LOG_HELPER", program, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) throw std::runtime_error("BRISEL3_PEER_LOG_HELPER is not set");
    return HelperProcess(program, args);
}

HelperProcess::HelperProcess(const std::wstring& program, const std::vector<std::wstring>& args)
{
    static std::atomic<unsigned> counter{0};
    mReadyName = L"Brisel3LogTestReady." + std::to_wstring(::GetCurrentProcessId()) + L"." +
                 std::to_wstring(counter.fetch_add(1));
    mReady.reset(::CreateEventW(nullptr, TRUE, FALSE, mReadyName.c_str()));
    if (!mReady) throw std::runtime_error("cannot create ready event");

    std::wstring commandLine = QuoteArgument(program);
    for (const std::wstring& arg : args) commandLine += L" " + QuoteArgument(arg == kReadyEvent ? mReadyName : arg);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        throw std::runtime_error("cannot start the log test helper");
    const UniqueHandle thread(info.hThread);
    mProcess.reset(info.hProcess);
}

HelperProcess::~HelperProcess() { Kill(); }

bool HelperProcess::WaitReady(DWORD milliseconds)
{
    const HANDLE both[] = {mReady.get(), mProcess.get()};
    return ::WaitForMultipleObjects(2, both, FALSE, milliseconds) == WAIT_OBJECT_0;
}

void HelperProcess::Kill()
{
    if (mProcess && ::WaitForSingleObject(mProcess.get(), 0) == WAIT_TIMEOUT) {
        ::TerminateProcess(mProcess.get(), 99);
        ::WaitForSingleObject(mProcess.get(), 20000);
    }
}

DWORD HelperProcess::WaitExit(DWORD milliseconds)
{
    ::WaitForSingleObject(mProcess.get(), milliseconds);
    DWORD code = STILL_ACTIVE;
    ::GetExitCodeProcess(mProcess.get(), &code);
    return code;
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
    const std::wstring folder = logPath.substr(0, logPath.find_last_of(L'\\') + 1);
    const std::wstring logName = logPath.substr(folder.size());
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    const UniqueFind search(::FindFirstFileW((folder + L"*").c_str(), &found));
    if (!search) return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L".." && name != logName && name != logName + std::wstring(log::kLockFileSuffix))
            names.push_back(name);
    } while (::FindNextFileW(search.get(), &found));
    return names;
}

bool IsDirectory(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string AnsiFolder(const std::wstring& folderWithBackslash)
{
    std::string out;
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
    if (mChanged) ::SetCurrentDirectoryW(mPrevious);
}

}  // namespace brisel3::test
