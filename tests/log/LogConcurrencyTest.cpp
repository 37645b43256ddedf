// Several threads and several processes writing the same log at once, with trims in play:
// every entry after the last trim is present, whole and in its writer's order.
#include "log/LogFile.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ConcurrentEntry.h"
#include "LogTestSupport.h"
#include "TestFiles.h"

using namespace brisel3;
using namespace brisel3::test;

namespace {

constexpr int kThreads = 3;
constexpr int kProcesses = 2;
constexpr int kEntriesPerWriter = 150;

std::vector<std::string> SplitLines(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(bytes.substr(start, end - start));
    EXPECT_EQ(start, bytes.size()) << "the file does not end with CR LF";
    return lines;
}

// Writer and sequence number of a begin line, or false for any other line.
bool ParseBegin(const std::string& line, int& writer, int& seq)
{
    char part[8] = {};
    if (std::sscanf(line.c_str(), "W%d %d %6s ", &writer, &seq, part) != 3) return false;
    return std::string(part) == "begin" && line == ConcurrentEntryLine(writer, seq, "begin");
}

TEST(LogConcurrency, ThreadsAndProcessesNeverLoseTearOrInterleaveEntries)
{
    TempFolder folder;
    const std::wstring path = folder.Path() + std::wstring(log::kLogFileName);
    WriteBytes(path, FillerLines(63000));

    const std::wstring startName = L"Brisel3LogTestStart." + std::to_wstring(::GetCurrentProcessId());
    UniqueHandle start(::CreateEventW(nullptr, TRUE, FALSE, startName.c_str()));
    ASSERT_TRUE(start);

    std::vector<std::unique_ptr<HelperProcess>> processes;
    for (int p = 0; p < kProcesses; ++p) {
        processes.push_back(std::make_unique<HelperProcess>(std::vector<std::wstring>{
            L"write", path, kReadyEvent, std::to_wstring(kThreads + p), std::to_wstring(kEntriesPerWriter), startName}));
        ASSERT_TRUE(processes.back()->WaitReady());
    }
    std::atomic<int> threadFailures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ::WaitForSingleObject(start.get(), 60000);
            const ULONGLONG deadline = ::GetTickCount64() + 120000;
            try {
                for (int seq = 0; seq < kEntriesPerWriter && ::GetTickCount64() < deadline; ++seq)
                    log::AppendToLogFile(path, ConcurrentEntry(t, seq));
            } catch (...) {
                ++threadFailures;
            }
        });
    }
    ::SetEvent(start.get());
    for (std::thread& t : threads) t.join();
    for (auto& p : processes) EXPECT_EQ(p->WaitExit(), 0u);
    ASSERT_EQ(threadFailures.load(), 0);

    // Lines before the first whole entry are what the last trim kept of older content.
    const std::vector<std::string> lines = SplitLines(ReadBytes(path));
    std::size_t i = 0;
    int writer = 0, seq = 0;
    while (i < lines.size() && !ParseBegin(lines[i], writer, seq)) ++i;
    ASSERT_LT(i, lines.size());
    std::map<int, int> firstSeq, lastSeq;
    int entries = 0;
    for (; i < lines.size(); i += 3, ++entries) {
        ASSERT_TRUE(ParseBegin(lines[i], writer, seq)) << "line " << i << ": " << lines[i];
        ASSERT_LT(i + 2, lines.size()) << "entry cut off at the end";
        ASSERT_EQ(lines[i + 1], ConcurrentEntryLine(writer, seq, "middle")) << "line " << i + 1;
        ASSERT_EQ(lines[i + 2], ConcurrentEntryLine(writer, seq, "end")) << "line " << i + 2;
        // Each writer's entries follow on without a gap, oldest first.
        const auto seen = lastSeq.find(writer);
        if (seen != lastSeq.end()) {
            ASSERT_EQ(seq, seen->second + 1) << "writer " << writer;
        } else {
            firstSeq[writer] = seq;
        }
        lastSeq[writer] = seq;
    }
    // Every writer's last entry is there, and trims while they wrote took its first ones.
    ASSERT_EQ(lastSeq.size(), static_cast<std::size_t>(kThreads + kProcesses));
    for (const auto& [w, last] : lastSeq) EXPECT_EQ(last, kEntriesPerWriter - 1) << "writer " << w;
    for (const auto& [w, first] : firstSeq) EXPECT_GT(first, 0) << "writer " << w;
    EXPECT_GT(entries, 0);
    EXPECT_FALSE(FileExists(log::TrimTemporaryPath(path)));
}

}  // namespace
