// The campaign's audit finds each kind of fault it reports, and none in a log that a trim cut
// or a killed writer left as it may.
#include "LogAudit.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace brisel3::stress {

namespace {

const std::string kPair = test::SeparatorLines();

EntryId Id(int thread, int seq) { return EntryId{1, thread, seq, 1 + seq % 3, 20}; }

std::string Entry(const EntryId& id)
{
    std::string bytes;
    for (std::string line : EntryLines(id)) {
        if (line == kDatePattern) line = DateLine({2024, 7, 14, 9, 5, 59});
        bytes += line + "\r\n";
    }
    return bytes;
}

// Reports of thread t, sequence numbers 0..n-1, succeeded at increasing times.
void Succeeded(Results& r, int thread, int n)
{
    for (int s = 0; s < n; ++s) r.reports[KeyOf(Id(thread, s))] = Outcome{true, 0, 100 * s + thread, 100 * s + thread + 50};
}

struct Case {
    const char* name;
    std::function<std::string()> log;
    std::function<void(Results&)> results;
    AuditFigures expected;  // entries not compared
};

std::string Entries(int thread, int from, int to)
{
    std::string bytes;
    for (int s = from; s < to; ++s) bytes += Entry(Id(thread, s));
    return bytes;
}

// The entry of report `last` of thread t after reports first..last-1 failed: its call stack
// lists them all.
std::string Stacked(int thread, int first, int last)
{
    std::string bytes = Entry(Id(thread, last));
    bytes.resize(bytes.size() - 2);
    const std::size_t own = bytes.rfind("\r\n") + 2;
    std::string stack;
    for (int s = first; s < last; ++s) stack += "     " + std::string(kModule) + " " + ProcedureName(Id(thread, s)) + "\r\n";
    return bytes.insert(own, stack) + "\r\n";
}

const Case kCases[] = {
    {"whole log of two threads", [] { return kPair + Entry(Id(0, 0)) + kPair + Entries(1, 0, 2) + Entries(0, 1, 3); },
     [](Results& r) { Succeeded(r, 0, 3), Succeeded(r, 1, 2); }, {}},
    {"trim cut inside an entry", [] { return Entry(Id(0, 4)).substr(17) + Entries(0, 5, 7); },
     [](Results& r) { Succeeded(r, 0, 7); }, {}},
    {"trim cut inside a separator line", [] { return kPair.substr(40) + Entries(0, 0, 2); },
     [](Results& r) { Succeeded(r, 0, 2); }, {}},
    {"entry torn by nobody", [] { return Entry(Id(0, 0)) + Entry(Id(0, 1)).substr(0, 60) + "\r\n" + Entry(Id(0, 2)); },
     [](Results& r) { Succeeded(r, 0, 3); }, {0, 1, 0, 0, 1, 0}},
    {"killed writer's own partial entry", [] { return Entry(Id(0, 0)) + Entry(Id(0, 1)).substr(0, 60) + "\r\n" + kPair + Entry(Id(1, 0)); },
     [](Results& r) { Succeeded(r, 0, 1), Succeeded(r, 1, 1), r.inFlight.insert(KeyOf(Id(0, 1))); }, {0, 0, 1, 0, 0, 0}},
    {"killed writer cut before its project line", [] { return Entry(Id(0, 0)) + "\r\nDate: 07-1\r\n" + Entry(Id(1, 0)); },
     [](Results& r) { Succeeded(r, 0, 1), Succeeded(r, 1, 1), r.inFlight.insert(KeyOf(Id(0, 1))); }, {0, 0, 1, 0, 0, 0}},
    {"more pieces than killed writers", [] { return Entry(Id(0, 0)) + "\r\nDate: 07-1\r\n" + "\r\nDate: 07-1\r\n" + Entry(Id(1, 0)); },
     [](Results& r) { Succeeded(r, 0, 1), Succeeded(r, 1, 1), r.inFlight.insert(KeyOf(Id(0, 1))); }, {0, 1, 1, 0, 0, 0}},
    {"entry without its final line end", [] { std::string b = Entries(0, 0, 2); b.resize(b.size() - 2); return b; },
     [](Results& r) { Succeeded(r, 0, 2); }, {0, 1, 0, 0, 1, 0}},
    {"two writes on one line", [] { std::string b = Entry(Id(0, 0)); b.resize(b.size() - 2); return b + Entry(Id(0, 1)); },
     [](Results& r) { Succeeded(r, 0, 2); }, {0, 1, 0, 0, 1, 0}},
    {"entries out of order", [] { return Entry(Id(0, 1)) + Entry(Id(0, 0)) + Entry(Id(0, 2)); },
     [](Results& r) { Succeeded(r, 0, 3); }, {0, 0, 0, 1, 0, 0}},
    {"entry lost between two others", [] { return Entry(Id(0, 0)) + Entry(Id(0, 2)); },
     [](Results& r) { Succeeded(r, 0, 3); }, {0, 0, 0, 0, 1, 0}},
    {"last entry lost", [] { return Entries(0, 0, 2); }, [](Results& r) { Succeeded(r, 0, 3); }, {0, 0, 0, 0, 1, 0}},
    {"thread lost after the oldest entry's call returned", [] { return Entries(0, 2, 4); },
     [](Results& r) { Succeeded(r, 0, 4), Succeeded(r, 1, 4); }, {0, 0, 0, 0, 1, 0}},
    {"failed report written", [] { return Entries(0, 0, 2); },
     [](Results& r) { Succeeded(r, 0, 2), r.reports[KeyOf(Id(0, 1))].succeeded = false; }, {0, 0, 0, 0, 0, 1}},
    {"failed reports listed in the next entry's call stack", [] { return Entry(Id(0, 0)) + Stacked(0, 1, 4) + Entry(Id(0, 5)); },
     [](Results& r) {
         Succeeded(r, 0, 6);
         for (int s = 1; s < 4; ++s) r.reports[KeyOf(Id(0, s))].succeeded = false;
     },
     {}},
    {"successful report listed in a call stack", [] { return Stacked(0, 1, 3); },
     [](Results& r) { Succeeded(r, 0, 4), r.reports[KeyOf(Id(0, 2))].succeeded = false; }, {0, 0, 0, 0, 0, 1}},
    {"trim cut inside an entry with failed reports in its stack",
     [] { std::string b = Stacked(0, 1, 4); return b.substr(b.size() - 100) + Entry(Id(0, 5)); },
     [](Results& r) {
         Succeeded(r, 0, 6);
         for (int s = 1; s < 4; ++s) r.reports[KeyOf(Id(0, s))].succeeded = false;
     },
     {}},
    {"damage in the middle", [] { return Entry(Id(0, 0)) + "garbage\r\n" + Entry(Id(0, 1)); },
     [](Results& r) { Succeeded(r, 0, 2); }, {0, 1, 0, 0, 0, 0}},
    {"damage after the cut line", [] { return "cut\r\nnot an entry's end\r\n" + Entry(Id(0, 1)); },
     [](Results& r) { Succeeded(r, 0, 2); }, {0, 1, 0, 0, 0, 0}},
};

TEST(LogAudit, FindsEachFaultAndNoneInALegalLog)
{
    for (const Case& c : kCases) {
        Results results;
        c.results(results);
        const AuditFigures f = Audit(ParseLog(c.log()), results, true);
        EXPECT_EQ(f.torn, c.expected.torn) << c.name;
        EXPECT_EQ(f.killedPartial, c.expected.killedPartial) << c.name;
        EXPECT_EQ(f.outOfOrder, c.expected.outOfOrder) << c.name;
        EXPECT_EQ(f.missing, c.expected.missing) << c.name;
        EXPECT_EQ(f.unexpected, c.expected.unexpected) << c.name;
    }
}

TEST(LogAudit, EarlierStateCountsOnlyGapsBetweenAWritersEntries)
{
    Results results;
    Succeeded(results, 0, 5);
    EXPECT_EQ(Audit(ParseLog(Entries(0, 0, 2)), results, false).missing, 0);
    EXPECT_EQ(Audit(ParseLog(Entry(Id(0, 0)) + Entry(Id(0, 2))), results, false).missing, 1);
}

}  // namespace

}  // namespace brisel3::stress
