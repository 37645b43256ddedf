#pragma once
// What the campaign's phases share: options, the size sampler, the results folder, the
// progress counter, the reader process, and the line of figures every phase prints.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "LogAudit.h"
#include "StressProcess.h"

namespace brisel3::stress {

constexpr long long kTrimThreshold = 64000;
constexpr long long kRetainedBytes = 32001;
constexpr HRESULT kDiskFull = static_cast<HRESULT>(0x800A003D);          // 61
constexpr HRESULT kPermissionDenied = static_cast<HRESULT>(0x800A0046);  // 70

struct Options {
    bool shortForm = false;
    bool reader = true;
};

// A file's size by its path; 0 when it is missing.
inline long long FileSize(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return static_cast<long long>((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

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
            const long long size = FileSize(mPath);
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

// A folder under the temp directory for the writers' records and the reader's snapshots;
// removed with what it holds when the object goes.
class ResultsFolder {
public:
    ResultsFolder()
    {
        if (!::CreateDirectoryW(Snapshots().c_str(), nullptr)) throw std::runtime_error("cannot create the results folder");
    }
    const std::wstring& Path() const { return mFolder.Path(); }
    std::wstring Snapshots() const { return Path() + L"snap\\"; }

private:
    test::TempFolder mFolder;
};

// True when the folder lies on a volume of at most `most` bytes, as the disk phases need;
// otherwise the phase says so.
inline bool OnSmallVolume(const std::wstring& folder, unsigned long long most, const char* phase)
{
    ULARGE_INTEGER available, total, free;
    if (::GetDiskFreeSpaceExW(folder.c_str(), &available, &total, &free) && total.QuadPart <= most) return true;
    std::printf("%s: the log folder is not on a small volume (mount one there first)\n", phase);
    return false;
}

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

// A helper process that stays in one of its modes until Stop: "{stop}" in its arguments stands
// for its stop event, and it signals "{ready}" once it is in place.
class StoppableChild {
public:
    StoppableChild(const std::wstring& stopBase, std::vector<std::wstring> args)
    {
        static int counter = 0;
        const std::wstring stopName = RunName(stopBase) + L"." + std::to_wstring(counter++);
        mStop.reset(::CreateEventW(nullptr, TRUE, FALSE, stopName.c_str()));
        if (!mStop) throw std::runtime_error("cannot create a stop event");
        for (std::wstring& arg : args)
            if (arg == L"{stop}") arg = stopName;
        mProcess = std::make_unique<RoleProcess>(args);
        mReady = mProcess->WaitReady();
    }
    // True when the process was in place and ended normally.
    bool Stop()
    {
        ::SetEvent(mStop.get());
        return mProcess->WaitExit(60000) == 0 && mReady;
    }

private:
    UniqueHandle mStop;
    std::unique_ptr<RoleProcess> mProcess;
    bool mReady = false;
};

// A reader process holding the log (or another file) until Stop.
class ReaderRun : public StoppableChild {
public:
    ReaderRun(const std::wstring& share, const std::wstring& snapshots, const std::wstring& path = RealLogPath())
        : StoppableChild(L"ReaderStop", {L"reader", path, share, snapshots, L"{stop}", kReadyEvent})
    {
    }
};

inline std::wstring Number(long long n) { return std::to_wstring(n); }

inline std::string SmallestText(long long smallest)
{
    return smallest < 0 ? "never over 64000" : std::to_string(smallest);
}

// The files a phase may leave in the log folder: the log and its lock file, which stays.
inline const std::vector<std::wstring>& ExpectedFiles()
{
    static const std::vector<std::wstring> names = {L"ekro.log", L"ekro.log.lock"};
    return names;
}
inline bool IsExpectedFile(const std::wstring& name)
{
    return std::find(ExpectedFiles().begin(), ExpectedFiles().end(), name) != ExpectedFiles().end();
}

inline long long LeftoverFiles(const std::wstring& folder, const std::vector<std::wstring>& allowed, bool show = true)
{
    long long count = 0;
    for (const std::wstring& name : FilesIn(folder)) {
        if (std::find(allowed.begin(), allowed.end(), name) != allowed.end()) continue;
        if (show) std::printf("  leftover file: %s\n", Printable(name).c_str());
        ++count;
    }
    return count;
}

inline long long Succeeded(const Results& results)
{
    long long n = 0;
    for (const auto& [key, outcome] : results.reports) n += outcome.succeeded ? 1 : 0;
    return n;
}

inline long long FailuresWith(const Results& results, HRESULT code)
{
    long long n = 0;
    for (const auto& [key, outcome] : results.reports) n += !outcome.succeeded && outcome.hresult == code ? 1 : 0;
    return n;
}

// Parses a state of the log and shows where it went wrong.
inline ParsedLog ParseShown(const std::wstring& path, const char* what)
{
    ParsedLog log = ParseLog(ReadBytesIfPresent(path));
    for (const std::string& problem : log.problems) std::printf("  %s %s\n", what, problem.c_str());
    return log;
}

inline void AddStateFigures(AuditFigures& into, const AuditFigures& state)
{
    into.torn += state.torn;
    into.outOfOrder += state.outOfOrder;
    into.missing += state.missing;
    into.unexpected += state.unexpected;
}

// The shared part of every phase's line and its checks; false when a figure is wrong.
inline bool Report(const char* phase, long long attempted, long long succeeded, long long expectedSuccesses,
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

// Fills the volume: the ballast grows until a write fails.
inline UniqueFile FillVolume(const std::wstring& path, long long& size)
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

inline void Shrink(HANDLE ballast, long long& size, long long by)
{
    size = std::max(0LL, size - by);
    LARGE_INTEGER end;
    end.QuadPart = size;
    ::SetFilePointerEx(ballast, end, nullptr, FILE_BEGIN);
    ::SetEndOfFile(ballast);
}

}  // namespace brisel3::stress
