#include "StressCampaign.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>

#include "LogAudit.h"
#include "StressProcess.h"
#include "StressServer.h"

namespace brisel3::stress {

namespace {

constexpr long long kTrimThreshold = 64000;
constexpr long long kRetainedBytes = 32001;
constexpr HRESULT kDiskFull = static_cast<HRESULT>(0x800A003D);

struct Options {
    bool shortForm = false;
    bool reader = true;
};

// Watches the log's size by its path (no handle, so it never stands in a writer's way) and
// keeps the smallest size seen once the file first grew past the trim threshold; a missing
// file counts as size 0.
class SizeSampler {
public:
    explicit SizeSampler(std::wstring path) : mPath(std::move(path)), mThread([this] { Run(); }) {}
    ~SizeSampler() { Stop(); }
    SizeSampler(const SizeSampler&) = delete;
    SizeSampler& operator=(const SizeSampler&) = delete;

    void Stop()
    {
        mStop = true;
        if (mThread.joinable()) mThread.join();
    }
    // -1 while the file never passed the threshold.
    long long Smallest() const { return mPassed ? mSmallest.load() : -1; }
    long long Samples() const { return mSamples; }

private:
    void Run()
    {
        while (!mStop) {
            WIN32_FILE_ATTRIBUTE_DATA data;
            long long size = 0;
            if (::GetFileAttributesExW(mPath.c_str(), GetFileExInfoStandard, &data))
                size = static_cast<long long>((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
            ++mSamples;
            if (size > kTrimThreshold) mPassed = true;
            if (mPassed && size < mSmallest) mSmallest = size;
            ::Sleep(0);
        }
    }

    std::wstring mPath;
    std::atomic<bool> mStop{false};
    std::atomic<bool> mPassed{false};
    std::atomic<long long> mSmallest{1LL << 62};
    std::atomic<long long> mSamples{0};
    std::thread mThread;
};

// A folder under the temp directory for the writers' records and the reader's snapshots.
class ResultsFolder {
public:
    ResultsFolder()
    {
        wchar_t temp[MAX_PATH + 1] = {};
        ::GetTempPathW(MAX_PATH, temp);
        mPath = std::wstring(temp) + L"brisel3-stress-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                std::to_wstring(::GetTickCount64()) + L"\\";
        if (!::CreateDirectoryW(mPath.c_str(), nullptr) || !::CreateDirectoryW(Snapshots().c_str(), nullptr))
            throw std::runtime_error("cannot create the results folder");
    }
    ~ResultsFolder()
    {
        DeleteFilesIn(Snapshots());
        ::RemoveDirectoryW(Snapshots().c_str());
        DeleteFilesIn(mPath);
        ::RemoveDirectoryW(mPath.c_str());
    }
    ResultsFolder(const ResultsFolder&) = delete;
    ResultsFolder& operator=(const ResultsFolder&) = delete;
    const std::wstring& Path() const { return mPath; }
    std::wstring Snapshots() const { return mPath + L"snap\\"; }

private:
    std::wstring mPath;
};

// The shared counter the writers add their reports to.
class ProgressMapping {
public:
    ProgressMapping() : mName(RunName(L"Progress"))
    {
        mMapping.reset(::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, mName.c_str()));
        if (mMapping) mView = static_cast<volatile LONG*>(::MapViewOfFile(mMapping.get(), FILE_MAP_WRITE, 0, 0, sizeof(LONG)));
        if (!mView) throw std::runtime_error("cannot map the progress counter");
    }
    ~ProgressMapping() { ::UnmapViewOfFile(const_cast<LONG*>(mView)); }
    ProgressMapping(const ProgressMapping&) = delete;
    ProgressMapping& operator=(const ProgressMapping&) = delete;
    const std::wstring& Name() const { return mName; }
    long Value() const { return *mView; }

private:
    std::wstring mName;
    UniqueHandle mMapping;
    volatile LONG* mView = nullptr;
};

// A reader process holding the log until Stop.
class ReaderRun {
public:
    ReaderRun(const std::wstring& share, const std::wstring& snapshots)
    {
        static int counter = 0;
        const std::wstring stopName = RunName(L"ReaderStop") + L"." + std::to_wstring(counter++);
        mStop.reset(::CreateEventW(nullptr, TRUE, FALSE, stopName.c_str()));
        if (!mStop) throw std::runtime_error("cannot create a stop event");
        mProcess = std::make_unique<ChildProcess>(
            std::vector<std::wstring>{L"reader", LogPath(), share, snapshots, stopName, L"{ready}"});
        mReady = mProcess->WaitReady();
    }
    // True when the reader held the log and ended normally.
    bool Stop()
    {
        ::SetEvent(mStop.get());
        return mProcess->WaitExit(60000) == 0 && mReady;
    }

private:
    UniqueHandle mStop;
    std::unique_ptr<ChildProcess> mProcess;
    bool mReady = false;
};

std::wstring Number(long long n) { return std::to_wstring(n); }

std::string SmallestText(long long smallest)
{
    return smallest < 0 ? "never over 64000" : std::to_string(smallest);
}

long long LeftoverFiles(const std::wstring& folder, const std::vector<std::wstring>& allowed, bool show = true)
{
    long long count = 0;
    for (const std::wstring& name : FilesIn(folder)) {
        if (std::find(allowed.begin(), allowed.end(), name) != allowed.end()) continue;
        if (show) std::printf("  leftover file: %s\n", Narrow(name).c_str());
        ++count;
    }
    return count;
}

long long Succeeded(const Results& results)
{
    long long n = 0;
    for (const auto& [key, outcome] : results.reports) n += outcome.succeeded ? 1 : 0;
    return n;
}

// Parses a state of the log and shows where it went wrong.
ParsedLog ParseShown(const std::wstring& path, const char* what)
{
    ParsedLog log = ParseLog(ReadWholeFile(path));
    for (const std::string& problem : log.problems) std::printf("  %s %s\n", what, problem.c_str());
    return log;
}

void AddStateFigures(AuditFigures& into, const AuditFigures& state)
{
    into.torn += state.torn;
    into.outOfOrder += state.outOfOrder;
    into.missing += state.missing;
    into.unexpected += state.unexpected;
}

// The shared part of every phase's line and its checks; false when a figure is wrong.
bool Report(const char* phase, long long attempted, long long succeeded, long long expectedSuccesses,
            const AuditFigures& a, long long smallest, bool trimsExpected, long long leftover, const std::string& extra)
{
    std::printf("%s: reports %lld/%lld, entries %lld, torn %lld, out of order %lld, missing %lld, unexpected %lld, "
                "smallest size after 64000 %s, leftover files %lld%s\n",
                phase, attempted, succeeded, a.entries, a.torn, a.outOfOrder, a.missing, a.unexpected,
                SmallestText(smallest).c_str(), leftover, extra.c_str());
    bool right = true;
    auto wrong = [&](bool failed, const char* what) {
        if (!failed) return;
        std::printf("  WRONG (%s): %s\n", phase, what);
        right = false;
    };
    wrong(succeeded < expectedSuccesses, "fewer successful reports than expected");
    wrong(a.torn > 0, "torn entries or lines that do not parse");
    wrong(a.outOfOrder > 0, "entries out of their writer's order");
    wrong(a.missing > 0, "successful reports missing from the log");
    wrong(a.unexpected > 0, "entries of reports that failed or were never made");
    wrong(trimsExpected && smallest < 0, "the log never grew past 64000 bytes");
    wrong(smallest >= 0 && smallest < kRetainedBytes, "the log shrank below 32001 bytes after its first trim");
    wrong(leftover > 0, "files besides ekro.log in the log folder");
    std::fflush(stdout);
    return right;
}

int LoadPhase(const Options& options)
{
    const int processes = options.shortForm ? 3 : 8;
    const int threads = options.shortForm ? 2 : 4;
    const int count = options.shortForm ? 60 : 500;
    constexpr int maxLines = 5, width = 60;
    const std::wstring folder = LogFolder();
    DeleteFilesIn(folder);

    ResultsFolder results;
    ProgressMapping progress;
    const std::wstring goName = RunName(L"Go");
    UniqueHandle go(::CreateEventW(nullptr, TRUE, FALSE, goName.c_str()));
    std::vector<std::unique_ptr<ChildProcess>> writers;
    std::vector<HANDLE> handles;
    for (int p = 0; p < processes; ++p) {
        writers.push_back(std::make_unique<ChildProcess>(std::vector<std::wstring>{
            L"writer", results.Path(), Number(p), Number(threads), Number(count), Number(maxLines), Number(width),
            L"{ready}", goName, progress.Name()}));
        handles.push_back(writers.back()->Handle());
    }
    long long notReady = 0;
    for (const auto& writer : writers) notReady += writer->WaitReady() ? 0 : 1;

    SizeSampler sampler(LogPath());
    const long total = static_cast<long>(processes) * threads * count;
    // The reader holds the log from the start through three quarters of the run: first sharing
    // read and write, from the middle on read, write and delete. It opens before the writers
    // start, so even a short run that ends within a poll or two has had it in its way.
    std::unique_ptr<ReaderRun> reader;
    int stage = 0;
    if (options.reader) {
        // A viewer opens an existing log.
        ::CreateDirectoryW(folder.c_str(), nullptr);
        WriteWholeFile(LogPath(), "");
        reader = std::make_unique<ReaderRun>(L"rw", results.Snapshots());
        stage = 1;
    }
    ::SetEvent(go.get());
    long long readerFailures = 0;
    while (::WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), TRUE, 10) == WAIT_TIMEOUT) {
        const long done = progress.Value();
        if (stage == 1 && done >= total / 2) {
            readerFailures += reader->Stop() ? 0 : 1;
            reader = std::make_unique<ReaderRun>(L"rwd", results.Snapshots());
            stage = 2;
        } else if (stage == 2 && done >= total / 4 * 3) {
            readerFailures += reader->Stop() ? 0 : 1;
            reader.reset();
            stage = 3;
        }
    }
    if (reader) readerFailures += reader->Stop() ? 0 : 1;
    sampler.Stop();
    long long writerFailures = 0;
    for (const auto& writer : writers) writerFailures += writer->WaitExit() == 0 ? 0 : 1;

    Results outcome;
    for (int p = 0; p < processes; ++p)
        for (int t = 0; t < threads; ++t) ReadRecords(results.Path(), p, t, maxLines, width, false, outcome);
    AuditFigures figures = Audit(ParseShown(LogPath(), "log"), outcome, true);
    const std::vector<std::wstring> snapshots = FilesIn(results.Snapshots());
    for (const std::wstring& name : snapshots)
        AddStateFigures(figures, Audit(ParseShown(results.Snapshots() + name, Narrow(name).c_str()), outcome, false));
    const long long leftover = LeftoverFiles(folder, {L"ekro.log", L"ekro.log.lock"});

    char extra[160];
    std::snprintf(extra, sizeof extra, " (%d x %d x %d, reader %s, snapshots %zu, writer errors %lld)", processes,
                  threads, count, options.reader ? "on" : "off", snapshots.size(), writerFailures + notReady);
    bool right = Report("load", total, Succeeded(outcome), total, figures, sampler.Smallest(), true, leftover, extra);
    // A short run may end before its middle is seen; a full one must have had both forms.
    if (options.reader && (readerFailures > 0 || (!options.shortForm && stage < 2))) {
        std::printf("  WRONG (load): the reader did not hold the log through its part of the run\n");
        right = false;
    }
    return right ? 0 : 1;
}

int KillPhase(const Options& options)
{
    const int kills = options.shortForm ? 8 : 200;
    constexpr int maxLines = 20, width = 800;  // entries of about 9 KB: a trim every few reports
    constexpr int finalReports = 30;
    const std::wstring folder = LogFolder();
    DeleteFilesIn(folder);
    ResultsFolder results;
    SizeSampler sampler(LogPath());
    const unsigned seed = static_cast<unsigned>(::GetTickCount64());
    std::mt19937 random(seed);
    std::uniform_int_distribution<DWORD> delay(0, 250);

    std::unique_ptr<ReaderRun> reader;
    long long readerFailures = 0, endedByThemselves = 0, killsLeavingFiles = 0;
    std::vector<bool> killed(static_cast<std::size_t>(kills), false);
    for (int k = 0; k < kills; ++k) {
        // The second half runs with a reader holding the log, so that trims rewrite it in place.
        if (options.reader && k == kills / 2) reader = std::make_unique<ReaderRun>(L"rw", L"-");
        if (options.reader && k == kills / 4 * 3) {
            readerFailures += reader->Stop() ? 0 : 1;
            reader = std::make_unique<ReaderRun>(L"rwd", L"-");
        }
        ChildProcess writer({L"writer", results.Path(), Number(k), L"1", L"1000000", Number(maxLines), Number(width),
                             L"{ready}", L"-", L"-"});
        if (!writer.WaitReady()) {
            ++endedByThemselves;
            continue;
        }
        ::Sleep(delay(random));
        if (::WaitForSingleObject(writer.Handle(), 0) != WAIT_TIMEOUT) {
            ++endedByThemselves;
            continue;
        }
        writer.Kill();
        killed[static_cast<std::size_t>(k)] = true;
        if (LeftoverFiles(folder, {L"ekro.log", L"ekro.log.lock"}, false) > 0) ++killsLeavingFiles;
    }
    if (reader) readerFailures += reader->Stop() ? 0 : 1;
    reader.reset();
    // A last writer that is not killed finishes whatever a killed one left.
    const ChildProcess last({L"writer", results.Path(), Number(kills), L"1", Number(finalReports), Number(maxLines),
                             Number(width), L"{ready}", L"-", L"-"});
    const DWORD lastExit = last.WaitExit();
    sampler.Stop();

    Results outcome;
    long long returned = 0;
    for (int k = 0; k < kills; ++k)
        returned += ReadRecords(results.Path(), k, 0, maxLines, width, killed[static_cast<std::size_t>(k)], outcome);
    returned += ReadRecords(results.Path(), kills, 0, maxLines, width, false, outcome);
    const AuditFigures figures = Audit(ParseShown(LogPath(), "log"), outcome, true);
    const long long leftover = LeftoverFiles(folder, {L"ekro.log", L"ekro.log.lock"});
    const long long attempted = returned + static_cast<long long>(outcome.inFlight.size());

    char extra[240];
    std::snprintf(extra, sizeof extra,
                  ", kills %d (leaving trim files %lld), killed partial %lld (reader %s, seed %u, last writer exit %lu)",
                  kills, killsLeavingFiles, figures.killedPartial, options.reader ? "on" : "off", seed,
                  static_cast<unsigned long>(lastExit));
    // Every report whose call returned must have succeeded.
    bool right = Report("kills", attempted, Succeeded(outcome), returned, figures, sampler.Smallest(), true, leftover, extra);
    auto wrong = [&](bool failed, const char* what) {
        if (!failed) return;
        std::printf("  WRONG (kills): %s\n", what);
        right = false;
    };
    wrong(endedByThemselves > 0, "writers ended before they were killed");
    wrong(lastExit != 0, "the last writer failed");
    wrong(options.reader && readerFailures > 0, "the reader did not hold the log through its part of the run");
    return right ? 0 : 1;
}

// Reports made by this process while the log folder is on a small volume.
class DiskRun {
public:
    explicit DiskRun(std::wstring folder) : mFolder(std::move(folder)) {}

    // One report; a failure must be "Disk full" (61); after it, the log must parse and no
    // file but the log and the ballast may be in the folder.
    bool ReportOnce()
    {
        const EntryId id = ReportId(0, 0, mSeq++, 4, 300);
        std::wstring description;
        const long long begun = Now();
        const HRESULT hr = mReporter.Report(id, &description);
        const long long ended = Now();
        mResults.reports[KeyOf(id)] = Outcome{SUCCEEDED(hr), hr, begun, ended};
        ++mAttempted;
        if (SUCCEEDED(hr)) {
            ++mSucceeded;
        } else if (hr == kDiskFull && description == L"Disk full") {
            ++mDiskFull;
        } else {
            if (mOtherErrors++ < 5)
                std::printf("  report failed with 0x%08lx \"%s\"\n", static_cast<unsigned long>(hr), Narrow(description).c_str());
        }
        for (const std::wstring& name : FilesIn(mFolder)) {
            if (name == L"ekro.log" || name == L"ekro.log.lock" || name == L"ballast.bin") continue;
            ++mLeftoverSeen;
            if (mLeftoverNames.insert(name).second)
                std::printf("  after report %d: leftover file %s\n", mSeq - 1, Narrow(name).c_str());
        }
        AddStateFigures(mDuring, Audit(ParseShown(mFolder + L"ekro.log", "log"), mResults, false));
        return SUCCEEDED(hr);
    }

    const Results& Outcomes() const { return mResults; }
    long long mAttempted = 0, mSucceeded = 0, mDiskFull = 0, mOtherErrors = 0, mLeftoverSeen = 0;
    AuditFigures mDuring;

private:
    std::wstring mFolder;
    std::set<std::wstring> mLeftoverNames;
    Reporter mReporter;
    Results mResults;
    int mSeq = 0;
};

// Fills the volume: the ballast grows until a write fails.
UniqueFile FillVolume(const std::wstring& path, long long& size)
{
    UniqueFile ballast(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!ballast) throw std::runtime_error("cannot create the ballast file");
    const std::string chunk(4096, 'b');
    size = 0;
    for (DWORD chunkSize : {4096u, 512u, 1u}) {
        DWORD written = 0;
        while (::WriteFile(ballast.get(), chunk.data(), chunkSize, &written, nullptr) && written == chunkSize)
            size += written;
        size += written;
        LARGE_INTEGER end;
        end.QuadPart = size;
        ::SetFilePointerEx(ballast.get(), end, nullptr, FILE_BEGIN);
    }
    return ballast;
}

void Shrink(HANDLE ballast, long long& size, long long by)
{
    size = std::max(0LL, size - by);
    LARGE_INTEGER end;
    end.QuadPart = size;
    ::SetFilePointerEx(ballast, end, nullptr, FILE_BEGIN);
    ::SetEndOfFile(ballast);
}

int DiskPhase(const Options& options)
{
    const std::wstring folder = LogFolder();
    ULARGE_INTEGER available, total, free;
    if (!::GetDiskFreeSpaceExW(folder.c_str(), &available, &total, &free) || total.QuadPart > 8u << 20) {
        std::printf("disk: the log folder is not on a small volume (mount one there first)\n");
        return 1;
    }
    DeleteFilesIn(folder);
    SizeSampler sampler(folder + L"ekro.log");
    DiskRun run(folder);
    for (int i = 0; i < 60; ++i) run.ReportOnce();  // past 64000 bytes: trims in play
    const long long beforeFull = run.mSucceeded;

    const std::wstring ballastPath = folder + L"ballast.bin";
    long long ballastSize = 0;
    {
        UniqueFile ballast = FillVolume(ballastPath, ballastSize);
        for (int i = 0; i < 10; ++i) run.ReportOnce();
        // Room comes back in steps: first too little for a trim, later enough.
        for (int step = 0; step < 12; ++step) {
            Shrink(ballast.get(), ballastSize, 8192);
            UniqueFile held;
            if (options.reader && step >= 6)
                held.reset(::CreateFileW((folder + L"ekro.log").c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | (step >= 9 ? FILE_SHARE_DELETE : 0),
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            for (int i = 0; i < 4; ++i) run.ReportOnce();
        }
    }
    ::DeleteFileW(ballastPath.c_str());
    long long afterFree = 0;
    constexpr int freedReports = 20;
    for (int i = 0; i < freedReports; ++i) afterFree += run.ReportOnce() ? 1 : 0;
    sampler.Stop();

    AuditFigures figures = Audit(ParseShown(folder + L"ekro.log", "log"), run.Outcomes(), true);
    AddStateFigures(figures, run.mDuring);
    const long long leftover = run.mLeftoverSeen + LeftoverFiles(folder, {L"ekro.log", L"ekro.log.lock"});
    char extra[200];
    std::snprintf(extra, sizeof extra, ", failed with 61 %lld, other errors %lld, after freeing %lld/%d (reader %s)",
                  run.mDiskFull, run.mOtherErrors, afterFree, freedReports, options.reader ? "on" : "off");
    // Successes expected: the reports before the volume was full and those after it was freed.
    bool right = Report("disk", run.mAttempted, run.mSucceeded, beforeFull + freedReports, figures, sampler.Smallest(),
                        true, leftover, extra);
    if (run.mOtherErrors > 0 || run.mDiskFull == 0 || afterFree < freedReports) {
        std::printf("  WRONG (disk): %s\n", run.mDiskFull == 0 ? "no report failed with \"Disk full\""
                                             : run.mOtherErrors > 0 ? "reports failed with other errors"
                                                                    : "reports failed after the room came back");
        right = false;
    }
    return right ? 0 : 1;
}

// After the small volume is gone, the log folder is an ordinary one again.
int DiskAfterPhase()
{
    const std::wstring folder = LogFolder();
    DeleteFilesIn(folder);
    DiskRun run(folder);
    for (int i = 0; i < 10; ++i) run.ReportOnce();
    AuditFigures figures = Audit(ParseShown(folder + L"ekro.log", "log"), run.Outcomes(), true);
    AddStateFigures(figures, run.mDuring);
    const long long leftover = run.mLeftoverSeen + LeftoverFiles(folder, {L"ekro.log", L"ekro.log.lock"});
    const bool right = Report("disk-after", run.mAttempted, run.mSucceeded, run.mAttempted, figures, -1, false, leftover, "");
    DeleteFilesIn(folder);
    return right && run.mOtherErrors == 0 ? 0 : 1;
}

}  // namespace

int RunCampaign(const std::vector<std::wstring>& args)
{
    Options options;
    for (std::size_t i = 3; i < args.size(); ++i) {
        if (args[i] == L"short") options.shortForm = true;
        else if (args[i] == L"noreader") options.reader = false;
        else return 2;
    }
    const std::wstring& phase = args[2];
    int status = 0;
    if (phase == L"load") status = LoadPhase(options);
    else if (phase == L"kills") status = KillPhase(options);
    else if (phase == L"disk") status = DiskPhase(options);
    else if (phase == L"disk-after") status = DiskAfterPhase();
    else if (phase == L"short") {
        options.shortForm = true;
        status = LoadPhase(options) | KillPhase(options);
    } else {
        return 2;
    }
    std::printf(status == 0 ? "stress: every figure right\n" : "stress: some figures wrong\n");
    return status;
}

}  // namespace brisel3::stress
