// Benchmark client: the real Brisel3.dll of this tree, loaded in-process and used through its
// class object, timed against raw baselines that do the same work with plain calls.
// Usage: brisel3_bench.exe DLL_PATH_OR_LINUX_PATH [rounds [reports]]  ("reports": those rows alone)
// Prints one line per figure: name, product median, baseline median, ratio, goal, OK/over.
#include <windows.h>
#include <oaidl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <PBrisel3.h>

#include "ExpectedLog.h"
#include "FakeApplication.h"
#include "FakeErrObject.h"
#include "LoadedServer.h"
#include "TestFiles.h"
#include "errorhandler/CallStack.h"
#include "errorhandler/EventStrings.h"
#include "errorhandler/ReportText.h"
#include "log/EventLog.h"
#include "log/LogFileLock.h"
#include "log/LogFormat.h"
#include "log/Lib_WriteLog.h"
#include "shared/ComPtr.h"
#include "shared/UniqueBstr.h"
#include "shared/UniqueHandle.h"

// Counting allocator for the memory figure: every operator new of this program records the
// bytes it asked the heap for, in a header in front of the block.
namespace {
std::atomic<long long> gLiveBytes{0};
std::atomic<long long> gLiveBlocks{0};
// At least the strictest fundamental alignment, so that the address behind the header is aligned
// as well as the one malloc returned.
constexpr std::size_t kHeader = alignof(std::max_align_t) > sizeof(std::size_t) ? alignof(std::max_align_t) : sizeof(std::size_t);

void* CountedAllocate(std::size_t size)
{
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (!block) throw std::bad_alloc();
    *reinterpret_cast<std::size_t*>(block) = size;
    gLiveBytes += static_cast<long long>(size);
    ++gLiveBlocks;
    return block + kHeader;
}

// Steps back over the header to the address malloc gave and takes the recorded size off the
// totals. Only pointers from CountedAllocate may arrive here, apart from null, which delete
// permits.
void CountedFree(void* p) noexcept
{
    if (!p) return;
    auto* block = static_cast<unsigned char*>(p) - kHeader;
    gLiveBytes -= static_cast<long long>(*reinterpret_cast<std::size_t*>(block));
    --gLiveBlocks;
    std::free(block);
}
}  // namespace

// These forms belong together: a block from CountedAllocate starts behind its header, so a delete
// that passed its address straight to free would corrupt the heap. The sized deletes ignore their
// size and use the recorded one.
void* operator new(std::size_t size) { return CountedAllocate(size); }
void* operator new[](std::size_t size) { return CountedAllocate(size); }
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, std::size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { CountedFree(p); }

namespace brisel3::bench {

namespace {

using test::FakeApplication;
using test::FakeErrObject;
using namespace errorhandler;

// The message box stub: the report's box closes at once, so only the library's work is timed.
std::atomic<long> gBoxCalls{0};
std::atomic<std::size_t> gLastBoxTextLength{0};
// Stands in for MessageBoxW in the DLL's import table, so its signature and calling convention
// must match that function's. The count and the text length let Run check that a report reached
// the box, and IDOK answers as a user's click would.
int WINAPI ImmediateMessageBoxW(HWND, LPCWSTR text, LPCWSTR, UINT)
{
    ++gBoxCalls;
    gLastBoxTextLength = text ? std::wcslen(text) : 0;
    return IDOK;
}

double NowMicroseconds()
{
    // The counter's frequency is fixed while the system runs, so it is read once, on the first
    // call. A frequency of 10,000,000 ticks a second gives 10 ticks per microsecond.
    static const double perMicrosecond = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart) / 1e6;
    }();
    LARGE_INTEGER t;
    ::QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / perMicrosecond;
}

// Takes a copy, because sorting reorders it. An even count gives the mean of the two middle
// values: 1, 2, 4, 9 gives 3. The values must not be empty; Run passes on at least three rounds.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The two sides of one printed row. For the memory row they are single byte counts, not medians.
struct Medians {
    double product = 0, baseline = 0;
};

// Interleaved rounds: product and baseline alternate in one run, the order flipped each round.
// Each side prepares its round untimed and returns the microseconds of its timed part.
template <typename Product, typename Baseline>
Medians Interleave(int rounds, Product&& product, Baseline&& baseline)
{
    // Two unrecorded passes keep first-use costs, such as cold caches and first allocations, out
    // of the medians.
    for (int warmUp = 0; warmUp < 2; ++warmUp) {
        product();
        baseline();
    }
    std::vector<double> p, b;
    for (int round = 0; round < rounds; ++round) {
        // Even rounds start with the product, odd ones with the baseline, so that an effect of one
        // side on whatever runs next does not always fall on the same side.
        if (round % 2 == 0) {
            p.push_back(product());
            b.push_back(baseline());
        } else {
            b.push_back(baseline());
            p.push_back(product());
        }
    }
    return {Median(p), Median(b)};
}

// Rows over their goal. The number is printed at the end and does not change the exit status.
int gOver = 0;

void PrintRow(const char* figure, const char* unit, Medians m, double goal)
{
    // Smaller is better: 15 us against 10 us gives 1.5, which still meets a goal of 1.5 because
    // equality passes.
    const double ratio = m.product / m.baseline;
    const bool ok = ratio <= goal;
    if (!ok) ++gOver;
    std::printf("%-44s %12.2f %12.2f %8.2f %6.1f  %s   (%s)\n", figure, m.product, m.baseline, ratio, goal, ok ? "OK" : "OVER",
                unit);
    // Shows each row as soon as it is measured, also when the output goes to a pipe or a file and
    // would be held back in a buffer.
    std::fflush(stdout);
}

// Ends the process at once with status 2, since timings taken after a failed call would mean
// nothing.
void Check(HRESULT hr, const char* what)
{
    if (FAILED(hr)) {
        std::fprintf(stderr, "bench: %s failed: 0x%08lx\n", what, static_cast<unsigned long>(hr));
        std::exit(2);
    }
}

// Exactly `size` bytes of CR LF lines.
std::string LogOfSize(std::size_t size)
{
    std::string text;
    while (text.size() < size) text += "Earlier entry line of the log file\r\n";
    // The cut can fall inside a line, so the last two bytes are made CR LF again. For 1000 bytes,
    // 28 lines of 36 make 1008, and 8 are cut off.
    text.resize(size);
    if (size >= 2) text.replace(size - 2, 2, "\r\n");
    return text;
}

// Fills the gap between prefix and digits with zeros: "modBench", 16 and 7 give
// "modBench00000007". Prefix and digits together must not exceed width, because the unsigned
// subtraction would wrap; five digits after "Procedure" take 14 of the 16.
std::wstring Numbered(const wchar_t* prefix, std::size_t width, std::size_t n)
{
    std::wstring digits = std::to_wstring(n);
    std::wstring text = prefix;
    text.append(width - text.size() - digits.size(), L'0').append(digits);
    return text;
}

// The raw baselines' building blocks.
class NamedLock {
public:
    // Creates or opens the mutex anew for each baseline write, without owning it yet, then waits
    // for it with no time limit.
    NamedLock() : mMutex(::CreateMutexW(nullptr, FALSE, L"Local\\Brisel3BenchBaselineLock"))
    {
        ::WaitForSingleObject(mMutex.get(), INFINITE);
    }
    // The mutex is released here, before the member's own destructor closes the handle.
    ~NamedLock() { ::ReleaseMutex(mMutex.get()); }

private:
    UniqueHandle mMutex;
};

void BaselineAppend(const std::wstring& path, std::string_view bytes)
{
    // Declared before the file, so it is released after the file has been closed.
    NamedLock lock;
    UniqueFile file(::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size;
    ::GetFileSizeEx(file.get(), &size);
    DWORD written = 0;
    ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// Keeps the last 32001 bytes of the log, writes them and the new entry to a temporary file and
// moves that over the log. The log must hold at least 32001 bytes, or the seek back from its end
// fails; the figure that uses this starts with 64001.
void BaselineTrim(const std::wstring& path, std::string_view bytes)
{
    NamedLock lock;
    std::string tail(32001, '\0');
    {
        UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        LARGE_INTEGER back;
        back.QuadPart = -32001;
        ::SetFilePointerEx(file.get(), back, nullptr, FILE_END);
        DWORD read = 0;
        ::ReadFile(file.get(), tail.data(), 32001, &read, nullptr);
    }
    const std::wstring temporary = path + L".tmp";
    {
        // Both inner scopes must end before the move: this file is opened without sharing and the
        // log without delete sharing, so a handle still open would make MoveFileExW fail.
        UniqueFile file(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD written = 0;
        ::WriteFile(file.get(), tail.data(), static_cast<DWORD>(tail.size()), &written, nullptr);
        ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        ::FlushFileBuffers(file.get());
    }
    ::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

// The event each report writes, as raw calls: the source opened once and kept, then per
// report the calling user's SID from the thread's or the process's token and the event.
class BaselineEventLog {
public:
    BaselineEventLog() : mSource(::RegisterEventSourceW(nullptr, log::kEventSourceName)) {}
    ~BaselineEventLog()
    {
        if (mSource) ::DeregisterEventSource(mSource);
    }
    BaselineEventLog(const BaselineEventLog&) = delete;
    BaselineEventLog& operator=(const BaselineEventLog&) = delete;

    void Write(const std::wstring& text) const
    {
        UniqueHandle token;
        // A thread has a token of its own only while it impersonates; otherwise this call fails
        // and the process's token names the user.
        if (!::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, token.put()))
            ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put());
        // The call returns a TOKEN_USER followed by the SID it points to, so the buffer has room
        // for the longest SID and the alignment the cast below needs. It must live until the event
        // is written.
        alignas(TOKEN_USER) BYTE user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
        DWORD size = 0;
        ::GetTokenInformation(token.get(), TokenUser, user, sizeof user, &size);
        const wchar_t* strings[] = {text.c_str()};
        ::ReportEventW(mSource, EVENTLOG_ERROR_TYPE, 0, 0xC00003E8, reinterpret_cast<TOKEN_USER*>(user)->User.Sid, 1, 0, strings,
                       nullptr);
    }

private:
    HANDLE mSource;  // closed by DeregisterEventSource
};

// The least one report's write can cost, as raw calls: the lock file opened once and kept, the
// event source opened once and the process's user read once; then per report the event, the
// byte-range lock, the log opened for reading and writing, its size, its last two bytes (where a
// killed writer may have cut an entry), the append, the close and the unlock.
// With withPromisedCalls, also the calls that the report's promises add to it, each as cheap as
// it can be: the window station the process has now and its flags (no box where no one can see
// it), the thread's token (the event's user when the thread impersonates), and the wait for and
// the release of a mutex opened once (the previous release's lock, taken as well).
class FloorWrite {
public:
    FloorWrite(const std::wstring& logPath, bool withPromisedCalls)
        : mLogPath(logPath),
          mPromisedCalls(withPromisedCalls),
          mLockFile(::CreateFileW(log::LockFilePath(logPath).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)),
          mSource(::RegisterEventSourceW(nullptr, log::kEventSourceName)),
          mMutex(withPromisedCalls ? ::CreateMutexW(nullptr, FALSE, L"Local\\Brisel3BenchFloorMutex") : nullptr)
    {
        UniqueHandle token;
        DWORD size = 0;
        if (!mLockFile || !mSource || (withPromisedCalls && !mMutex) || !::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put()) ||
            !::GetTokenInformation(token.get(), TokenUser, mUser, sizeof mUser, &size))
            throw std::runtime_error("cannot prepare the floor baseline");
    }

    void Write(std::span<const wchar_t* const> eventStrings, std::string_view bytes) const
    {
        if (mPromisedCalls) {
            USEROBJECTFLAGS flags{};
            DWORD needed = 0;
            ::GetUserObjectInformationW(::GetProcessWindowStation(), UOI_FLAGS, &flags, sizeof flags, &needed);
            UniqueHandle token;
            ::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, token.put());
            ::WaitForSingleObject(mMutex.get(), INFINITE);
        }
        ::ReportEventW(mSource.get(), EVENTLOG_ERROR_TYPE, 0, 0xC00003E8, reinterpret_cast<const TOKEN_USER*>(mUser)->User.Sid,
                       static_cast<WORD>(eventStrings.size()), 0, const_cast<const wchar_t**>(eventStrings.data()), nullptr);
        OVERLAPPED lockByte{};
        lockByte.Offset = static_cast<DWORD>(log::kLockByteOffset);
        ::LockFileEx(mLockFile.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &lockByte);
        {
            const UniqueFile file(::CreateFileW(mLogPath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
            LARGE_INTEGER size{}, at{};
            ::GetFileSizeEx(file.get(), &size);
            at.QuadPart = size.QuadPart - 2;
            ::SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN);
            char last[2];
            DWORD done = 0;
            ::ReadFile(file.get(), last, sizeof last, &done, nullptr);
            ::SetFilePointerEx(file.get(), size, nullptr, FILE_BEGIN);
            ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
        }
        ::UnlockFileEx(mLockFile.get(), 0, 1, 0, &lockByte);
        if (mPromisedCalls) ::ReleaseMutex(mMutex.get());
    }

private:
    std::wstring mLogPath;
    bool mPromisedCalls;
    UniqueFile mLockFile;
    UniqueEventSource mSource;
    UniqueHandle mMutex;
    alignas(TOKEN_USER) BYTE mUser[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
};

using Pairs = std::vector<std::pair<std::wstring, std::wstring>>;

int Run(int argc, wchar_t** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: brisel3_bench DLL [rounds [reports]]\n");
        return 2;
    }
    const int rounds = argc > 2 ? std::max(3, _wtoi(argv[2])) : 31;
    const bool reportsAlone = argc > 3 && std::wstring(argv[3]) == L"reports";

    UniqueLibrary library(::LoadLibraryW(test::WindowsPath(argv[1]).c_str()));
    if (!library) throw std::runtime_error("cannot load Brisel3.dll");
    if (!test::RedirectImport(library.get(), "user32.dll", "MessageBoxW", reinterpret_cast<const void*>(&ImmediateMessageBoxW)))
        throw std::runtime_error("no user32!MessageBoxW import in Brisel3.dll");
    ComPtr<_CBrisel3> handler = test::CreateFromModule(library.get());
    ComPtr<FakeErrObject> errObject = FakeErrObject::Create();
    errObject->SetError(53, L"Payroll.modSettings", L"File not found");
    ComPtr<FakeApplication> application = FakeApplication::Create(L"Payroll");
    UniqueBstr project(L"Payroll");
    {
        IDispatch* app = application.get();
        _ErrObject* err = errObject.get();
        BSTR name = project.get();
        Check(handler->Init(&name, &app, &err), "Init");
        Check(handler->SetProjectName(&name), "SetProjectName");
    }
    auto restartStack = [&] {
        IDispatch* app = application.get();
        _ErrObject* err = errObject.get();
        Check(handler->Init(nullptr, &app, &err), "Init");
    };

    const std::wstring folder = test::RealLogFolder();
    ::CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring logPath = folder + L"ekro.log";
    const std::wstring baselinePath = folder + L"baseline.log";

    UniqueBstr module(L"modSettingsFile1");     // 16 characters
    UniqueBstr procedure(L"ReadSettingsNow1");  // 16 characters
    BSTR moduleArg = module.get();
    BSTR procedureArg = procedure.get();

    // The bytes one report writes: entry text in the ANSI code page, then CR LF.
    CallStack oneEntry;
    oneEntry.Append(module.view(), procedure.view());
    const std::wstring reportText = ComposeReportText({53, L"Payroll.modSettings", L"Payroll", L"File not found"}, oneEntry);
    const std::string entryBytes = test::EntryBytes(L"Payroll", reportText, test::Stamp({2026, 12, 22, 14, 5, 9}));
    const std::wstring eventText = test::EventText(L"Payroll", reportText);
    const BaselineEventLog eventLog;

    // First report of this thread: the separators go out once, before anything is timed.
    test::WriteBytes(logPath, "");
    Check(handler->PushReport(&moduleArg, &procedureArg), "PushReport");
    if (gBoxCalls != 1) throw std::runtime_error("the message box stub was not called");

    std::printf("%-44s %12s %12s %8s %6s  %s\n", "figure", "product", "baseline", "ratio", "goal", "");

    // A report against a raw baseline, each on a log reset to the same start outside the timing.
    auto reportAgainst = [&](const char* name, const std::string& startLog, auto&& baseline, double goal) {
        const Medians m = Interleave(rounds,
                                     [&] {
                                         test::WriteBytes(logPath, startLog);
                                         const double t0 = NowMicroseconds();
                                         Check(handler->PushReport(&moduleArg, &procedureArg), "PushReport");
                                         return NowMicroseconds() - t0;
                                     },
                                     [&] {
                                         test::WriteBytes(baselinePath, startLog);
                                         const double t0 = NowMicroseconds();
                                         baseline();
                                         return NowMicroseconds() - t0;
                                     });
        if (name) PrintRow(name, "us", m, goal);
        return m;
    };
    const FloorWrite floorWrite(baselinePath, false), promisedFloor(baselinePath, true);
    // The report's event strings, as the report composes them.
    const EventStrings eventStrings = ComposeEventStrings(L"Payroll", {53, L"Payroll.modSettings", L"Payroll", L"File not found"},
                                                          oneEntry, reportText);
    const auto eventPointers = eventStrings.Pointers();
    const std::string oneEntryLog = LogOfSize(1000);
    auto floorBaseline = [&] { floorWrite.Write(eventPointers, entryBytes); };
    reportAgainst("report with one entry, no trim", oneEntryLog, floorBaseline, 1.2);
    {
        // Where the report spends beyond the floor: the event and the log write alone, the calls
        // after the box, through the library linked statically.
        const std::wstring entryText(entryBytes.begin(), entryBytes.end() - 2);  // ASCII; without its CR LF
        const Medians afterBox = Interleave(rounds,
                                            [&] {
                                                test::WriteBytes(logPath, oneEntryLog);
                                                const double t0 = NowMicroseconds();
                                                log::WriteReportEvent(eventPointers);
                                                log::WriteLog(entryText);
                                                return NowMicroseconds() - t0;
                                            },
                                            [&] {
                                                test::WriteBytes(baselinePath, oneEntryLog);
                                                const double t0 = NowMicroseconds();
                                                floorBaseline();
                                                return NowMicroseconds() - t0;
                                            });
        std::printf("  (the calls after the box alone: %.2f us, %.2f times the floor)\n", afterBox.product,
                    afterBox.product / afterBox.baseline);
        log::ReleaseLogFileLocks();
        const Medians promised = reportAgainst(nullptr, oneEntryLog, [&] { promisedFloor.Write(eventPointers, entryBytes); }, 0);
        std::printf("  (against the floor and the calls its promises add: %.2f / %.2f us, ratio %.2f)\n", promised.product,
                    promised.baseline, promised.product / promised.baseline);
        // The unit of the floor under Wine: one round trip to the wine server, here the call that
        // only asks for the process's window station.
        const Medians roundTrip = Interleave(
            rounds,
            [] {
                const double t0 = NowMicroseconds();
                for (int i = 0; i < 10; ++i)
                    if (!::GetProcessWindowStation()) std::exit(2);
                return (NowMicroseconds() - t0) / 10;
            },
            [] { return 1.0; });
        std::printf("  (one call that is a round trip to the wine server, GetProcessWindowStation: %.2f us)\n", roundTrip.product);
    }
    reportAgainst("  the same, against the named-mutex calls", oneEntryLog,
                  [&] {
                      eventLog.Write(eventText);
                      BaselineAppend(baselinePath, entryBytes);
                  },
                  1.0);
    reportAgainst("report that trims (64001-byte log)", LogOfSize(64001),
                  [&] {
                      eventLog.Write(eventText);
                      BaselineTrim(baselinePath, entryBytes);
                  },
                  1.5);
    if (reportsAlone) return 0;

    // Stacks of distinct 16-character names.
    constexpr std::size_t kLarge = kMaxReportedStackEntries, kSmall = 1024;
    std::vector<UniqueBstr> modules, procedures;
    for (std::size_t i = 0; i < kLarge; ++i) {
        modules.emplace_back(Numbered(L"modBench", 16, i));
        procedures.emplace_back(Numbered(L"Procedure", 16, i));
    }
    auto reportOf = [&](std::size_t entries) {
        for (std::size_t i = 0; i + 1 < entries; ++i) {
            BSTR m = modules[i].get(), p = procedures[i].get();
            Check(handler->Push(&m, &p), "Push");
        }
        test::WriteBytes(logPath, "");
        BSTR m = modules[entries - 1].get(), p = procedures[entries - 1].get();
        const double t0 = NowMicroseconds();
        Check(handler->PushReport(&m, &p), "PushReport");
        const double elapsed = NowMicroseconds() - t0;
        if (gLastBoxTextLength < entries * 38) throw std::runtime_error("the box did not show the whole stack");
        return elapsed;
    };
    const int scalingRounds = std::max(5, rounds / 3);
    PrintRow("report of 32767 / of 1024 entries (whole)", "us",
             Interleave(scalingRounds, [&] { return reportOf(kLarge); }, [&] { return reportOf(kSmall); }), 36);

    CallStack large, small;
    for (std::size_t i = 0; i < kLarge; ++i) {
        large.Append(modules[i].view(), procedures[i].view());
        if (i < kSmall) small.Append(modules[i].view(), procedures[i].view());
    }
    auto textOf = [&](const CallStack& stack) {
        const double t0 = NowMicroseconds();
        const std::wstring text = ComposeReportText({53, L"Payroll.modSettings", L"Payroll", L"File not found"}, stack);
        const double elapsed = NowMicroseconds() - t0;
        if (text.size() < stack.Count() * 38) throw std::runtime_error("short report text");
        return elapsed;
    };
    PrintRow("report of 32767 / of 1024 entries (text)", "us",
             Interleave(rounds, [&] { return textOf(large); }, [&] { return textOf(small); }), 36);
    {
        // What any composition into new memory pays at the large size: a fresh buffer of the
        // 32767-entry text's size, written once. The heap gives a block this large straight from
        // the system and returns it on free, so each of its pages is first touched here.
        const std::size_t characters = ComposeReportText({53, L"Payroll.modSettings", L"Payroll", L"File not found"}, large).size();
        const std::wstring source(characters, L'x');
        auto freshCopy = [&] {
            const double t0 = NowMicroseconds();
            std::wstring copy(source);
            const double elapsed = NowMicroseconds() - t0;
            if (copy.size() != characters) throw std::runtime_error("short copy");
            return elapsed;
        };
        const Medians floor = Interleave(rounds, freshCopy, [&] { return textOf(small); });
        std::printf("  (a fresh %zu-byte buffer, written once: %.2f us, %.1f times the 1024-entry text)\n",
                    characters * sizeof(wchar_t), floor.product, floor.product / floor.baseline);
    }

    constexpr int kPushes = 1000;
    auto vtablePushes = [&] {
        restartStack();
        const double t0 = NowMicroseconds();
        for (int i = 0; i < kPushes; ++i) Check(handler->Push(&moduleArg, &procedureArg), "Push");
        return (NowMicroseconds() - t0) / kPushes;
    };
    Pairs discarded;
    PrintRow("Push through the vtable", "us per call",
             Interleave(rounds, vtablePushes,
                        [&] {
                            Pairs pairs;
                            const double t0 = NowMicroseconds();
                            for (int i = 0; i < kPushes; ++i)
                                pairs.emplace_back(std::wstring(UniqueBstr::View(moduleArg)),
                                                   std::wstring(UniqueBstr::View(procedureArg)));
                            const double elapsed = (NowMicroseconds() - t0) / kPushes;
                            discarded = std::move(pairs);  // freed outside the timed part
                            return elapsed;
                        }),
             1.2);

    DISPID pushId = 0;
    {
        LPOLESTR name = const_cast<LPOLESTR>(L"Push");
        Check(handler->GetIDsOfNames(IID_NULL, &name, 1, 0, &pushId), "GetIDsOfNames");
    }
    PrintRow("Push through IDispatch::Invoke", "us per call",
             Interleave(rounds,
                        [&] {
                            restartStack();
                            VARIANT args[2];
                            // Arguments in reverse order, each a reference to a BSTR variable.
                            V_VT(&args[0]) = VT_BSTR | VT_BYREF;
                            V_BSTRREF(&args[0]) = &procedureArg;
                            V_VT(&args[1]) = VT_BSTR | VT_BYREF;
                            V_BSTRREF(&args[1]) = &moduleArg;
                            DISPPARAMS params{args, nullptr, 2, 0};
                            const double t0 = NowMicroseconds();
                            for (int i = 0; i < kPushes; ++i)
                                Check(handler->Invoke(pushId, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr),
                                      "Invoke Push");
                            return (NowMicroseconds() - t0) / kPushes;
                        },
                        vtablePushes),
             3);
    restartStack();

    // Memory: live bytes this program asked operator new for, the stack (the library's CallStack,
    // linked statically) against a vector of string pairs, both filled one entry at a time.
    std::vector<std::wstring> moduleNames, procedureNames;
    for (std::size_t i = 0; i < kLarge; ++i) {
        moduleNames.push_back(Numbered(L"modBench", 16, i));
        procedureNames.push_back(Numbered(L"Procedure", 16, i));
    }
    Medians memory;
    long long stackBlocks = 0, pairBlocks = 0;
    {
        const long long bytes = gLiveBytes, blocks = gLiveBlocks;
        CallStack stack;
        for (std::size_t i = 0; i < kLarge; ++i) stack.Append(moduleNames[i], procedureNames[i]);
        memory.product = static_cast<double>(gLiveBytes - bytes);
        stackBlocks = gLiveBlocks - blocks;
    }
    {
        const long long bytes = gLiveBytes, blocks = gLiveBlocks;
        Pairs pairs;
        for (std::size_t i = 0; i < kLarge; ++i) pairs.emplace_back(moduleNames[i], procedureNames[i]);
        memory.baseline = static_cast<double>(gLiveBytes - bytes);
        pairBlocks = gLiveBlocks - blocks;
    }
    PrintRow("memory of a 32767-entry stack", "bytes", memory, 1.0);
    std::printf("  (heap blocks: stack %lld, vector of string pairs %lld)\n", stackBlocks, pairBlocks);

    std::printf("%d figure(s) over their goal\n", gOver);
    return 0;
}

}  // namespace

}  // namespace brisel3::bench

// COM has to be initialised before Run creates the handler. Run keeps its objects in locals, so
// they are released by the time it returns or throws, before CoUninitialize. An exception leaves
// the status at 2.
int wmain(int argc, wchar_t** argv)
{
    if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
    int status = 2;
    try {
        status = brisel3::bench::Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench: %s\n", e.what());
    }
    ::CoUninitialize();
    return status;
}
