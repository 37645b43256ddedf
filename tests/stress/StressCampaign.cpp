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

#include "CampaignParts.h"
#include "LogAudit.h"
#include "StressProcess.h"
#include "StressFaults.h"
#include "StressReleases.h"
#include "StressServer.h"

namespace brisel3::stress {

namespace {

int LoadPhase(const Options& options)
{
    const int processes = options.shortForm ? 3 : 8;
    const int threads = options.shortForm ? 2 : 4;
    const int count = options.shortForm ? 60 : 500;
    constexpr int maxLines = 5, width = 60;
    const std::wstring folder = RealLogFolder();
    DeleteFilesIn(folder);

    ResultsFolder results;
    ProgressMapping progress;
    const std::wstring goName = RunName(L"Go");
    UniqueHandle go(::CreateEventW(nullptr, TRUE, FALSE, goName.c_str()));
    std::vector<std::unique_ptr<RoleProcess>> writers;
    std::vector<HANDLE> handles;
    for (int p = 0; p < processes; ++p) {
        writers.push_back(std::make_unique<RoleProcess>(std::vector<std::wstring>{
            L"writer", results.Path(), Number(p), Number(threads), Number(count), Number(maxLines), Number(width),
            kReadyEvent, goName, progress.Name()}));
        handles.push_back(writers.back()->Handle());
    }
    long long notReady = 0;
    for (const auto& writer : writers) notReady += writer->WaitReady() ? 0 : 1;

    SizeSampler sampler(RealLogPath());
    const long total = static_cast<long>(processes) * threads * count;
    // The reader holds the log from the start through three quarters of the run: first sharing
    // read and write, from the middle on read, write and delete. It opens before the writers
    // start, so even a short run that ends within a poll or two has had it in its way.
    std::unique_ptr<ReaderRun> reader;
    int stage = 0;
    if (options.reader) {
        // A viewer opens an existing log.
        ::CreateDirectoryW(folder.c_str(), nullptr);
        WriteBytes(RealLogPath(), "");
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
    AuditFigures figures = Audit(ParseShown(RealLogPath(), "log"), outcome, true);
    const std::vector<std::wstring> snapshots = FilesIn(results.Snapshots());
    for (const std::wstring& name : snapshots)
        AddStateFigures(figures, Audit(ParseShown(results.Snapshots() + name, Printable(name).c_str()), outcome, false));
    const long long leftover = LeftoverFiles(folder, ExpectedFiles());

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

// A run of writers killed one after the other: how many, their entries, how long each may
// live, and the share of kills during which a reader holds the log (read+write from
// readFrom, read+write+delete from deleteFrom, as fractions of the kills).
struct KillPlan {
    const char* name;
    int kills;
    int maxLines;
    int width;
    DWORD longestLife;
    double readFrom;
    double deleteFrom;
    bool mixed;       // every other writer of the other bitness, when it is there
    bool checkEach;   // after each kill, one writer makes one report and the log is judged
};

int KillPhase(const Options& options, const KillPlan& plan)
{
    const int kills = plan.kills;
    const int maxLines = plan.maxLines, width = plan.width;
    constexpr int finalReports = 30;
    const bool mixed = plan.mixed && OtherBitnessAvailable();
    const std::wstring folder = RealLogFolder();
    DeleteFilesIn(folder);
    ResultsFolder results;
    SizeSampler sampler(RealLogPath());
    const unsigned seed = static_cast<unsigned>(::GetTickCount64());
    std::mt19937 random(seed);
    std::uniform_int_distribution<DWORD> delay(0, plan.longestLife);

    std::unique_ptr<ReaderRun> reader;
    long long readerFailures = 0, endedByThemselves = 0, killsLeavingFiles = 0;
    std::vector<bool> killed(static_cast<std::size_t>(kills), false);
    Results outcome;
    AuditFigures during;
    long long returned = 0, checks = 0, checkFailures = 0;
    for (int k = 0; k < kills; ++k) {
        // Part of the run has a reader holding the log, so that trims rewrite it in place.
        if (options.reader && k == static_cast<int>(kills * plan.readFrom)) {
            ::CreateDirectoryW(folder.c_str(), nullptr);
            if (::GetFileAttributesW(RealLogPath().c_str()) == INVALID_FILE_ATTRIBUTES) WriteBytes(RealLogPath(), "");
            reader = std::make_unique<ReaderRun>(L"rw", L"-");
        }
        if (options.reader && k == static_cast<int>(kills * plan.deleteFrom)) {
            readerFailures += reader->Stop() ? 0 : 1;
            reader = std::make_unique<ReaderRun>(L"rwd", L"-");
        }
        RoleProcess writer({L"writer", results.Path(), Number(k), L"1", L"1000000", Number(maxLines), Number(width),
                            kReadyEvent, L"-", L"-"},
                           mixed && k % 2 == 1);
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
        if (LeftoverFiles(folder, ExpectedFiles(), false) > 0) ++killsLeavingFiles;
        if (!plan.checkEach) continue;
        // The next writer finishes what the killed one left; then the log must be whole but
        // for the killed writer's own piece, holding every report since its oldest entry.
        returned += ReadRecords(results.Path(), k, 0, maxLines, width, true, outcome);
        const int checker = kills + 1 + k;
        const RoleProcess check({L"writer", results.Path(), Number(checker), L"1", L"1", Number(maxLines),
                                 Number(width), kReadyEvent, L"-", L"-"},
                                mixed && k % 2 == 0);
        checkFailures += check.WaitExit() == 0 ? 0 : 1;
        returned += ReadRecords(results.Path(), checker, 0, maxLines, width, false, outcome);
        AddStateFigures(during, Audit(ParseShown(RealLogPath(), "after a kill:"), outcome, true));
        ++checks;
    }
    if (reader) readerFailures += reader->Stop() ? 0 : 1;
    reader.reset();
    // A last writer that is not killed finishes whatever a killed one left.
    const RoleProcess last({L"writer", results.Path(), Number(kills), L"1", Number(finalReports), Number(maxLines),
                            Number(width), kReadyEvent, L"-", L"-"});
    const DWORD lastExit = last.WaitExit();
    sampler.Stop();

    if (!plan.checkEach)
        for (int k = 0; k < kills; ++k)
            returned += ReadRecords(results.Path(), k, 0, maxLines, width, killed[static_cast<std::size_t>(k)], outcome);
    returned += ReadRecords(results.Path(), kills, 0, maxLines, width, false, outcome);
    AuditFigures figures = Audit(ParseShown(RealLogPath(), "log"), outcome, true);
    AddStateFigures(figures, during);
    const long long leftover = LeftoverFiles(folder, ExpectedFiles());
    const long long attempted = returned + static_cast<long long>(outcome.inFlight.size());

    char extra[240];
    std::snprintf(extra, sizeof extra,
                  ", kills %d (leaving trim files %lld), killed partial %lld%s (reader %s, seed %u, last writer exit %lu%s)",
                  kills, killsLeavingFiles, figures.killedPartial + during.killedPartial,
                  plan.checkEach ? (", logs judged after a kill " + std::to_string(checks)).c_str() : "",
                  options.reader ? "on" : "off", seed, static_cast<unsigned long>(lastExit),
                  mixed ? ", writers of both bitnesses" : "");
    // Every report whose call returned must have succeeded.
    bool right = Report(plan.name, attempted, Succeeded(outcome), returned, figures, sampler.Smallest(), true, leftover, extra);
    auto wrong = [&](bool failed, const char* what) {
        if (!failed) return;
        std::printf("  WRONG (%s): %s\n", plan.name, what);
        right = false;
    };
    wrong(endedByThemselves > 0, "writers ended before they were killed");
    wrong(lastExit != 0 || checkFailures > 0, "the last writer or a writer after a kill failed");
    wrong(options.reader && readerFailures > 0, "the reader did not hold the log through its part of the run");
    return right ? 0 : 1;
}

// Entries of about 9 KB: a trim every few reports; the second half with a reader.
KillPlan KillsPlan(const Options& options)
{
    return KillPlan{"kills", options.shortForm ? 8 : 200, 20, 800, 250, 0.5, 0.75, false, false};
}

// Entries of up to about 100 KB, so that nearly every write trims, a reader in the middle
// third so that the log grows past 256000 bytes and is rewritten in place, kills at any time
// of a longer life, writers of both bitnesses; the log judged after each kill and the one
// report that follows it.
KillPlan KillStepsPlan(const Options& options)
{
    return KillPlan{"killsteps", options.shortForm ? 8 : 150, 12, 8000, 600, 1.0 / 3, 2.0 / 3, true, true};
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
                std::printf("  report failed with 0x%08lx \"%s\"\n", static_cast<unsigned long>(hr), Printable(description).c_str());
        }
        for (const std::wstring& name : FilesIn(mFolder)) {
            if (IsExpectedFile(name) || name == L"ballast.bin") continue;
            ++mLeftoverSeen;
            if (mLeftoverNames.insert(name).second)
                std::printf("  after report %d: leftover file %s\n", mSeq - 1, Printable(name).c_str());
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

int DiskPhase(const Options& options)
{
    const std::wstring folder = RealLogFolder();
    if (!OnSmallVolume(folder, 8ull << 20, "disk")) return 1;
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
    const long long leftover = run.mLeftoverSeen + LeftoverFiles(folder, ExpectedFiles());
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
    const std::wstring folder = RealLogFolder();
    DeleteFilesIn(folder);
    DiskRun run(folder);
    for (int i = 0; i < 10; ++i) run.ReportOnce();
    AuditFigures figures = Audit(ParseShown(folder + L"ekro.log", "log"), run.Outcomes(), true);
    AddStateFigures(figures, run.mDuring);
    const long long leftover = run.mLeftoverSeen + LeftoverFiles(folder, ExpectedFiles());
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
    else if (phase == L"kills") status = KillPhase(options, KillsPlan(options));
    else if (phase == L"killsteps") status = KillPhase(options, KillStepsPlan(options));
    else if (phase == L"disk") status = DiskPhase(options);
    else if (phase == L"disk-after") status = DiskAfterPhase();
    else if (phase == L"bigdisk") status = BigDiskPhase(options);
    else if (phase == L"strays") status = StraysPhase(options);
    else if (phase == L"pending") status = PendingDeletePhase(options);
    else if (phase == L"viewer") status = ViewerPhase(options);
    else if (phase == L"snapshots") status = SnapshotPhase(options);
    else if (phase == L"releases") status = ReleasesPhase(options, false);
    else if (phase == L"releases-trims") status = ReleasesPhase(options, true);
    else if (phase == L"fairness") status = FairnessPhase(options, false);
    else if (phase == L"fairness-lockfile") status = FairnessPhase(options, true);
    else if (phase == L"short") {
        options.shortForm = true;
        status = LoadPhase(options) | KillPhase(options, KillsPlan(options)) | StraysPhase(options) |
                 SnapshotPhase(options);
    } else {
        return 2;
    }
    std::printf(status == 0 ? "stress: every figure right\n" : "stress: some figures wrong\n");
    return status;
}

}  // namespace brisel3::stress
