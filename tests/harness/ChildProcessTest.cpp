// The helper-process pieces on a real child: this test program started again in a role that
// the environment names, before the test framework runs.
#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "CommandLine.h"
#include "ProgramFolder.h"

namespace brisel3::test {
namespace {

constexpr wchar_t kRole[] = L"BRISEL3_CHILD_ROLE";

// Arguments that plain quoting would garble: spaces, none at all, backslashes before the
// closing quote or before a quote inside, quotes inside.
const std::vector<std::wstring> kAwkwardArguments = {
    L"plain", L"two words", L"", L"C:\\folder\\", L"C:\\a b\\\\", L"say \"hi\"", L"back\\\"slash", L"\\\\server\\share",
};

// The roles: "ready" sets the event named by its first argument and waits to be killed;
// "arguments" ends with 0 when it got exactly the awkward arguments, 1 otherwise.
bool RunRoleIfAsked()
{
    wchar_t role[32] = {};
    const DWORD length = ::GetEnvironmentVariableW(kRole, role, 32);
    if (length == 0 || length >= 32) return false;
    const std::vector<std::wstring> args = CommandLineArguments();
    if (std::wstring(role) == L"ready" && args.size() == 2) {
        SetNamedEvent(args[1]);
        ::Sleep(INFINITE);
    }
    if (std::wstring(role) == L"arguments")
        ::ExitProcess(std::vector<std::wstring>(args.begin() + 1, args.end()) == kAwkwardArguments ? 0 : 1);
    ::ExitProcess(2);
}
[[maybe_unused]] const bool gRoleRun = RunRoleIfAsked();

TEST(QuoteArgument, CommandLineToArgvGivesEachArgumentBack)
{
    std::wstring line = L"program.exe";
    for (const std::wstring& arg : kAwkwardArguments) line += L" " + QuoteArgument(arg);
    int count = 0;
    const std::unique_ptr<wchar_t*, decltype(&::LocalFree)> argv(::CommandLineToArgvW(line.c_str(), &count), &::LocalFree);
    ASSERT_TRUE(argv);
    ASSERT_EQ(count, static_cast<int>(kAwkwardArguments.size()) + 1);
    for (int i = 1; i < count; ++i) EXPECT_EQ(argv.get()[i], kAwkwardArguments[i - 1]) << i;
}

TEST(ChildProcess, ArgumentsAndEnvironmentReachTheChildAndNotThisProcess)
{
    ChildProcess child(ProgramPath(), kAwkwardArguments, ChildOptions{.environment = {{kRole, L"arguments"}}});
    EXPECT_EQ(child.WaitExit(), 0u);
    EXPECT_EQ(::GetEnvironmentVariableW(kRole, nullptr, 0), 0u);
}

TEST(ChildProcess, ReadyEventPlaceholderBecomesAnEventTheChildSets)
{
    ChildProcess child(ProgramPath(), {kReadyEvent}, ChildOptions{.environment = {{kRole, L"ready"}}});
    ASSERT_TRUE(child.WaitReady());
    EXPECT_EQ(child.WaitExit(0), STILL_ACTIVE);
    child.Kill();
    EXPECT_EQ(child.WaitExit(), 99u);
}

TEST(ChildProcess, WaitReadyReturnsFalseWhenTheChildEndsFirst)
{
    // An unknown role ends with 2 and never sets the event.
    ChildProcess child(ProgramPath(), {kReadyEvent}, ChildOptions{.environment = {{kRole, L"none"}}});
    EXPECT_FALSE(child.WaitReady(INFINITE));
    EXPECT_EQ(child.WaitExit(), 2u);
}

TEST(ChildProcess, ChildStillRunningIsKilledWhenTheObjectGoes)
{
    HANDLE process = nullptr;
    {
        ChildProcess child(ProgramPath(), {kReadyEvent}, ChildOptions{.environment = {{kRole, L"ready"}}});
        ASSERT_TRUE(child.WaitReady());
        ASSERT_TRUE(::DuplicateHandle(::GetCurrentProcess(), child.Handle(), ::GetCurrentProcess(), &process,
                                      SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, 0));
    }
    const UniqueHandle kept(process);
    ASSERT_EQ(::WaitForSingleObject(kept.get(), 0), WAIT_OBJECT_0);
    DWORD code = 0;
    ASSERT_TRUE(::GetExitCodeProcess(kept.get(), &code));
    EXPECT_EQ(code, 99u);
}

TEST(ChildProcess, ProgramThatCannotStartThrows)
{
    EXPECT_THROW(ChildProcess(L"C:\\no such folder\\no_such_program.exe", {}), std::runtime_error);
}

}  // namespace
}  // namespace brisel3::test
