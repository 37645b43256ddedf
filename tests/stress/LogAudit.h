#pragma once
// Reads a log written by the stress writers back into entries, and works out the campaign's
// figures from it and from what the writers recorded. Plain C++: no file system, no Windows.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "StressEntry.h"

namespace brisel3::stress {

// Writer and sequence number of one report.
using ReportKey = std::pair<long long, int>;
inline ReportKey KeyOf(const EntryId& id) { return {id.Writer(), id.seq}; }

// What a log's bytes hold, in file order.
struct ParsedLog {
    std::vector<EntryId> entries;                   // whole entries
    std::vector<std::optional<EntryId>> fragments;  // incomplete entries, with their id when a whole line gives it
    // Earlier reports whose call stack entries stand in a later entry of the same writer: a
    // report that fails keeps its call stack, so the next report of that thread lists it too.
    std::vector<ReportKey> stacked;
    int unparsed = 0;           // runs of lines that are no separator line, no entry and no piece of one
    bool cutHead = false;       // the file begins inside a line: a trim cut there
    bool endsWithLineEnd = true;
    // The last incomplete entry stands at the very end: a write still under way when the
    // bytes were read.
    bool fragmentAtEnd = false;
    int separatorLines = 0;
    std::vector<std::string> problems;  // where the first fragments and unparsed lines stand
};

ParsedLog ParseLog(std::string_view bytes);

struct Outcome {
    bool succeeded = false;
    long hresult = 0;
    long long start = 0;  // monotonic clock, shared by all processes, before the call
    long long end = 0;    // after the call returned
};

struct Results {
    std::map<ReportKey, Outcome> reports;  // every report whose call returned
    std::set<ReportKey> inFlight;          // the reports that killed writers had under way
};

struct AuditFigures {
    long long entries = 0;
    long long torn = 0;
    long long killedPartial = 0;
    long long outOfOrder = 0;
    long long missing = 0;
    long long unexpected = 0;
};

// The figures of one state of the log. `finalState`: no write followed, so a successful report
// after a writer's last entry in the file must be there too.
AuditFigures Audit(const ParsedLog& log, const Results& results, bool finalState);

}  // namespace brisel3::stress
