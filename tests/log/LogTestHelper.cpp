// Second process for the log tests. Modes (arguments after the mode):
//   hold-open PATH READY SHARE   opens the file with share mode "none" or "readwrite", then waits
//   hold-lock PATH READY         holds the file's log lock, then waits
//   hang-in-trim PATH READY      starts a write that trims, stops just before the replace
//   write PATH READY WRITER COUNT START
//                                after START is set, appends COUNT concurrent entries
// Each mode sets the named event READY once it is in place; the waiting modes wait until the
// test kills them.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ConcurrentEntry.h"
#include "log/LogFileAppend.h"
#include "log/LogFileLock.h"
#include "shared/AutomationError.h"
#include "shared/UniqueHandle.h"

using namespace brisel3;

namespace {

std::wstring gReady;

void SignalReady()
{
    UniqueHandle ready(::OpenEventW(EVENT_MODIFY_STATE, FALSE, gReady.c_str()));
    if (ready) ::SetEvent(ready.get());
}

// Waits for the test to kill this process; ends by itself after a while, so that a test that
// died first leaves no process behind.
[[noreturn]] void WaitToBeKilled()
{
    ::Sleep(120000);
    ::ExitProcess(9);
}

void HangBeforeReplace()
{
    SignalReady();
    WaitToBeKilled();
}

struct LocalFreeDeleter {
    void operator()(wchar_t** p) const noexcept { ::LocalFree(p); }
};

std::vector<std::wstring> Arguments()
{
    int count = 0;
    std::unique_ptr<wchar_t*, LocalFreeDeleter> argv(::CommandLineToArgvW(::GetCommandLineW(), &count));
    std::vector<std::wstring> args;
    for (int i = 0; argv && i < count; ++i) args.emplace_back(argv.get()[i]);
    return args;
}

int Run(const std::vector<std::wstring>& args)
{
    if (args.size() < 4) return 2;
    const std::wstring& mode = args[1];
    const std::wstring& path = args[2];
    gReady = args[3];

    if (mode == L"hold-open" && args.size() == 5) {
        const DWORD share = args[4] == L"none" ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE;
        UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return 3;
        SignalReady();
        WaitToBeKilled();
    }
    if (mode == L"hold-lock") {
        const log::LogFileLock lock(path);
        SignalReady();
        WaitToBeKilled();
    }
    if (mode == L"hang-in-trim") {
        log::SetBeforeReplaceHookForTests(&HangBeforeReplace);
        log::AppendToLogFile(path, "written by a killed writer");
        return 4;  // the hook never returns
    }
    if (mode == L"write" && args.size() == 7) {
        const int writer = std::stoi(args[4]);
        const int count = std::stoi(args[5]);
        UniqueHandle start(::OpenEventW(SYNCHRONIZE, FALSE, args[6].c_str()));
        if (!start) return 5;
        SignalReady();
        if (::WaitForSingleObject(start.get(), 60000) != WAIT_OBJECT_0) return 6;
        const ULONGLONG deadline = ::GetTickCount64() + 120000;
        for (int seq = 0; seq < count && ::GetTickCount64() < deadline; ++seq)
            log::AppendToLogFile(path, test::ConcurrentEntry(writer, seq));
        return 0;
    }
    return 2;
}

}  // namespace

int main()
{
    try {
        return Run(Arguments());
    } catch (const AutomationError& e) {
        std::fprintf(stderr, "log_test_helper: error %ld\n", e.Number());
        return 10;
    } catch (...) {
        return 11;
    }
}
