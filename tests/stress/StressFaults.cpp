// The fault phases of the campaign: stray side files, side files pending deletion, viewers
// without write sharing, a full disk at each step of a large write, readers copying the log
// during trims. Each judges the log's exact bytes against what the reports must have left.
#include "StressFaults.h"

#include <windows.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <functional>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>

#include "CampaignParts.h"
#include "LogAudit.h"
#include "LogModel.h"
#include "StressProcess.h"
#include "StressServer.h"
#include "log/LogFormat.h"
#include "log/TrimJournal.h"

namespace brisel3::stress {

namespace {

constexpr HRESULT kPathFileAccess = static_cast<HRESULT>(0x800A004B);  // 75
constexpr long long kInPlaceSize = log::kRewriteInPlaceThreshold;

// A log as an earlier run left it: separator pairs and whole entries of a writer that is
// not part of this run, with a fixed date, until it holds at least `size` bytes.
std::string EarlierLog(int process, long long size)
{
    std::string bytes;
    const std::string separator = test::SeparatorLine();
    for (int seq = 0; static_cast<long long>(bytes.size()) < size; ++seq) {
        if (seq % 10 == 0) bytes += separator + separator;
        for (std::string line : EntryLines(ReportId(process, 0, seq, 6, 200))) {
            if (line == kDatePattern) line = DateLine({2024, 6, 30, 11, 22, 33});
            bytes += line + "\r\n";
        }
    }
    return bytes;
}

std::string Garbage(unsigned seed, std::size_t size)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xff);
    return bytes;
}

// What looks like a journal from outside: a header with a length, then the content, but not
// in the journal's format.
std::string JournalLike(const std::string& content)
{
    char header[64] = {};
    std::snprintf(header, sizeof header, "EKROJRNL %016llx %08x", static_cast<unsigned long long>(content.size()), 0x1234u);
    return std::string(header, sizeof header) + content;
}

// A journal in the writers' own format, whole and with a right checksum, for the log file as
// it is now (its identity), or for another file when `foreign`.
std::string WholeJournal(std::uint64_t trimId, std::uint64_t oldLength, const std::string& content, bool foreign)
{
    UniqueFile log(::CreateFileW(RealLogPath().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!log || !::GetFileInformationByHandle(log.get(), &info)) throw std::runtime_error("cannot read the log's identity");
    const std::uint64_t index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return log::EncodeTrimJournal({trimId, info.dwVolumeSerialNumber, foreign ? index ^ 0x5a5a : index, oldLength}, content);
}

// A lock file whose shared state says that a writer died in the middle of the in-place trim
// with this id, while overwriting the log: magic "B3LS", busy, the trim id, phase 2.
std::string LockStateNaming(std::uint64_t trimId)
{
    const std::uint32_t words[] = {0x534C3342u, 2u, static_cast<std::uint32_t>(trimId & 0xFFFFFFFFu),
                                   static_cast<std::uint32_t>(trimId >> 32), 2u, 0u};
    std::string bytes(64, '\0');
    std::memcpy(bytes.data(), words, sizeof words);
    return bytes;
}

std::wstring JournalName(std::uint64_t trimId)
{
    const std::wstring path = log::TrimJournalPath(RealLogPath(), trimId);
    return path.substr(path.rfind(L'\\') + 1);
}

// Where the actual bytes first differ from the expected ones, for the phase's notes.
std::string FirstDifference(const std::string& actual, const ModelLog& expected)
{
    std::size_t at = 0;
    while (at < actual.size() && at < expected.bytes.size() &&
           (expected.anyDigit[at] == '1' ? std::isdigit(static_cast<unsigned char>(actual[at])) != 0
                                        : actual[at] == expected.bytes[at]))
        ++at;
    char text[160];
    std::snprintf(text, sizeof text, "size %zu, expected %zu, first difference at byte %zu", actual.size(),
                  expected.bytes.size(), at);
    return text;
}

// The log after a writer process's one thread made its reports: the separator pair, then
// the entry of every report that succeeded (listing the failed ones before it in its stack).
ModelLog AfterWriterRun(ModelLog log, const Results& results, int process, int count, int maxLines, int width,
                        long long& trims)
{
    auto write = [&](const ModelLog& bytes) {
        if (NeedsTrim(log)) ++trims;
        log = AfterWrite(log, bytes);
    };
    write(SeparatorWrite());
    write(SeparatorWrite());
    std::vector<EntryId> failed;
    for (int seq = 0; seq < count; ++seq) {
        const EntryId id = ReportId(process, 0, seq, maxLines, width);
        const auto outcome = results.reports.find(KeyOf(id));
        if (outcome == results.reports.end()) break;
        if (!outcome->second.succeeded) {
            failed.push_back(id);
            continue;
        }
        write(EntryWrite(id, failed));
        failed.clear();
    }
    return log;
}

// Runs one writer process (one thread) to its end; returns its exit code.
DWORD RunWriterProcess(const std::wstring& results, int process, int count, int maxLines, int width, bool other)
{
    const RoleProcess writer({L"writer", results, Number(process), L"1", Number(count), Number(maxLines), Number(width),
                              kReadyEvent, L"-", L"-"},
                             other);
    return writer.WaitExit();
}

// ---- strays

enum class StrayKind { File, ReadOnlyFile, EmptyFolder, FullFolder };

struct Stray {
    std::wstring name;
    StrayKind kind;
    std::string bytes;
};

struct StrayCase {
    std::string name;
    std::vector<Stray> strays;
    // Strays that depend on the log planted (journals in the writers' format).
    std::function<std::vector<Stray>()> planted = nullptr;
};

void Plant(const std::wstring& folder, const Stray& stray)
{
    const std::wstring path = folder + stray.name;
    switch (stray.kind) {
    case StrayKind::File:
    case StrayKind::ReadOnlyFile:
        WriteBytes(path, stray.bytes);
        if (stray.kind == StrayKind::ReadOnlyFile) ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
        break;
    case StrayKind::EmptyFolder:
    case StrayKind::FullFolder:
        ::CreateDirectoryW(path.c_str(), nullptr);
        if (stray.kind == StrayKind::FullFolder) WriteBytes(path + L"\\kept.txt", stray.bytes);
        break;
    }
}

std::vector<StrayCase> StrayCases(bool shortForm)
{
    const std::string older = EarlierLog(901, 20000);
    const std::string garbage = Garbage(7, 3000);
    std::vector<StrayCase> cases;
    for (const wchar_t* legacy : {L"ekro.log.journal", L"ekro.log.tmp"}) {
        const std::string n = Printable(legacy);
        cases.push_back({n + " empty", {{legacy, StrayKind::File, ""}}});
        cases.push_back({n + " garbage", {{legacy, StrayKind::File, garbage}}});
        cases.push_back({n + " older log", {{legacy, StrayKind::File, older}}});
        cases.push_back({n + " read-only older log", {{legacy, StrayKind::ReadOnlyFile, older}}});
        cases.push_back({n + " empty folder", {{legacy, StrayKind::EmptyFolder, ""}}});
        cases.push_back({n + " folder with a file", {{legacy, StrayKind::FullFolder, "kept"}}});
    }
    cases.push_back({"unique tmp garbage", {{L"ekro.log.0123456789abcdef.tmp", StrayKind::File, garbage}}});
    cases.push_back({"unique tmp read-only older log", {{L"ekro.log.fedcba9876543210.tmp", StrayKind::ReadOnlyFile, older}}});
    cases.push_back({"unique journal garbage", {{L"ekro.log.00000000deadbeef.journal", StrayKind::File, garbage}}});
    cases.push_back({"unique journal with a header", {{L"ekro.log.1111111111111111.journal", StrayKind::File, JournalLike(older)}}});
    cases.push_back({"unique journal folder", {{L"ekro.log.2222222222222222.journal", StrayKind::EmptyFolder, ""}}});
    // Journals in the writers' own format, whole, that still must not supply the log: of another
    // log file, of a trim that the lock's state does not name, of a log of other lengths, or
    // with no trim pending at all.
    const std::uint64_t named = 0x0123456789abcdefull;
    cases.push_back({"whole journal of another log, named by the lock", {}, [=] {
                         return std::vector<Stray>{
                             {L"ekro.log.lock", StrayKind::File, LockStateNaming(named)},
                             {JournalName(named), StrayKind::File, WholeJournal(named, 60500, older, true)}};
                     }});
    cases.push_back({"whole journal of this log, not named by the lock", {}, [=] {
                         return std::vector<Stray>{
                             {L"ekro.log.lock", StrayKind::File, LockStateNaming(named)},
                             {JournalName(named + 1), StrayKind::File, WholeJournal(named + 1, 60500, older, false)}};
                     }});
    cases.push_back({"whole journal named by the lock, of other lengths", {}, [=] {
                         return std::vector<Stray>{
                             {L"ekro.log.lock", StrayKind::File, LockStateNaming(named)},
                             {JournalName(named), StrayKind::ReadOnlyFile, WholeJournal(named, 100, older, false)}};
                     }});
    cases.push_back({"whole journal of this log, no trim pending", {}, [=] {
                         return std::vector<Stray>{{JournalName(named), StrayKind::File, WholeJournal(named, 60500, older, false)}};
                     }});
    cases.push_back({"lock file garbage", {{L"ekro.log.lock", StrayKind::File, Garbage(11, 100)}}});
    cases.push_back({"lock file read-only garbage", {{L"ekro.log.lock", StrayKind::ReadOnlyFile, Garbage(13, 64)}}});
    cases.push_back({"lock file older log", {{L"ekro.log.lock", StrayKind::File, older}}});
    cases.push_back({"everything at once",
                     {{L"ekro.log.journal", StrayKind::ReadOnlyFile, older},
                      {L"ekro.log.tmp", StrayKind::File, older},
                      {L"ekro.log.3333333333333333.journal", StrayKind::File, JournalLike(older)},
                      {L"ekro.log.4444444444444444.tmp", StrayKind::ReadOnlyFile, older},
                      {L"ekro.log.lock", StrayKind::ReadOnlyFile, Garbage(17, 64)}}});
    if (!shortForm) return cases;
    std::vector<StrayCase> slice;
    for (const StrayCase& c : cases)
        if (c.name == "ekro.log.journal older log" || c.name == "ekro.log.tmp read-only older log" ||
            c.name == "whole journal of another log, named by the lock" || c.name == "lock file read-only garbage")
            slice.push_back(c);
    return slice;
}

}  // namespace

int StraysPhase(const Options& options)
{
    constexpr int count = 5, maxLines = 4, width = 500;
    const std::wstring folder = RealLogFolder();
    const bool mixed = OtherBitnessAvailable();
    const std::vector<StrayCase> cases = StrayCases(options.shortForm);
    long long attempted = 0, succeeded = 0, asExpected = 0, strayLeft = 0, trims = 0, writerErrors = 0;
    int process = 0;
    for (std::size_t c = 0; c < cases.size(); ++c) {
        const StrayCase& plan = cases[c];
        DeleteFilesIn(folder);
        ::CreateDirectoryW(folder.c_str(), nullptr);
        const std::string earlier = EarlierLog(900, 60000);
        WriteBytes(RealLogPath(), earlier);
        std::vector<Stray> strays = plan.strays;
        if (plan.planted)
            for (const Stray& stray : plan.planted()) strays.push_back(stray);
        for (const Stray& stray : strays) Plant(folder, stray);

        ResultsFolder results;
        Results outcome;
        ModelLog expected = KnownBytes(earlier);
        // Two writers of alternating bitness for the last case; one for each other case.
        const int writers = c + 1 == cases.size() ? 2 : 1;
        for (int w = 0; w < writers; ++w, ++process) {
            const bool other = mixed && (process % 2 == 1);
            writerErrors += RunWriterProcess(results.Path(), process, count, maxLines, width, other) == 0 ? 0 : 1;
            attempted += ReadRecords(results.Path(), process, 0, maxLines, width, false, outcome);
            expected = AfterWriterRun(expected, outcome, process, count, maxLines, width, trims);
        }
        succeeded += Succeeded(outcome);
        const std::string actual = ReadBytesIfPresent(RealLogPath());
        if (Matches(actual, expected)) {
            ++asExpected;
        } else {
            std::printf("  case \"%s\": the log is not its earlier content and the new entries: %s\n", plan.name.c_str(),
                        FirstDifference(actual, expected).c_str());
        }
        for (const std::wstring& name : FilesIn(folder)) {
            const DWORD attributes = ::GetFileAttributesW((folder + name).c_str());
            bool allowed = IsExpectedFile(name) && !(attributes & FILE_ATTRIBUTE_READONLY);
            for (const Stray& stray : strays)
                if (stray.name == name && stray.kind == StrayKind::FullFolder) allowed = true;
            if (allowed) continue;
            ++strayLeft;
            std::printf("  case \"%s\": left %s%s\n", plan.name.c_str(), Printable(name).c_str(),
                        attributes & FILE_ATTRIBUTE_READONLY ? " (read-only)" : "");
        }
        for (const Stray& stray : strays)
            if (stray.kind == StrayKind::FullFolder && ReadBytesIfPresent(folder + stray.name + L"\\kept.txt") != stray.bytes) {
                ++strayLeft;
                std::printf("  case \"%s\": the folder %s lost its file\n", plan.name.c_str(), Printable(stray.name).c_str());
            }
    }
    DeleteFilesIn(folder);
    const long long cs = static_cast<long long>(cases.size());
    std::printf("strays: cases %lld, reports %lld/%lld, logs as expected %lld/%lld, strays left %lld, trims %lld, "
                "writer errors %lld (writers of %s)\n",
                cs, attempted, succeeded, asExpected, cs, strayLeft, trims, writerErrors,
                mixed ? "both bitnesses" : "one bitness");
    std::fflush(stdout);
    const bool right = succeeded == attempted && attempted == static_cast<long long>(process) * count &&
                       asExpected == cs && strayLeft == 0 && writerErrors == 0 && trims > 0;
    if (!right) std::printf("  WRONG (strays)\n");
    return right ? 0 : 1;
}

int PendingDeletePhase(const Options& options)
{
    const int writers = options.shortForm ? 2 : 6;
    constexpr int count = 8, maxLines = 8, width = 1500;
    const std::wstring folder = RealLogFolder();
    const bool mixed = OtherBitnessAvailable();
    DeleteFilesIn(folder);
    ::CreateDirectoryW(folder.c_str(), nullptr);
    const std::string earlier = EarlierLog(902, 50000);
    WriteBytes(RealLogPath(), earlier);
    const std::wstring journal = folder + L"ekro.log.journal";
    const std::wstring lock = folder + L"ekro.log.lock";
    WriteBytes(journal, EarlierLog(903, 30000));
    if (::GetFileAttributesW(lock.c_str()) == INVALID_FILE_ATTRIBUTES) WriteBytes(lock, "");

    long long attempted = 0, trims = 0, asExpected = 0, writerErrors = 0, holderFailures = 0;
    Results outcome;
    ModelLog expected = KnownBytes(earlier);
    {
        // Another process holds both side files as a scanner does: sharing read, write and
        // delete, so that a deletion only marks them until it lets go.
        ReaderRun journalHolder(L"rwd", L"-", journal);
        ReaderRun lockHolder(L"rwd", L"-", lock);
        ResultsFolder results;
        for (int w = 0; w < writers; ++w) {
            writerErrors += RunWriterProcess(results.Path(), w, count, maxLines, width, mixed && w % 2 == 1) == 0 ? 0 : 1;
            attempted += ReadRecords(results.Path(), w, 0, maxLines, width, false, outcome);
            expected = AfterWriterRun(expected, outcome, w, count, maxLines, width, trims);
            const std::string actual = ReadBytesIfPresent(RealLogPath());
            if (Matches(actual, expected)) {
                ++asExpected;
            } else {
                std::printf("  after writer %d: the log is not what its reports wrote: %s\n", w,
                            FirstDifference(actual, expected).c_str());
                expected = KnownBytes(actual);  // judge the next writer from here
            }
        }
        holderFailures += journalHolder.Stop() ? 0 : 1;
        holderFailures += lockHolder.Stop() ? 0 : 1;
    }
    const long long leftover = LeftoverFiles(folder, ExpectedFiles());
    const long long succeeded = Succeeded(outcome);
    std::printf("pending: reports %lld/%lld, trims %lld, logs as expected %d/%d, failed with 75 %lld, other errors %lld, "
                "leftover files %lld (writers of %s, holder errors %lld, writer errors %lld)\n",
                attempted, succeeded, trims, static_cast<int>(asExpected), writers, FailuresWith(outcome, kPathFileAccess),
                attempted - succeeded - FailuresWith(outcome, kPathFileAccess), leftover,
                mixed ? "both bitnesses" : "one bitness", holderFailures, writerErrors);
    std::fflush(stdout);
    DeleteFilesIn(folder);
    const bool right = succeeded == attempted && attempted == static_cast<long long>(writers) * count &&
                       asExpected == writers && leftover == 0 && holderFailures == 0 && writerErrors == 0 && trims > 0;
    if (!right) std::printf("  WRONG (pending)\n");
    return right ? 0 : 1;
}

namespace {

// Writer processes of one run, started together on a go event; alternating bitness when the
// other one is there.
class WriterGroup {
public:
    WriterGroup(const std::wstring& results, int first, int processes, int threads, int count, int maxLines, int width,
                const std::wstring& progress)
        : mGoName(RunName(L"Go") + L"." + Number(first)), mGo(::CreateEventW(nullptr, TRUE, FALSE, mGoName.c_str()))
    {
        const bool mixed = OtherBitnessAvailable();
        for (int p = first; p < first + processes; ++p) {
            mWriters.push_back(std::make_unique<RoleProcess>(
                std::vector<std::wstring>{L"writer", results, Number(p), Number(threads), Number(count), Number(maxLines),
                                          Number(width), kReadyEvent, mGoName, progress},
                mixed && p % 2 == 1));
            mHandles.push_back(mWriters.back()->Handle());
        }
        for (const auto& writer : mWriters) mNotReady += writer->WaitReady() ? 0 : 1;
    }
    void Go() { ::SetEvent(mGo.get()); }
    // True once every writer ended, waiting up to the given time.
    bool Ended(DWORD milliseconds)
    {
        return ::WaitForMultipleObjects(static_cast<DWORD>(mHandles.size()), mHandles.data(), TRUE, milliseconds) !=
               WAIT_TIMEOUT;
    }
    long long Failures() const
    {
        long long n = mNotReady;
        for (const auto& writer : mWriters) n += writer->WaitExit() == 0 ? 0 : 1;
        return n;
    }

private:
    std::wstring mGoName;
    UniqueHandle mGo;
    std::vector<std::unique_ptr<RoleProcess>> mWriters;
    std::vector<HANDLE> mHandles;
    long long mNotReady = 0;
};

// A viewer process opening the log without write sharing until Stop.
class ViewerRun : public StoppableChild {
public:
    explicit ViewerRun(DWORD hold)
        : StoppableChild(L"ViewerStop", {L"viewer", RealLogPath(), Number(hold), L"{stop}", kReadyEvent})
    {
    }
};

// A peeker process copying the log by its path until Stop.
class PeekerRun : public StoppableChild {
public:
    PeekerRun(const std::wstring& share, const std::wstring& snapshots, int most)
        : StoppableChild(L"PeekStop", {L"peek", RealLogPath(), share, snapshots, L"{stop}", kReadyEvent, Number(most)})
    {
    }
};

void ReadGroupRecords(const std::wstring& results, int first, int processes, int threads, int maxLines, int width,
                      Results& outcome)
{
    for (int p = first; p < first + processes; ++p)
        for (int t = 0; t < threads; ++t) ReadRecords(results, p, t, maxLines, width, false, outcome);
}

}  // namespace

int ViewerPhase(const Options& options)
{
    const int processes = options.shortForm ? 2 : 4;
    const int threads = options.shortForm ? 1 : 2;
    const int count = options.shortForm ? 30 : 150;
    constexpr int maxLines = 5, width = 600, laterReports = 10;
    const std::wstring folder = RealLogFolder();
    DeleteFilesIn(folder);
    ::CreateDirectoryW(folder.c_str(), nullptr);
    WriteBytes(RealLogPath(), "");

    ResultsFolder results;
    SizeSampler sampler(RealLogPath());
    long long writerFailures = 0, viewerFailures = 0;
    {
        WriterGroup writers(results.Path(), 0, processes, threads, count, maxLines, width, L"-");
        ViewerRun viewer(3);
        writers.Go();
        writers.Ended(INFINITE);
        viewerFailures += viewer.Stop() ? 0 : 1;
        writerFailures += writers.Failures();
    }
    Results outcome;
    ReadGroupRecords(results.Path(), 0, processes, threads, maxLines, width, outcome);
    AuditFigures figures = Audit(ParseShown(RealLogPath(), "log"), outcome, true);
    // Reports that failed stay out of the log through the writes that follow too.
    writerFailures += RunWriterProcess(results.Path(), processes, laterReports, maxLines, width, false) == 0 ? 0 : 1;
    ReadRecords(results.Path(), processes, 0, maxLines, width, false, outcome);
    AddStateFigures(figures, Audit(ParseShown(RealLogPath(), "log later"), outcome, true));
    sampler.Stop();
    const long long leftover = LeftoverFiles(folder, ExpectedFiles());
    const long long attempted = static_cast<long long>(processes) * threads * count + laterReports;
    const long long denied = FailuresWith(outcome, kPermissionDenied);
    const long long succeeded = Succeeded(outcome);
    const long long otherErrors = static_cast<long long>(outcome.reports.size()) - succeeded - denied;
    char extra[200];
    std::snprintf(extra, sizeof extra, ", failed with 70 %lld, other errors %lld (%d x %d x %d + %d, writer errors %lld)",
                  denied, otherErrors, processes, threads, count, laterReports, writerFailures);
    bool right = Report("viewer", attempted, succeeded, attempted - denied, figures, sampler.Smallest(), true, leftover, extra);
    if (otherErrors > 0 || writerFailures > 0 || viewerFailures > 0 ||
        static_cast<long long>(outcome.reports.size()) != attempted) {
        std::printf("  WRONG (viewer): reports failed otherwise than with 70, or a process failed\n");
        right = false;
    }
    DeleteFilesIn(folder);
    return right ? 0 : 1;
}

int SnapshotPhase(const Options& options)
{
    const int processes = options.shortForm ? 2 : 4;
    const int threads = options.shortForm ? 1 : 2;
    const int count = options.shortForm ? 40 : 200;
    const int most = options.shortForm ? 150 : 800;
    constexpr int maxLines = 10, width = 400;
    const std::wstring folder = RealLogFolder();
    DeleteFilesIn(folder);
    ::CreateDirectoryW(folder.c_str(), nullptr);
    WriteBytes(RealLogPath(), "");

    ResultsFolder results;
    SizeSampler sampler(RealLogPath());
    long long writerFailures = 0, peekerFailures = 0;
    const long total = static_cast<long>(processes) * threads * count;
    // First half: a reader sharing read and write; second half: read, write and delete. Each
    // half has writers of its own that write while its reader runs, however fast the machine
    // (a switch at half the reports of one group missed the second half where it took less
    // than one poll).
    for (const bool sharesDelete : {false, true}) {
        WriterGroup writers(results.Path(), sharesDelete ? processes : 0, processes, threads, count / 2, maxLines, width, L"-");
        PeekerRun peeker(sharesDelete ? L"rwd" : L"rw", results.Snapshots(), most);
        writers.Go();
        writers.Ended(INFINITE);
        peekerFailures += peeker.Stop() ? 0 : 1;
        writerFailures += writers.Failures();
    }
    sampler.Stop();
    Results outcome;
    ReadGroupRecords(results.Path(), 0, 2 * processes, threads, maxLines, width, outcome);
    AuditFigures figures = Audit(ParseShown(RealLogPath(), "log"), outcome, true);
    long long cutAtEnd = 0, readWithout = 0, readWith = 0;
    for (const std::wstring& name : FilesIn(results.Snapshots())) {
        (name.find(L"peekrwd.") == 0 ? readWith : readWithout) += 1;
        const ParsedLog snapshot = ParseShown(results.Snapshots() + name, Printable(name).c_str());
        AuditFigures state = Audit(snapshot, outcome, false);
        // The last write may still be under way: its beginning at the very end is no fault.
        if (snapshot.fragmentAtEnd && state.torn > 0) {
            --state.torn;
            ++cutAtEnd;
        }
        AddStateFigures(figures, state);
    }
    const long long leftover = LeftoverFiles(folder, ExpectedFiles());
    char extra[240];
    std::snprintf(extra, sizeof extra, ", snapshots %lld (read+write %lld, read+write+delete %lld), cut at end %lld "
                  "(%d x %d x %d, writer errors %lld, peeker errors %lld)",
                  readWith + readWithout, readWithout, readWith, cutAtEnd, processes, threads, count, writerFailures,
                  peekerFailures);
    bool right = Report("snapshots", total, Succeeded(outcome), total, figures, sampler.Smallest(), true, leftover, extra);
    if (writerFailures > 0 || peekerFailures > 0 || readWith == 0 || readWithout == 0) {
        std::printf("  WRONG (snapshots): a process failed, or a reader took no copy\n");
        right = false;
    }
    DeleteFilesIn(folder);
    return right ? 0 : 1;
}

namespace {

// Reports made by this process one at a time, each judged on the log's bytes before and
// after it: a success leaves a state its writes may leave (see AfterReport), a failure
// leaves the log as it was.
class StepRun {
public:
    explicit StepRun(std::wstring folder) : mFolder(std::move(folder)) {}

    // `viewerHolds`: a reader keeps the log open without delete sharing, so a trim of a log
    // up to 256000 bytes may be put off.
    bool ReportOnce(int lines, int width, bool viewerHolds, const char* regime)
    {
        const EntryId id{0, 0, mSeq++, lines, width};
        const std::string before = ReadBytesIfPresent(mFolder + L"ekro.log");
        std::wstring description;
        const HRESULT hr = mReporter.Report(id, &description);
        const std::string after = ReadBytesIfPresent(mFolder + L"ekro.log");
        ++mAttempted;
        const ModelLog old = KnownBytes(before);
        if (SUCCEEDED(hr)) {
            ++mSucceeded;
            const bool deferred = viewerHolds && old.Size() <= kInPlaceSize;
            bool matched = false;
            for (const ModelLog& state : AfterReport(old, EntryWrite(id, mFailed), mSeparatorsPending, deferred))
                matched = matched || Matches(after, state);
            if (!matched && mWrongAfterSuccess++ < 5)
                std::printf("  %s report %d succeeded but left %zu bytes from %zu\n", regime, id.seq, after.size(),
                            before.size());
            mFailed.clear();
            mSeparatorsPending = false;
        } else {
            mFailed.push_back(id);
            if (hr == kDiskFull && description == L"Disk full") {
                ++mDiskFull[regime];
            } else if (mOtherErrors++ < 5) {
                std::printf("  %s report %d failed with 0x%08lx \"%s\"\n", regime, id.seq, static_cast<unsigned long>(hr),
                            Printable(description).c_str());
            }
            bool unchanged = after == before;
            if (!unchanged && mSeparatorsPending) {
                const ModelLog separators = AfterWrite(AfterWrite(old, SeparatorWrite()), SeparatorWrite());
                unchanged = Matches(after, separators);
                mSeparatorsPending = !unchanged;
            }
            if (!unchanged && mChangedByFailure++ < 5)
                std::printf("  %s report %d failed and changed the log from %zu to %zu bytes\n", regime, id.seq,
                            before.size(), after.size());
        }
        for (const std::wstring& name : FilesIn(mFolder)) {
            if (IsExpectedFile(name) || name == L"ballast.bin") continue;
            ++mLeftoverSeen;
            if (mLeftoverNames.insert(name).second)
                std::printf("  after %s report %d: leftover file %s\n", regime, id.seq, Printable(name).c_str());
        }
        mLargest = std::max<long long>(mLargest, static_cast<long long>(after.size()));
        return SUCCEEDED(hr);
    }

    long long mAttempted = 0, mSucceeded = 0, mOtherErrors = 0, mChangedByFailure = 0, mWrongAfterSuccess = 0;
    long long mLeftoverSeen = 0, mLargest = 0;
    std::map<std::string, long long> mDiskFull;

private:
    std::wstring mFolder;
    std::set<std::wstring> mLeftoverNames;
    Reporter mReporter;
    std::vector<EntryId> mFailed;
    bool mSeparatorsPending = true;
    int mSeq = 0;
};

}  // namespace

int BigDiskPhase(const Options& options)
{
    const std::wstring folder = RealLogFolder();
    if (!OnSmallVolume(folder, 16ull << 20, "bigdisk")) return 1;
    DeleteFilesIn(folder);
    constexpr int width = 10000;  // a description line of about 10 KB
    const std::wstring ballastPath = folder + L"ballast.bin";
    StepRun run(folder);
    long long recovered = 0, recoveries = 0;
    // One attempt with the volume filled up to `room` free bytes, then the volume freed and a
    // report that must succeed.
    auto attempt = [&](long long room, int lines, int recoveryLines, bool viewer, const char* regime) {
        {
            long long size = 0;
            UniqueFile ballast = FillVolume(ballastPath, size);
            Shrink(ballast.get(), size, room);
            run.ReportOnce(lines, width, viewer, regime);
        }
        ::DeleteFileW(ballastPath.c_str());
        ++recoveries;
        recovered += run.ReportOnce(recoveryLines, width, viewer, regime) ? 1 : 0;
    };
    const long long k = 1024;

    // A trim whose new content (32001 bytes and an entry of about 100 KB) is longer than the
    // old file: the room runs out while the new content is written.
    run.ReportOnce(4, width, false, "trim");
    run.ReportOnce(4, width, false, "trim");
    const std::vector<long long> trimRooms = options.shortForm ? std::vector<long long>{0, 64 * k}
                                                               : std::vector<long long>{0, 8 * k, 24 * k, 48 * k, 72 * k,
                                                                                        96 * k, 120 * k, 144 * k, 200 * k};
    for (long long room : trimRooms) attempt(room, 10, 4, false, "trim");

    // An append of about 60 KB to a short log: the room runs out in the middle of the entry.
    const std::vector<long long> appendRooms = options.shortForm ? std::vector<long long>{16 * k}
                                                                 : std::vector<long long>{0, 8 * k, 20 * k, 36 * k, 52 * k};
    for (long long room : appendRooms) {
        ::DeleteFileW((folder + L"ekro.log").c_str());
        run.ReportOnce(2, width, false, "append");
        attempt(room, 6, 1, false, "append");
    }

    // A viewer keeps the log from being replaced: trims are put off until the log passes
    // 256000 bytes, then it is rewritten in place, with content longer than the old file.
    long long pastInPlace = 0;
    long long readerFailures = 0;
    {
        ReaderRun reader(L"rw", L"-");
        for (int i = 0; i < 6 && run.mLargest <= kInPlaceSize; ++i) run.ReportOnce(10, width, true, "in-place");
        pastInPlace = run.mLargest > kInPlaceSize ? 1 : 0;
        const std::vector<long long> inPlaceRooms =
            options.shortForm ? std::vector<long long>{100 * k}
                              : std::vector<long long>{0, 32 * k, 100 * k, 200 * k, 300 * k, 340 * k, 380 * k, 420 * k, 700 * k};
        // Each attempt's entry (about 300 KB) is longer than the one before it (about 230 KB),
        // which left the log just past 256000 bytes.
        for (long long room : inPlaceRooms) attempt(room, 30, 23, true, "in-place");
        readerFailures += reader.Stop() ? 0 : 1;
    }
    const long long leftover = run.mLeftoverSeen + LeftoverFiles(folder, ExpectedFiles());
    long long diskFull = 0;
    for (const auto& [regime, n] : run.mDiskFull) diskFull += n;
    std::printf("bigdisk: reports %lld/%lld, failed with 61 %lld (trim %lld, append %lld, in-place %lld), other errors %lld, "
                "changed by a failed report %lld, wrong after success %lld, after freeing %lld/%lld, largest log %lld, "
                "leftover files %lld\n",
                run.mAttempted, run.mSucceeded, diskFull, run.mDiskFull["trim"], run.mDiskFull["append"],
                run.mDiskFull["in-place"], run.mOtherErrors, run.mChangedByFailure, run.mWrongAfterSuccess, recovered,
                recoveries, run.mLargest, leftover);
    std::fflush(stdout);
    bool right = run.mOtherErrors == 0 && run.mChangedByFailure == 0 && run.mWrongAfterSuccess == 0 &&
                 recovered == recoveries && leftover == 0 && readerFailures == 0 && run.mDiskFull["trim"] > 0 &&
                 run.mDiskFull["append"] > 0 && run.mDiskFull["in-place"] > 0;
    if (!pastInPlace) std::printf("  note (bigdisk): the log never grew past 256000 bytes while the viewer held it\n");
    if (!right) std::printf("  WRONG (bigdisk)\n");
    DeleteFilesIn(folder);
    return right ? 0 : 1;
}

}  // namespace brisel3::stress
