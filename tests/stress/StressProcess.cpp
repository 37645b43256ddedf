#include "StressProcess.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <stdexcept>
#include <thread>

#include "LoadedServer.h"
#include "ProgramFolder.h"
#include "StressServer.h"
#include "log/LogFormat.h"

namespace brisel3::stress {

std::wstring RunName(const std::wstring& what)
{
    return L"Brisel3Stress." + what + L"." + std::to_wstring(::GetCurrentProcessId());
}

namespace {

bool HasVariable(const wchar_t* name)
{
    const wchar_t* value = ::_wgetenv(name);
    return value && *value;
}

const wchar_t* DllFolderVariable(RoleKind kind)
{
    if (kind.previousRelease) return kind.otherBitness ? L"BRISEL3_OTHER_PREVIOUS_BIN" : L"BRISEL3_PREVIOUS_BIN";
    return kind.otherBitness ? L"BRISEL3_OTHER_BIN" : L"BRISEL3_BIN";
}

}  // namespace

bool OtherBitnessAvailable() { return HasVariable(L"BRISEL3_OTHER_STRESS") && HasVariable(L"BRISEL3_OTHER_BIN"); }

bool PreviousReleaseAvailable(bool otherBitness)
{
    return HasVariable(DllFolderVariable(RoleKind{otherBitness, true})) && (!otherBitness || OtherBitnessAvailable());
}

namespace {

// This program, or the stress program of the other bitness; throws when there is none.
std::wstring RoleProgram(bool otherBitness)
{
    if (!otherBitness) return test::ProgramPath();
    if (!OtherBitnessAvailable()) throw std::runtime_error("no stress program of the other bitness");
    return test::WindowsPath(::_wgetenv(L"BRISEL3_OTHER_STRESS"));
}

// The child loads the DLL of its kind: the other bitness's program that of its own tree, a
// writer of the previous release that release's DLL.
test::ChildOptions RoleOptions(RoleKind kind)
{
    test::ChildOptions options;
    if (kind.otherBitness || kind.previousRelease) {
        const wchar_t* variable = DllFolderVariable(kind);
        if (!HasVariable(variable)) throw std::runtime_error("no DLL folder for this kind of writer");
        options.environment.emplace_back(L"BRISEL3_BIN", ::_wgetenv(variable));
    }
    return options;
}

}  // namespace

RoleProcess::RoleProcess(const std::vector<std::wstring>& args, bool otherBitness)
    : RoleProcess(args, RoleKind{otherBitness, false})
{
}

RoleProcess::RoleProcess(const std::vector<std::wstring>& args, RoleKind kind)
    : test::ChildProcess(RoleProgram(kind.otherBitness), args, RoleOptions(kind))
{
}

std::wstring RecordPath(const std::wstring& resultsFolder, int process, int thread)
{
    return resultsFolder + L"p" + std::to_wstring(process) + L"t" + std::to_wstring(thread) + L".rec";
}

UniqueFile OpenRecord(const std::wstring& resultsFolder, int process, int thread)
{
    return UniqueFile(::CreateFileW(RecordPath(resultsFolder, process, thread).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ,
                                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

void WriteRecord(HANDLE record, int seq, HRESULT hr, long long begun, long long ended)
{
    char line[96];
    const int length = std::snprintf(line, sizeof line, "%d %08lx %lld %lld\n", seq, static_cast<unsigned long>(hr), begun, ended);
    DWORD written = 0;
    ::WriteFile(record, line, static_cast<DWORD>(length), &written, nullptr);
}

EntryId ReportId(int process, int thread, int seq, int maxLines, int width)
{
    return EntryId{process, thread, seq, 1 + (seq * 3 + thread) % maxLines, width};
}

int ReadRecords(const std::wstring& resultsFolder, int process, int thread, int maxLines, int width, bool killed,
                Results& results)
{
    const std::string text = ReadBytesIfPresent(RecordPath(resultsFolder, process, thread));
    int count = 0;
    std::size_t start = 0;
    // Only whole lines count: a kill may stop the last record's write.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        int seq = 0;
        unsigned long code = 0;
        long long begun = 0, ended = 0;
        if (std::sscanf(text.substr(start, end - start).c_str(), "%d %lx %lld %lld", &seq, &code, &begun, &ended) != 4)
            break;
        const auto hr = static_cast<HRESULT>(code);
        const EntryId id = ReportId(process, thread, seq, maxLines, width);
        results.reports[KeyOf(id)] = Outcome{SUCCEEDED(hr), hr, begun, ended};
        ++count;
    }
    if (killed) results.inFlight.insert(KeyOf(ReportId(process, thread, count, maxLines, width)));
    return count;
}

namespace {

// A named shared counter of reports made, for the campaign to follow the progress.
class ProgressCounter {
public:
    explicit ProgressCounter(const std::wstring& name)
    {
        if (name == L"-") return;
        mMapping.reset(::OpenFileMappingW(FILE_MAP_WRITE, FALSE, name.c_str()));
        if (mMapping) mView = static_cast<volatile LONG*>(::MapViewOfFile(mMapping.get(), FILE_MAP_WRITE, 0, 0, sizeof(LONG)));
    }
    ~ProgressCounter()
    {
        if (mView) ::UnmapViewOfFile(const_cast<LONG*>(mView));
    }
    ProgressCounter(const ProgressCounter&) = delete;
    ProgressCounter& operator=(const ProgressCounter&) = delete;
    void Add()
    {
        if (mView) ::InterlockedIncrement(mView);
    }

private:
    UniqueHandle mMapping;
    volatile LONG* mView = nullptr;
};

// The writers' lock of a log: an exclusive lock of one byte far past the end of the lock
// file beside it, polled; held while it lives. `Held` is false when there is no lock file yet
// (no writer has written).
class WritersLock {
public:
    explicit WritersLock(const std::wstring& logPath)
        : mFile(::CreateFileW(log::LockFilePath(logPath).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))
    {
        if (!mFile) return;
        for (;;) {
            OVERLAPPED at{};
            at.Offset = kLockOffset;
            if (::LockFileEx(mFile.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) break;
            ::Sleep(1);
        }
        mHeld = true;
    }
    ~WritersLock()
    {
        if (!mHeld) return;
        OVERLAPPED at{};
        at.Offset = kLockOffset;
        ::UnlockFileEx(mFile.get(), 0, 1, 0, &at);
    }
    WritersLock(const WritersLock&) = delete;
    WritersLock& operator=(const WritersLock&) = delete;
    bool Held() const { return mHeld; }

private:
    static constexpr DWORD kLockOffset = static_cast<DWORD>(log::kLockByteOffset);
    static_assert(log::kLockByteOffset <= 0xFFFFFFFFu, "the lock byte lies in the low offset word");
    UniqueFile mFile;
    bool mHeld = false;
};

}  // namespace

// writer RESULTS PROCESS THREADS COUNT MAXLINES WIDTH READY GO PROGRESS [PAUSE [STOP]]
// PAUSE: milliseconds each thread waits after each report (none when left out). STOP: an event
// that ends every thread's reports early once set, so COUNT is the most each makes.
int RunWriter(const std::vector<std::wstring>& args)
{
    if (args.size() < 11 || args.size() > 13) return 2;
    const std::wstring& results = args[2];
    const int process = std::stoi(args[3]);
    const int threads = std::stoi(args[4]);
    const int count = std::stoi(args[5]);
    const int maxLines = std::stoi(args[6]);
    const int width = std::stoi(args[7]);
    const std::wstring& ready = args[8];
    UniqueHandle go;
    if (args[9] != L"-") {
        go.reset(::OpenEventW(SYNCHRONIZE, FALSE, args[9].c_str()));
        if (!go) return 3;
    }
    ProgressCounter progress(args[10]);
    const DWORD pause = args.size() >= 12 ? static_cast<DWORD>(std::stoul(args[11])) : 0;
    UniqueHandle stop;
    if (args.size() == 13) {
        stop.reset(::OpenEventW(SYNCHRONIZE, FALSE, args[12].c_str()));
        if (!stop) return 3;
    }
    StressServer();

    std::atomic<int> set{0};
    std::atomic<int> failures{0};
    std::atomic<long> made{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            // Each thread is a client thread of its own, with its own apartment and log state.
            if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
                ++failures;
                ++set;
                return;
            }
            try {
                const UniqueFile record = OpenRecord(results, process, t);
                if (!record) throw std::runtime_error("no record file");
                Reporter reporter;
                if (++set == threads) SetNamedEvent(ready);
                if (go) ::WaitForSingleObject(go.get(), INFINITE);
                for (int seq = 0; seq < count; ++seq) {
                    // The stop is looked at every 8th report, so that the look barely slows the writer.
                    if (stop && seq % 8 == 0 && ::WaitForSingleObject(stop.get(), 0) == WAIT_OBJECT_0) break;
                    const long long begun = Now();
                    const HRESULT hr = reporter.Report(ReportId(process, t, seq, maxLines, width));
                    const long long ended = Now();
                    WriteRecord(record.get(), seq, hr, begun, ended);
                    progress.Add();
                    ++made;
                    if (pause > 0) ::Sleep(pause);
                }
            } catch (const std::exception& e) {
                std::fprintf(stderr, "stress writer: %s\n", e.what());
                ++failures;
                if (++set == threads) SetNamedEvent(ready);
            }
            ::CoUninitialize();
        });
    }
    for (std::thread& worker : workers) worker.join();
    if (BoxesWithWrongTitle() != 0 || BoxesAnswered() != made.load()) return 4;
    return failures.load() == 0 ? 0 : 5;
}

// reader LOG SHARE(rw|rwd) SNAPSHOTS(folder|-) STOP READY
// Holds the log open for reading, as a log viewer does, until STOP is set. With a snapshot
// folder, it copies the whole log there every 50 ms, under the writers' lock so that each copy
// shows the file between two writes.
int RunReader(const std::vector<std::wstring>& args)
{
    if (args.size() != 7) return 2;
    const std::wstring& path = args[2];
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | (args[3] == L"rwd" ? FILE_SHARE_DELETE : 0);
    const std::wstring& snapshots = args[4];
    UniqueHandle stop(::OpenEventW(SYNCHRONIZE, FALSE, args[5].c_str()));
    if (!stop) return 3;
    UniqueFile held;
    for (int attempt = 0; !held && attempt < 2000; ++attempt) {
        held.reset(::CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!held) ::Sleep(5);
    }
    if (!held) return 4;
    SetNamedEvent(args[6]);
    int taken = 0;
    do {
        // Reads on through the held handle, as a viewer that follows the file.
        char buffer[4096];
        DWORD got = 0;
        while (::ReadFile(held.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
        }
        if (snapshots == L"-") continue;
        std::string bytes;
        {
            const WritersLock lock(path);
            if (!lock.Held()) continue;  // no writer has written yet
            bytes = ReadBytesIfPresent(path);
        }
        WriteBytes(snapshots + L"snap" + std::to_wstring(taken++) + L".log", bytes);
    } while (::WaitForSingleObject(stop.get(), 30) == WAIT_TIMEOUT);
    return 0;
}

// viewer LOG HOLDMS STOP READY
// Opens the log again and again as a program that shares only reading (a scanner, an
// indexer): holds it HOLDMS, closes it, waits a moment; every 25th time it holds it longer
// than a writer waits for it (1.2 s). Prints how often it had it open.
int RunViewer(const std::vector<std::wstring>& args)
{
    if (args.size() != 6) return 2;
    const std::wstring& path = args[2];
    const DWORD hold = static_cast<DWORD>(std::stoul(args[3]));
    UniqueHandle stop(::OpenEventW(SYNCHRONIZE, FALSE, args[4].c_str()));
    if (!stop) return 3;
    SetNamedEvent(args[5]);
    std::mt19937 random(::GetCurrentProcessId());
    std::uniform_int_distribution<DWORD> pause(0, 4);
    long opens = 0;
    do {
        UniqueFile held(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (held) {
            ++opens;
            char buffer[4096];
            DWORD got = 0;
            ::ReadFile(held.get(), buffer, sizeof buffer, &got, nullptr);
            ::Sleep(opens % 25 == 0 ? 1200 : hold);
        }
    } while (::WaitForSingleObject(stop.get(), pause(random)) == WAIT_TIMEOUT);
    std::printf("viewer opens %ld\n", opens);
    return 0;
}

// peek LOG SHARE(rw|rwd) SNAPSHOTS STOP READY MAX
// Reads the whole log by its path every few ms, without any lock (open, read, close, as an
// editor does), and keeps each copy that differs from the one before, up to MAX copies.
int RunPeeker(const std::vector<std::wstring>& args)
{
    if (args.size() != 8) return 2;
    const std::wstring& path = args[2];
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | (args[3] == L"rwd" ? FILE_SHARE_DELETE : 0);
    const std::wstring& snapshots = args[4];
    UniqueHandle stop(::OpenEventW(SYNCHRONIZE, FALSE, args[5].c_str()));
    if (!stop) return 3;
    const int most = std::stoi(args[7]);
    SetNamedEvent(args[6]);
    std::string previous;
    int taken = 0, refused = 0;
    DWORD lastRefusal = 0;
    do {
        UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) {
            ++refused;
            lastRefusal = ::GetLastError();
            continue;
        }
        std::string bytes;
        char buffer[65536];
        DWORD got = 0;
        while (::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
        file.reset();
        if (bytes == previous || taken >= most) continue;
        WriteBytes(snapshots + L"peek" + args[3] + L"." + std::to_wstring(taken++) + L".log", bytes);
        previous = std::move(bytes);
    } while (::WaitForSingleObject(stop.get(), 1) == WAIT_TIMEOUT);
    if (taken == 0)
        std::fprintf(stderr, "stress peek %ls: no copy taken, %d opens refused (last with error %lu)\n", args[3].c_str(), refused,
                     static_cast<unsigned long>(lastRefusal));
    return 0;
}

}  // namespace brisel3::stress
