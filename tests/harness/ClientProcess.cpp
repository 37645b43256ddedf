/*
 * Starts a command line as a child process with its stdout on a pipe and gathers the output and
 * exit code. A second thread drains the pipe while the calling thread waits for the exit or the
 * timeout. The parent's write end must be closed before the reading starts, and the reader joined
 * before the result is used.
 */
#include "ClientProcess.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <stdexcept>
#include <thread>

#include "shared/UniqueHandle.h"

namespace brisel3::test {

namespace {

// Ends when ReadFile fails, which a pipe does once the last handle to its write end is closed;
// until then it blocks.
std::string ReadAll(HANDLE pipe)
{
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    return bytes;
}

}  // namespace

ClientRun RunClient(const std::wstring& commandLine, const std::wstring& folder, std::chrono::milliseconds timeout)
{
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    UniqueHandle readEnd, writeEnd;
    // Both ends start out inheritable; the next call takes the flag off the read end, so the
    // client inherits only the write end.
    if (!::CreatePipe(readEnd.put(), writeEnd.put(), &inheritable, 0)) throw std::runtime_error("CreatePipe failed");
    ::SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);
    UniqueFile nothing(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                     OPEN_EXISTING, 0, nullptr));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nothing.get();
    startup.hStdOutput = writeEnd.get();
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    std::wstring line = commandLine;  // CreateProcessW may write to it
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                          folder.empty() ? nullptr : folder.c_str(), &startup, &started))
        throw std::runtime_error("CreateProcessW failed");
    UniqueHandle process(started.hProcess), thread(started.hThread);
    writeEnd.reset();  // the pipe ends when the client's copy goes

    ClientRun run;
    // Reading must go on during the wait: a client that prints more than the pipe holds would
    // block in its write and run into the timeout.
    std::thread reader([&] { run.output = ReadAll(readEnd.get()); });
    run.finished = ::WaitForSingleObject(process.get(), static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
    // TerminateProcess returns before the process is gone, so a second wait makes the exit code
    // final.
    if (!run.finished) {
        ::TerminateProcess(process.get(), 255);
        ::WaitForSingleObject(process.get(), INFINITE);
    }
    reader.join();
    DWORD code = 0;
    ::GetExitCodeProcess(process.get(), &code);
    run.exitCode = code;
    return run;
}

std::string RunSample(const std::wstring& commandLine)
{
    const ClientRun run = RunClient(commandLine, SamplesFolder());
    // EXPECT rather than ASSERT: the output is returned even after a failure.
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u);
    return run.output;
}

std::wstring SamplesFolder() { return FolderFromEnvironment(L"BRISEL3_SAMPLES_BIN"); }

}  // namespace brisel3::test
