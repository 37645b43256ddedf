#include "LogModel.h"

#include <cctype>

namespace brisel3::stress {

namespace {

constexpr std::string_view kCrLf = log::kLineEnd;
// The sizes stay the model's own, so that a wrong size in the product shows as a wrong log.
constexpr long long kTrimThreshold = 64000;
constexpr std::size_t kTailLength = 32001;
constexpr std::size_t kDatePrefixLength = log::kDateLabel.size();

void AppendLine(ModelLog& log, std::string_view line, bool isDate)
{
    log.bytes.append(line);
    for (std::size_t i = 0; i < line.size(); ++i)
        log.anyDigit.push_back(isDate && i >= kDatePrefixLength && line[i] == '0' ? '1' : '0');
    log.bytes.append(kCrLf);
    log.anyDigit.append(kCrLf.size(), '0');
}

ModelLog Trimmed(const ModelLog& log)
{
    ModelLog tail{log.bytes.substr(log.bytes.size() - kTailLength), log.anyDigit.substr(log.anyDigit.size() - kTailLength)};
    if (tail.bytes.size() < kCrLf.size() || tail.bytes.compare(tail.bytes.size() - kCrLf.size(), kCrLf.size(), kCrLf) != 0) {
        tail.bytes.append(kCrLf);
        tail.anyDigit.append(kCrLf.size(), '0');
    }
    return tail;
}

void AddReportStates(const ModelLog& log, const std::vector<ModelLog>& writes, std::size_t next, bool deferredTrim,
                     std::vector<ModelLog>& into)
{
    if (next == writes.size()) {
        for (const ModelLog& known : into)
            if (known == log) return;
        into.push_back(log);
        return;
    }
    AddReportStates(AfterWrite(log, writes[next], true), writes, next + 1, deferredTrim, into);
    if (deferredTrim && NeedsTrim(log)) AddReportStates(AfterWrite(log, writes[next], false), writes, next + 1, deferredTrim, into);
}

}  // namespace

ModelLog KnownBytes(std::string_view bytes) { return ModelLog{std::string(bytes), std::string(bytes.size(), '0')}; }

ModelLog SeparatorWrite()
{
    ModelLog write;
    AppendLine(write, test::AsciiBytes(log::kSeparatorLine), false);
    return write;
}

ModelLog EntryWrite(const EntryId& id, const std::vector<EntryId>& failedBefore)
{
    std::vector<std::string> lines = EntryLines(id);
    std::vector<std::string> stacked;
    for (const EntryId& failed : failedBefore) stacked.push_back("     " + std::string(kModule) + " " + ProcedureName(failed));
    lines.insert(lines.end() - 1, stacked.begin(), stacked.end());
    // The entry text ends in its last line; the write adds the final CR LF.
    ModelLog write;
    for (std::size_t k = 0; k < lines.size(); ++k) AppendLine(write, lines[k], k == kDateLine);
    return write;
}

bool NeedsTrim(const ModelLog& log) { return log.Size() > kTrimThreshold; }

ModelLog AfterWrite(const ModelLog& log, const ModelLog& write, bool trimmed)
{
    ModelLog after = trimmed && NeedsTrim(log) ? Trimmed(log) : log;
    after.bytes += write.bytes;
    after.anyDigit += write.anyDigit;
    return after;
}

bool Matches(std::string_view actual, const ModelLog& expected)
{
    if (actual.size() != expected.bytes.size()) return false;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (expected.anyDigit[i] == '1') {
            if (!std::isdigit(static_cast<unsigned char>(actual[i]))) return false;
        } else if (actual[i] != expected.bytes[i]) {
            return false;
        }
    }
    return true;
}

std::vector<ModelLog> AfterReport(const ModelLog& before, const ModelLog& entry, bool separatorsPending,
                                  bool deferredTrim)
{
    std::vector<ModelLog> states;
    AddReportStates(before, {entry}, 0, deferredTrim, states);
    if (separatorsPending) AddReportStates(before, {SeparatorWrite(), SeparatorWrite(), entry}, 0, deferredTrim, states);
    return states;
}

}  // namespace brisel3::stress
