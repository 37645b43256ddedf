#pragma once
// The exact bytes a log must hold after known writes, by the trim rule: a write to a log over
// 64000 bytes first cuts it to its last 32001 bytes (kept line for line, a last line without
// CR LF gets one). The date line of each entry is not known in advance: its digits are
// placeholders that match any digit. Plain C++: no file system, no Windows.
#include <string>
#include <string_view>
#include <vector>

#include "StressEntry.h"

namespace brisel3::stress {

struct ModelLog {
    std::string bytes;
    std::string anyDigit;  // one flag per byte: '1' where any digit matches

    long long Size() const { return static_cast<long long>(bytes.size()); }
    bool operator==(const ModelLog& o) const { return bytes == o.bytes && anyDigit == o.anyDigit; }
};

// Bytes known exactly (a log read from disk, a file planted by the campaign).
ModelLog KnownBytes(std::string_view bytes);
// The write of one separator line.
ModelLog SeparatorWrite();
// The write of the entry of this report, whose call stack also lists the failed reports
// before it (in the order they were made), then its own procedure.
ModelLog EntryWrite(const EntryId& id, const std::vector<EntryId>& failedBefore = {});

// The log after one write; with `trimmed` false a log over the threshold is appended to
// (a trim put off while a viewer keeps the log from being replaced).
ModelLog AfterWrite(const ModelLog& log, const ModelLog& write, bool trimmed = true);
bool NeedsTrim(const ModelLog& log);
bool Matches(std::string_view actual, const ModelLog& expected);

// Every state that one report may leave behind, from the state before it: with or without
// the separator pair before the entry (when `separatorsPending`), and each write over the
// threshold trimmed or, when `deferredTrim`, appended.
std::vector<ModelLog> AfterReport(const ModelLog& before, const ModelLog& entry, bool separatorsPending,
                                  bool deferredTrim);

}  // namespace brisel3::stress
