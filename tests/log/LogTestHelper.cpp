// Second process for the log tests. Modes (arguments after the mode):
//   hold-open PATH READY SHARE   opens the file with share mode "none" or "readwrite" (read and
//                                write access), or as a log viewer does, "viewer" (read access,
//                                sharing read and write) or "viewer-delete" (sharing delete too),
//                                then waits
//   hold-lock PATH READY         holds the file's log lock, then waits
//   hang-in-trim PATH READY      starts a write that trims, stops just before the replace
//   hang-at PATH READY STEP BYTES
//                                writes an entry of BYTES letters k and stops at STEP
//                                (before-replace, journal-named, mid-extend, mid-rewrite,
//                                mid-append)
//   write PATH READY WRITER COUNT START TIMES
//                                after START is set, appends COUNT concurrent entries, then
//                                writes "seq start end" (performance counter) of each to TIMES
//   old-write PATH READY WRITER COUNT START TIMES
//                                the same as a writer of the release before the lock file
//   old-hold PATH READY          holds that release's lock of the file, then waits
//   append PATH READY TEXT       appends the text once and ends (0; on an error 10, with
//                                "log_test_helper: error N" on standard error)
//   old-hang-in-append PATH READY
//                                as that release's writer, writes half of an entry of 40
//                                letters k, then waits
// Each mode sets the named event READY once it is in place; the waiting modes wait until the
// test kills them.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "ConcurrentEntry.h"
#include "PreviousReleaseWriter.h"
#include "log/LogFile.h"
#include "log/LogFileLock.h"
#include "CommandLine.h"
#include "shared/AutomationError.h"
#include "shared/UniqueHandle.h"

namespace brisel3::test {

namespace {

std::wstring gReady;

void SignalReady() { SetNamedEvent(gReady); }

// Waits for the test to kill this process; ends by itself after a while, so that a test that
// died first leaves no process behind.
[[noreturn]] void WaitToBeKilled()
{
    ::Sleep(120000);
    ::ExitProcess(9);
}

log::WriteStep gHangStep = log::WriteStep::BeforeReplace;

void HangAtStep(log::WriteStep step)
{
    if (step != gHangStep) return;
    SignalReady();
    WaitToBeKilled();
}

bool ParseStep(const std::wstring& name, log::WriteStep& step)
{
    static const std::pair<const wchar_t*, log::WriteStep> kSteps[] = {
        {L"before-replace", log::WriteStep::BeforeReplace},
        {L"journal-named", log::WriteStep::JournalNamed},
        {L"mid-extend", log::WriteStep::MidExtend},
        {L"mid-rewrite", log::WriteStep::MidRewrite},
        {L"mid-append", log::WriteStep::MidAppend},
    };
    for (const auto& [text, value] : kSteps) {
        if (name == text) {
            step = value;
            return true;
        }
    }
    return false;
}

int Run(const std::vector<std::wstring>& args)
{
    if (args.size() < 4) return 2;
    const std::wstring& mode = args[1];
    const std::wstring& path = args[2];
    gReady = args[3];

    if (mode == L"hold-open" && args.size() == 5) {
        // "none" and "readwrite" also ask for write access; the viewer forms only read.
        const std::wstring& how = args[4];
        DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
        if (how == L"none") share = 0;
        if (how == L"viewer-delete") share |= FILE_SHARE_DELETE;
        const DWORD access = how.starts_with(L"viewer") ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
        UniqueFile file(::CreateFileW(path.c_str(), access, share, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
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
        log::SetWriteStepHookForTests(&HangAtStep);
        log::AppendToLogFile(path, "written by a killed writer");
        return 4;  // the hook never returns
    }
    if (mode == L"hang-at" && args.size() == 6) {
        if (!ParseStep(args[4], gHangStep)) return 2;
        log::SetWriteStepHookForTests(&HangAtStep);
        log::AppendToLogFile(path, std::string(std::stoul(args[5]), 'k'));
        return 4;  // the hook never returns
    }
    if (mode == L"append" && args.size() == 5) {
        log::AppendToLogFile(path, std::string(args[4].begin(), args[4].end()));
        return 0;
    }
    if (mode == L"old-hold") {
        PreviousReleaseLock lock(path);
        lock.Take();
        SignalReady();
        WaitToBeKilled();
    }
    if (mode == L"old-hang-in-append") {
        PreviousReleaseLock lock(path);
        PreviousReleaseAppend(lock, path, std::string(40, 'k'), [] {
            SignalReady();
            WaitToBeKilled();
        });
        return 4;
    }
    if ((mode == L"write" || mode == L"old-write") && args.size() == 8) {
        std::optional<PreviousReleaseLock> oldLock;
        if (mode == L"old-write") oldLock.emplace(path);
        const int writer = std::stoi(args[4]);
        const int count = std::stoi(args[5]);
        UniqueHandle start(::OpenEventW(SYNCHRONIZE, FALSE, args[6].c_str()));
        if (!start) return 5;
        SignalReady();
        if (::WaitForSingleObject(start.get(), 60000) != WAIT_OBJECT_0) return 6;
        const ULONGLONG deadline = ::GetTickCount64() + 120000;
        std::string times;
        for (int seq = 0; seq < count && ::GetTickCount64() < deadline; ++seq) {
            test::TimedWrite write;
            if (oldLock) {
                write.start = PerformanceCounter();
                PreviousReleaseAppend(*oldLock, path, ConcurrentEntry(writer, seq));
                write.end = PerformanceCounter();
            } else {
                write = test::TimedAppend(path, writer, seq);
            }
            times += std::to_string(seq) + " " + std::to_string(write.start) + " " + std::to_string(write.end) + "\n";
        }
        UniqueFile out(::CreateFileW(args[7].c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD written = 0;
        if (!out || !::WriteFile(out.get(), times.data(), static_cast<DWORD>(times.size()), &written, nullptr)) return 7;
        return 0;
    }
    return 2;
}

}  // namespace

}  // namespace brisel3::test

int main()
{
    using namespace brisel3::test;
    try {
        return Run(CommandLineArguments());
    } catch (const brisel3::AutomationError& e) {
        std::fprintf(stderr, "log_test_helper: error %ld\n", e.Number());
        return 10;
    } catch (...) {
        return 11;
    }
}
