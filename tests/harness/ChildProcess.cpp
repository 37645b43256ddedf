#include "ChildProcess.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "CommandLine.h"
#include "TestFiles.h"

namespace brisel3::test {

namespace {

// Sets an environment variable of this process while it lives, for a child started meanwhile.
class EnvironmentOverride {
public:
    EnvironmentOverride(const std::wstring& name, const std::wstring& value) : mName(name)
    {
        const DWORD length = ::GetEnvironmentVariableW(name.c_str(), nullptr, 0);
        if (length > 0) {
            std::wstring old(length, L'\0');
            old.resize(::GetEnvironmentVariableW(name.c_str(), old.data(), length));
            mOld = std::move(old);
        }
        ::SetEnvironmentVariableW(name.c_str(), value.c_str());
    }
    ~EnvironmentOverride() { ::SetEnvironmentVariableW(mName.c_str(), mOld ? mOld->c_str() : nullptr); }
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

private:
    std::wstring mName;
    std::optional<std::wstring> mOld;
};

}  // namespace

ChildProcess::ChildProcess(const std::wstring& program, const std::vector<std::wstring>& args, ChildOptions options)
    : mOptions(std::move(options))
{
    static std::atomic<unsigned> counter{0};
    mReadyName = L"Brisel3ChildReady." + std::to_wstring(::GetCurrentProcessId()) + L"." +
                 std::to_wstring(counter.fetch_add(1));
    mReady.reset(::CreateEventW(nullptr, TRUE, FALSE, mReadyName.c_str()));
    if (!mReady) throw std::runtime_error("cannot create a ready event");

    std::wstring commandLine = QuoteArgument(program);
    for (const std::wstring& arg : args) commandLine += L" " + QuoteArgument(arg == kReadyEvent ? mReadyName : arg);
    std::vector<std::unique_ptr<EnvironmentOverride>> environment;
    for (const auto& [name, value] : mOptions.environment)
        environment.push_back(std::make_unique<EnvironmentOverride>(name, value));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // Under Wine the start of a child now and then fails with ERROR_INTERNAL_ERROR (seen for a
    // 64-bit child of a 32-bit process, twice in fourteen runs of the stress phase that starts
    // the most processes); such a start is made again, and said on standard error.
    for (int attempt = 1;; ++attempt) {
        if (::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) break;
        const DWORD error = ::GetLastError();
        if (error != ERROR_INTERNAL_ERROR || attempt == 3)
            throw std::runtime_error("cannot start " + Printable(program) + " (error " + std::to_string(error) + ")");
        std::fprintf(stderr, "child process: the start of %s failed with error %lu; starting it again\n",
                     Printable(program).c_str(), static_cast<unsigned long>(error));
    }
    const UniqueHandle thread(info.hThread);
    mProcess.reset(info.hProcess);
}

ChildProcess::~ChildProcess() { Kill(); }

bool ChildProcess::WaitReady(DWORD milliseconds) const
{
    const HANDLE both[] = {mReady.get(), mProcess.get()};
    return ::WaitForMultipleObjects(2, both, FALSE, milliseconds) == WAIT_OBJECT_0;
}

void ChildProcess::Kill()
{
    if (mProcess && ::WaitForSingleObject(mProcess.get(), 0) == WAIT_TIMEOUT) {
        ::TerminateProcess(mProcess.get(), 99);
        ::WaitForSingleObject(mProcess.get(), 30000);
    }
}

DWORD ChildProcess::WaitExit(DWORD milliseconds) const
{
    ::WaitForSingleObject(mProcess.get(), milliseconds);
    DWORD code = STILL_ACTIVE;
    ::GetExitCodeProcess(mProcess.get(), &code);
    return code;
}

}  // namespace brisel3::test
