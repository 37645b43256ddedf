// Several threads and several processes writing the same log at once, with trims in play:
// every entry after the last trim is present, whole and in its writer's order.
#include "log/LogFile.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ConcurrentEntry.h"
#include "LogTestSupport.h"
#include "TestFiles.h"
#include "log/LogFileLock.h"

namespace brisel3::test {

namespace {

constexpr int kThreads = 3;
constexpr int kProcesses = 2;
constexpr int kEntriesPerWriter = 150;

// Writer and sequence number of a begin line, or false for any other line.
bool ParseBegin(const std::string& line, int& writer, int& seq)
{
    char part[8] = {};
    if (std::sscanf(line.c_str(), "W%d %d %6s ", &writer, &seq, part) != 3) return false;
    return std::string(part) == "begin" && line == ConcurrentEntryLine(writer, seq, "begin");
}

// "seq start end" lines as a helper process writes them.
std::map<int, TimedWrite> ReadTimes(const std::wstring& path)
{
    std::map<int, TimedWrite> times;
    std::istringstream lines(ReadBytes(path));
    int seq = 0;
    TimedWrite write;
    while (lines >> seq >> write.start >> write.end) times[seq] = write;
    return times;
}

TEST(LogConcurrency, ThreadsAndProcessesNeverLoseTearOrInterleaveEntries)
{
    TempFolder folder;
    const std::wstring path = folder.Path() + std::wstring(log::kLogFileName);
    WriteBytes(path, FillerLines(63000));

    const std::wstring startName = L"Brisel3LogTestStart." + std::to_wstring(::GetCurrentProcessId());
    UniqueHandle start(::CreateEventW(nullptr, TRUE, FALSE, startName.c_str()));
    ASSERT_TRUE(start);

    // Writers 0 to kThreads - 1 are threads of this process, the others helper processes.
    const auto timesFile = [&](int writer) { return folder.Path() + L"times-" + std::to_wstring(writer) + L".txt"; };
    std::vector<std::unique_ptr<HelperProcess>> processes;
    for (int p = 0; p < kProcesses; ++p) {
        const int writer = kThreads + p;
        processes.push_back(std::make_unique<HelperProcess>(
            std::vector<std::wstring>{L"write", path, kReadyEvent, std::to_wstring(writer),
                                      std::to_wstring(kEntriesPerWriter), startName, timesFile(writer)}));
        ASSERT_TRUE(processes.back()->WaitReady());
    }
    std::map<int, std::map<int, TimedWrite>> times;  // by writer, then sequence number
    std::vector<std::map<int, TimedWrite>> threadTimes(kThreads);
    std::atomic<int> threadFailures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ::WaitForSingleObject(start.get(), 60000);
            const ULONGLONG deadline = ::GetTickCount64() + 120000;
            try {
                for (int seq = 0; seq < kEntriesPerWriter && ::GetTickCount64() < deadline; ++seq)
                    threadTimes[t][seq] = TimedAppend(path, t, seq);
            } catch (...) {
                ++threadFailures;
            }
        });
    }
    ::SetEvent(start.get());
    for (std::thread& t : threads) t.join();
    for (auto& p : processes) EXPECT_EQ(p->WaitExit(), 0u);
    ASSERT_EQ(threadFailures.load(), 0);
    for (int t = 0; t < kThreads; ++t) times[t] = threadTimes[t];
    for (int p = 0; p < kProcesses; ++p) times[kThreads + p] = ReadTimes(timesFile(kThreads + p));
    for (const auto& [w, written] : times) ASSERT_EQ(written.size(), static_cast<std::size_t>(kEntriesPerWriter)) << w;

    // Lines before the first whole entry are what the last trim kept of older content.
    const std::vector<std::string> lines = LogLines(ReadBytes(path));
    std::size_t i = 0;
    int writer = 0, seq = 0;
    while (i < lines.size() && !ParseBegin(lines[i], writer, seq)) ++i;
    ASSERT_LT(i, lines.size());
    const TimedWrite oldest = times[writer][seq];
    std::map<int, std::set<int>> present;
    std::map<int, int> lastSeq;
    for (; i < lines.size(); i += 3) {
        ASSERT_TRUE(ParseBegin(lines[i], writer, seq)) << "line " << i << ": " << lines[i];
        ASSERT_LT(i + 2, lines.size()) << "entry cut off at the end";
        ASSERT_EQ(lines[i + 1], ConcurrentEntryLine(writer, seq, "middle")) << "line " << i + 1;
        ASSERT_EQ(lines[i + 2], ConcurrentEntryLine(writer, seq, "end")) << "line " << i + 2;
        // Each writer's entries follow on without a gap or a repeat, oldest first.
        const auto seen = lastSeq.find(writer);
        if (seen != lastSeq.end()) {
            ASSERT_EQ(seq, seen->second + 1) << "writer " << writer;
        }
        lastSeq[writer] = seq;
        present[writer].insert(seq);
    }
    // Trims drop only the oldest entries: every write whose call started after the call of
    // the file's first whole entry returned came after it in the file, so it is there. Under
    // load the trims may well have taken all of one writer's entries.
    int mustBeThere = 0;
    for (const auto& [w, written] : times) {
        for (const auto& [s, write] : written) {
            if (write.start <= oldest.end) continue;
            ++mustBeThere;
            EXPECT_TRUE(present[w].count(s)) << "writer " << w << " entry " << s << " is missing";
        }
    }
    EXPECT_GT(mustBeThere, 0);
    Names left = SideFiles(path);
    std::erase_if(left, [](const std::wstring& name) { return name.starts_with(L"times-"); });
    EXPECT_EQ(left, Names{});
    log::ReleaseLogFileLocks();
}

}  // namespace

}  // namespace brisel3::test
