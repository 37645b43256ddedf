#include "StressReleases.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <memory>
#include <set>
#include <stdexcept>
#include <thread>

#include "LogAudit.h"
#include "PreviousReleasePath.h"
#include "StressProcess.h"
#include "StressServer.h"
#include "log/LogFormat.h"

namespace brisel3::stress {

namespace {

// The process number that a writer process's reports of one round carry, so that each round
// has writers of its own and is judged on its own.
constexpr int kRoundStride = 100;
int RoundProcess(int round, int process) { return round * kRoundStride + process; }

std::wstring RoundEventName(const std::wstring& base, int round) { return base + L"." + std::to_wstring(round); }

// How many states of the log show where they went wrong; the figures count all of them.
constexpr int kStatesShown = 3;

ParsedLog ParseQuietly(const std::wstring& path, const std::string& what, int& shown)
{
    ParsedLog log = ParseLog(ReadBytesIfPresent(path));
    if (!log.problems.empty() && shown < kStatesShown) {
        ++shown;
        for (const std::string& problem : log.problems) std::printf("  %s: %s\n", what.c_str(), problem.c_str());
    }
    return log;
}

// Successful reports of which the log holds no whole entry: on a log that no trim touched,
// every one is lost.
long long Lost(const ParsedLog& log, const Results& results)
{
    std::set<ReportKey> present;
    for (const EntryId& id : log.entries) present.insert(KeyOf(id));
    long long lost = 0;
    for (const auto& [key, outcome] : results.reports) lost += outcome.succeeded && !present.count(key) ? 1 : 0;
    return lost;
}

// The writer processes of the releases phases: the previous release and this one in turn, and
// where both bitnesses are built, one process of each release of the other bitness.
std::vector<RoleKind> ReleaseMix(bool mixed)
{
    return {{false, true}, {false, false}, {mixed, true}, {mixed, false}, {false, true}, {false, false}};
}

}  // namespace

// rounds RESULTS PROCESS THREADS COUNT ROUNDS MAXLINES WIDTH READY GOBASE DONE
int RunRoundWriter(const std::vector<std::wstring>& args)
{
    if (args.size() != 12) return 2;
    const std::wstring& results = args[2];
    const int process = std::stoi(args[3]);
    const int threads = std::stoi(args[4]);
    const int count = std::stoi(args[5]);
    const int rounds = std::stoi(args[6]);
    const int maxLines = std::stoi(args[7]);
    const int width = std::stoi(args[8]);
    const std::wstring& ready = args[9];
    if (process < 0 || process >= kRoundStride) return 2;
    std::vector<UniqueHandle> go;
    for (int r = 0; r < rounds; ++r) {
        go.emplace_back(::OpenEventW(SYNCHRONIZE, FALSE, RoundEventName(args[10], r).c_str()));
        if (!go.back()) return 3;
    }
    const UniqueHandle done(::OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, args[11].c_str()));
    if (!done) return 3;
    StressServer();

    std::atomic<int> set{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            const bool apartment = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
            std::unique_ptr<Reporter> reporter;
            try {
                if (apartment) reporter = std::make_unique<Reporter>();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "stress round writer: %s\n", e.what());
            }
            if (!reporter) ++failures;
            if (++set == threads) SetNamedEvent(ready);
            // A thread that cannot report still ends each round, so that the campaign goes on.
            for (int r = 0; r < rounds; ++r) {
                ::WaitForSingleObject(go[static_cast<std::size_t>(r)].get(), INFINITE);
                const int roundProcess = RoundProcess(r, process);
                UniqueFile record = OpenRecord(results, roundProcess, t);
                if (!record) ++failures;
                for (int seq = 0; reporter && record && seq < count; ++seq) {
                    const long long begun = Now();
                    const HRESULT hr = reporter->Report(ReportId(roundProcess, t, seq, maxLines, width));
                    const long long ended = Now();
                    WriteRecord(record.get(), seq, hr, begun, ended);
                }
                record.reset();
                ::ReleaseSemaphore(done.get(), 1, nullptr);
            }
            reporter.reset();
            if (apartment) ::CoUninitialize();
        });
    }
    for (std::thread& worker : workers) worker.join();
    if (BoxesWithWrongTitle() != 0 || BoxesAnswered() != static_cast<long>(threads) * count * rounds) return 4;
    return failures.load() == 0 ? 0 : 5;
}

int ReleasesPhase(const Options& options, bool withTrims)
{
    const char* phase = withTrims ? "releases-trims" : "releases";
    if (!PreviousReleaseAvailable(false)) {
        std::printf("%s: no DLL of the previous release (BRISEL3_PREVIOUS_BIN)\n  WRONG (%s): nothing to run\n", phase, phase);
        return 1;
    }
    const bool mixed = PreviousReleaseAvailable(true);
    const std::vector<RoleKind> kinds = ReleaseMix(mixed);
    const int processes = static_cast<int>(kinds.size());
    constexpr int threads = 2;
    // Without trims, a round's entries (120 of at most 500 bytes) stay below 64000 bytes. With
    // them, a round's 144 entries of about 500 bytes trim the log once or twice, and the
    // log judged after it still holds most of them.
    const int rounds = withTrims ? (options.shortForm ? 8 : 50) : (options.shortForm ? 8 : 40);
    const int count = withTrims ? 12 : 10;
    const int maxLines = withTrims ? 5 : 3;
    const int width = withTrims ? 60 : 30;
    const std::wstring folder = RealLogFolder();
    DeleteFilesIn(folder);

    ResultsFolder results;
    const std::wstring goBase = RunName(L"RoundGo");
    std::vector<UniqueHandle> go;
    for (int r = 0; r < rounds; ++r) go.emplace_back(::CreateEventW(nullptr, TRUE, FALSE, RoundEventName(goBase, r).c_str()));
    const std::wstring doneName = RunName(L"RoundDone");
    const UniqueHandle done(::CreateSemaphoreW(nullptr, 0, LONG_MAX, doneName.c_str()));
    if (!done || std::any_of(go.begin(), go.end(), [](const UniqueHandle& e) { return !e; }))
        throw std::runtime_error("cannot create the round events");

    std::vector<std::unique_ptr<RoleProcess>> writers;
    for (int p = 0; p < processes; ++p)
        writers.push_back(std::make_unique<RoleProcess>(
            std::vector<std::wstring>{L"rounds", results.Path(), Number(p), Number(threads), Number(count), Number(rounds),
                                      Number(maxLines), Number(width), kReadyEvent, goBase, doneName},
            kinds[static_cast<std::size_t>(p)]));
    long long notReady = 0;
    for (const auto& writer : writers) notReady += writer->WaitReady() ? 0 : 1;

    SizeSampler sampler(RealLogPath());
    Results all;
    AuditFigures figures;
    long long largest = 0, notDeleted = 0;
    long long wrongSeparators = 0;
    int judged = 0, shown = 0;
    bool stalled = false;
    for (int r = 0; r < rounds && !stalled; ++r) {
        ::SetEvent(go[static_cast<std::size_t>(r)].get());
        for (int n = 0; n < processes * threads && !stalled; ++n)
            stalled = ::WaitForSingleObject(done.get(), 120000) != WAIT_OBJECT_0;
        if (stalled) break;
        Results round;
        for (int p = 0; p < processes; ++p)
            for (int t = 0; t < threads; ++t)
                ReadRecords(results.Path(), RoundProcess(r, p), t, maxLines, width, false, withTrims ? all : round);
        const ParsedLog log = ParseQuietly(RealLogPath(), "round " + std::to_string(r), shown);
        largest = std::max(largest, FileSize(RealLogPath()));
        ++judged;
        if (withTrims) {
            // The log between two rounds: every figure of a final state over all rounds so far.
            const AuditFigures state = Audit(log, all, true);
            AddStateFigures(figures, state);
            figures.entries = state.entries;
            continue;
        }
        // Untrimmed: every successful report of the round stands once and whole.
        AuditFigures state = Audit(log, round, true);
        state.missing = Lost(log, round);
        // Each thread writes its separator pair once, before its first entry: in the first round.
        if (log.separatorLines != (r == 0 ? 2 * processes * threads : 0)) ++wrongSeparators;
        AddStateFigures(figures, state);
        figures.entries += state.entries;
        for (const auto& [key, outcome] : round.reports) all.reports[key] = outcome;
        if (!::DeleteFileW(RealLogPath().c_str())) ++notDeleted;
    }
    for (int r = 0; r < rounds; ++r) ::SetEvent(go[static_cast<std::size_t>(r)].get());  // lets stalled writers end
    sampler.Stop();
    long long writerFailures = notReady;
    for (const auto& writer : writers) writerFailures += writer->WaitExit() == 0 ? 0 : 1;
    const long long attempted = static_cast<long long>(all.reports.size());
    const long long succeeded = Succeeded(all);
    const long long refused = FailuresWith(all, kPermissionDenied);
    const long long otherErrors = attempted - succeeded - refused;
    const long long leftover = LeftoverFiles(folder, ExpectedFiles());

    const int previous = static_cast<int>(std::count_if(kinds.begin(), kinds.end(), [](RoleKind k) { return k.previousRelease; }));
    const std::string separators = withTrims ? "" : ", separator lines wrong " + std::to_string(wrongSeparators);
    char extra[360];
    std::snprintf(extra, sizeof extra,
                  ", failed with 70 %lld, other errors %lld, largest log %lld, rounds judged %d%s (%d x %d x %d x %d rounds, "
                  "previous release %d processes, this release %d%s, %s, writer errors %lld)",
                  refused, otherErrors, largest, judged,
                  separators.c_str(), processes,
                  threads, count, rounds, previous, processes - previous,
                  mixed ? ", writers of both bitnesses" : "", withTrims ? "one log" : "a fresh log each round",
                  writerFailures);
    const long long total = static_cast<long long>(processes) * threads * count * rounds;
    bool right = Report(phase, attempted, succeeded, total, figures, sampler.Smallest(), withTrims, leftover, extra);
    auto wrong = [&](bool failed, const char* what) {
        if (!failed) return;
        std::printf("  WRONG (%s): %s\n", phase, what);
        right = false;
    };
    wrong(stalled, "a round did not end within 120 s");
    wrong(writerFailures > 0, "a writer process failed");
    wrong(!withTrims && largest > kTrimThreshold, "a round's log passed 64000 bytes, so trims were in play");
    wrong(notDeleted > 0, "the log could not be deleted between rounds");
    wrong(wrongSeparators > 0, "rounds whose log holds other separator lines than its threads' first writes");
    std::fflush(stdout);
    return right ? 0 : 1;
}

int FairnessPhase(const Options& options, bool lockFileAlone)
{
    const char* phase = lockFileAlone ? "fairness-lockfile" : "fairness";
    // For the lock file alone, an object of another kind holds the mutex's name, as where the
    // previous release's lock cannot be had: writers of this release then meet on the lock
    // file only, and the waiter hint alone keeps them fair.
    UniqueHandle squatter;
    if (lockFileAlone) {
        // The name of the previous release's mutex for the log, as both releases derive it.
        const std::wstring lockName = log::LegacyLockName(test::PreviousReleaseFoldedPath(RealLogPath()));
        squatter.reset(::CreateEventW(nullptr, TRUE, FALSE, lockName.c_str()));
        const bool taken = squatter && ::GetLastError() != ERROR_ALREADY_EXISTS &&
                           !UniqueHandle(::CreateMutexW(nullptr, FALSE, lockName.c_str()));
        if (!taken) {
            std::printf("%s: the mutex's name cannot be held\n  WRONG (%s): nothing to run\n", phase, phase);
            return 1;
        }
    }
    // One process of 2 threads writing small entries back to back until a writer of another
    // process, making one report every 10 ms meanwhile, is done. A writer that finds others waiting lets them go
    // first, so no writer sees more than a few writes of others go ahead of it; without that,
    // a busy thread takes the lock again before a sleeping waiter wakes, tens to hundreds of
    // times in a row. Waits count in writes, not in time, so that a slow or loaded machine
    // does not change the bound (see scripts/stress.sh).
    constexpr int busyThreads = 2;
    const int busyMost = 1000000;  // the busy threads stop when the neighbour is done, long before
    const int probeCount = options.shortForm ? 30 : 100;
    constexpr int busyLines = 1, busyWidth = 40;
    constexpr int maxLines = 3, width = 60;
    constexpr long long overtakenBound = 20;
    constexpr double boundMilliseconds = 1000;
    const bool other = OtherBitnessAvailable();
    const std::wstring folder = RealLogFolder();
    DeleteFilesIn(folder);

    ResultsFolder results;
    const std::wstring goName = RunName(L"FairGo");
    const std::wstring stopName = RunName(L"FairStop");
    const UniqueHandle go(::CreateEventW(nullptr, TRUE, FALSE, goName.c_str()));
    const UniqueHandle stop(::CreateEventW(nullptr, TRUE, FALSE, stopName.c_str()));
    RoleProcess busy({L"writer", results.Path(), L"0", Number(busyThreads), Number(busyMost), Number(busyLines),
                      Number(busyWidth), kReadyEvent, goName, L"-", L"0", stopName});
    RoleProcess probe({L"writer", results.Path(), L"1", L"1", Number(probeCount), Number(maxLines), Number(width),
                       kReadyEvent, goName, L"-", L"10"},
                      other);
    const bool ready = busy.WaitReady() && probe.WaitReady();
    SizeSampler sampler(RealLogPath());
    ::SetEvent(go.get());
    const DWORD probeExit = probe.WaitExit();
    ::SetEvent(stop.get());
    const DWORD busyExit = busy.WaitExit();
    sampler.Stop();

    Results outcome;
    long long busyReports = 0;
    for (int t = 0; t < busyThreads; ++t) busyReports += ReadRecords(results.Path(), 0, t, busyLines, busyWidth, false, outcome);
    ReadRecords(results.Path(), 1, 0, maxLines, width, false, outcome);
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    const double tick = 1000.0 / static_cast<double>(frequency.QuadPart);
    auto isProbe = [](const ReportKey& key) { return key.first / 1000 == 1; };
    double longestProbe = 0, longestBusy = 0;
    long long probeLastEnd = 0, busyLastStart = 0;
    long long overtakenProbe = 0, overtakenBusy = 0;
    for (const auto& [key, o] : outcome.reports) {
        const double wait = static_cast<double>(o.end - o.start) * tick;
        // Overtaken: calls of other writers that began after this call began and returned
        // before it did, each a write that had the lock while this writer waited.
        long long overtaken = 0;
        for (const auto& [otherKey, x] : outcome.reports)
            if (otherKey.first != key.first && x.start > o.start && x.end < o.end) ++overtaken;
        if (isProbe(key)) {
            longestProbe = std::max(longestProbe, wait);
            overtakenProbe = std::max(overtakenProbe, overtaken);
            probeLastEnd = std::max(probeLastEnd, o.end);
        } else {
            longestBusy = std::max(longestBusy, wait);
            overtakenBusy = std::max(overtakenBusy, overtaken);
            busyLastStart = std::max(busyLastStart, o.start);
        }
    }
    const long long refused = FailuresWith(outcome, kPermissionDenied);
    const long long otherErrors = static_cast<long long>(outcome.reports.size()) - Succeeded(outcome) - refused;
    const AuditFigures figures = Audit(ParseShown(RealLogPath(), "log"), outcome, true);
    const long long leftover = LeftoverFiles(folder, ExpectedFiles());

    char extra[400];
    std::snprintf(extra, sizeof extra,
                  ", most writes ahead of one wait: neighbour %lld, busy threads %lld (bound %lld), longest wait: "
                  "neighbour %.1f ms, busy threads %.1f ms (bound %.0f), failed with 70 %lld, other errors %lld "
                  "(%d threads, %lld reports back to back, neighbour 1 x %d every 10 ms%s, writer errors %d)",
                  overtakenProbe, overtakenBusy, overtakenBound, longestProbe, longestBusy, boundMilliseconds, refused,
                  otherErrors, busyThreads, busyReports, probeCount, other ? " of the other bitness" : "",
                  (ready ? 0 : 1) + (probeExit == 0 ? 0 : 1) + (busyExit == 0 ? 0 : 1));
    const long long total = busyReports + probeCount;
    bool right = Report(phase, static_cast<long long>(outcome.reports.size()), Succeeded(outcome), total, figures,
                        sampler.Smallest(), true, leftover, extra);
    auto wrong = [&](bool failed, const char* what) {
        if (!failed) return;
        std::printf("  WRONG (%s): %s\n", phase, what);
        right = false;
    };
    wrong(std::max(overtakenProbe, overtakenBusy) > overtakenBound, "a writer waited while more writes of others went ahead");
    wrong(std::max(longestProbe, longestBusy) > boundMilliseconds, "a writer waited longer than the bound");
    wrong(refused + otherErrors > 0, "reports failed");
    wrong(probeLastEnd > busyLastStart, "the busy process ended before its neighbour: the neighbour was not under load throughout");
    wrong(!ready || probeExit != 0 || busyExit != 0, "a writer process failed");
    std::fflush(stdout);
    return right ? 0 : 1;
}

}  // namespace brisel3::stress
