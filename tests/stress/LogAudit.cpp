#include "LogAudit.h"

#include <algorithm>
#include <cctype>

namespace brisel3::stress {

namespace {

constexpr std::string_view kLineEnd = log::kLineEnd;
const std::string kSeparator = test::AsciiBytes(log::kSeparatorLine);
const std::string kDateLabel = test::AsciiBytes(log::kDateLabel);
const std::string kEndLinePrefix = "     " + std::string(kModule) + " " + std::string(kProcedurePrefix);
const std::string kProjectLinePrefix = test::AsciiBytes(log::kProjectLabel) + std::string(kProjectPrefix);

std::vector<std::string_view> SplitLines(std::string_view bytes, bool& endsWithLineEnd)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find(kLineEnd, start)) != std::string_view::npos; start = end + kLineEnd.size())
        lines.push_back(bytes.substr(start, end - start));
    endsWithLineEnd = start == bytes.size();
    if (!endsWithLineEnd) lines.push_back(bytes.substr(start));
    return lines;
}

bool Matches(std::string_view actual, std::string_view expected, bool isDate)
{
    if (!isDate) return actual == expected;
    if (actual.size() != expected.size()) return false;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(actual[i])) != 0;
        if (expected[i] == '0' ? !digit : actual[i] != expected[i]) return false;
    }
    return true;
}

// A line that a killed write stopped in: a proper beginning of the expected line, maybe
// ending in the CR of its line end (the next writer then put a CR LF after it).
bool IsCutLine(std::string_view actual, std::string_view expected, bool isDate)
{
    if (!actual.empty() && actual.back() == '\r') actual.remove_suffix(1);
    if (actual.size() >= expected.size()) return false;
    const std::string_view head = expected.substr(0, actual.size());
    if (!isDate) return actual == head;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(actual[i])) != 0;
        if (head[i] == '0' ? !digit : actual[i] != head[i]) return false;
    }
    return true;
}

std::optional<EntryId> IdAfter(std::string_view line, std::string_view prefix)
{
    if (line.substr(0, prefix.size()) != prefix) return std::nullopt;
    return ParseIdText(line.substr(prefix.size()));
}

class Parser {
public:
    explicit Parser(std::string_view bytes) : mLines(SplitLines(bytes, mLog.endsWithLineEnd)) {}

    ParsedLog Run()
    {
        std::size_t i = 0;
        if (!mLines.empty() && !IsStart(0)) i = Head();
        std::size_t lastEntryEnd = 0;
        bool lastIsEntry = false;
        while (i < mLines.size()) {
            lastIsEntry = false;
            if (mLines[i] == kSeparator) {
                ++mLog.separatorLines;
                ++i;
            } else if (IsEntryStart(i)) {
                i = Entry(i, lastIsEntry);
                lastEntryEnd = i;
            } else if (IsLoneStartPiece(i)) {
                Note(i, "piece");
                mLog.fragments.emplace_back();
                ++i;
                mLastFragmentEnd = i;
            } else {
                Note(i, "unparsed");
                ++mLog.unparsed;
                i = NextStart(i + 1);
            }
        }
        // A whole entry without its final CR LF is a torn one.
        if (!mLog.endsWithLineEnd && lastIsEntry && lastEntryEnd == mLines.size()) {
            mLog.fragments.emplace_back(mLog.entries.back());
            mLog.entries.pop_back();
            mLastFragmentEnd = mLines.size();
        }
        mLog.fragmentAtEnd = !mLog.fragments.empty() && mLastFragmentEnd == mLines.size();
        return std::move(mLog);
    }

private:
    bool IsEntryStart(std::size_t i) const
    {
        return i + 1 < mLines.size() && mLines[i].empty() && mLines[i + 1].substr(0, kDateLabel.size()) == kDateLabel;
    }
    static bool IsEndLineOf(std::string_view line, const EntryId& writer, int seq)
    {
        const std::optional<EntryId> id = IdAfter(line, kEndLinePrefix);
        return id && id->Writer() == writer.Writer() && id->seq == seq;
    }
    bool IsStart(std::size_t i) const { return mLines[i] == kSeparator || IsEntryStart(i); }
    std::size_t NextStart(std::size_t i) const
    {
        while (i < mLines.size() && !IsStart(i)) ++i;
        return i;
    }
    // What a write killed at its very start leaves: the empty first line of an entry, a CR,
    // or the beginning of a separator line.
    bool IsLoneStartPiece(std::size_t i) const
    {
        const std::string_view line = mLines[i];
        if (line.empty() || line == "\r") return i + 1 == mLines.size() || IsStart(i + 1);
        return IsCutLine(line, kSeparator, false);
    }

    // The lines before the first start, when a trim cut the file inside a line: the cut line,
    // then the rest of the entry it fell into, which must be that entry's last lines.
    std::size_t Head()
    {
        mLog.cutHead = true;
        const std::size_t h = NextStart(1);
        if (h == 1) return h;
        const std::optional<EntryId> id = IdAfter(mLines[h - 1], kEndLinePrefix);
        bool whole = false;
        if (id) {
            std::vector<std::string> expected = EntryLines(*id);
            expected.pop_back();
            // The cut entry's own call stack line, after those of the earlier failed reports.
            std::size_t own = h - 1;
            for (int seq = id->seq - 1; own > 1 && IsEndLineOf(mLines[own - 1], *id, seq); --seq) {
                --own;
                mLog.stacked.push_back({id->Writer(), seq});
            }
            const std::size_t kept = own - 1;
            whole = kept < expected.size();
            for (std::size_t k = 0; whole && k < kept; ++k) {
                const std::size_t at = expected.size() - kept + k;
                whole = Matches(mLines[1 + k], expected[at], at == kDateLine);
            }
        }
        if (!whole) {
            Note(1, "head");
            mLog.fragments.emplace_back();  // a killed writer's piece, or damage
        }
        return h;
    }

    std::size_t Entry(std::size_t i, bool& whole)
    {
        const std::optional<EntryId> id = i + 2 < mLines.size() ? IdAfter(mLines[i + 2], kProjectLinePrefix) : std::nullopt;
        std::size_t k = i + 2;
        if (id) {
            const std::vector<std::string> expected = EntryLines(*id);
            const std::size_t ownLine = expected.size() - 1;
            std::size_t j = 0;
            while (j < ownLine && i + j < mLines.size() && Matches(mLines[i + j], expected[j], j == kDateLine)) ++j;
            std::size_t stackedLines = 0;
            if (j == ownLine) {
                // Call stack lines of the writer's failed reports just before this one.
                const std::optional<EntryId> first =
                    i + j < mLines.size() ? IdAfter(mLines[i + j], kEndLinePrefix) : std::nullopt;
                if (first && first->Writer() == id->Writer() && first->seq < id->seq) {
                    int seq = first->seq;
                    while (seq < id->seq && i + j + stackedLines < mLines.size() &&
                           IsEndLineOf(mLines[i + j + stackedLines], *id, seq)) {
                        ++stackedLines;
                        ++seq;
                    }
                    if (seq != id->seq) stackedLines = 0;
                }
                if (i + j + stackedLines < mLines.size() && mLines[i + j + stackedLines] == expected[ownLine]) {
                    for (std::size_t n = 0; n < stackedLines; ++n)
                        mLog.stacked.push_back({id->Writer(), first->seq + static_cast<int>(n)});
                    mLog.entries.push_back(*id);
                    whole = true;
                    return i + j + stackedLines + 1;
                }
            }
            k = i + j;
            if (k < mLines.size() && !IsStart(k) && IsCutLine(mLines[k], expected[j], j == kDateLine)) ++k;
        } else {
            // Cut before its project line was whole: the date line, perhaps the start of that line.
            if (!Matches(mLines[i + 1], kDatePattern, true)) k = i + 1 + (IsCutLine(mLines[i + 1], kDatePattern, true) ? 1 : 0);
            else if (k < mLines.size() && !IsStart(k) && IsCutLine(mLines[k], kProjectLinePrefix + "p", false)) ++k;
            else if (k < mLines.size() && !IsStart(k) && mLines[k].substr(0, kProjectLinePrefix.size()) == kProjectLinePrefix &&
                     mLines[k].find_first_not_of("0123456789.ptsnw", kProjectLinePrefix.size()) == std::string_view::npos)
                ++k;
        }
        Note(i, "fragment");
        mLog.fragments.push_back(id);
        mLastFragmentEnd = k;
        if (k < mLines.size() && !IsStart(k)) {
            Note(k, "unparsed");
            ++mLog.unparsed;
            k = NextStart(k);
        }
        return k;
    }

    void Note(std::size_t i, const char* what)
    {
        if (mLog.problems.size() >= 5) return;
        std::string text = "line " + std::to_string(i + 1) + " (" + what + "): ";
        text += std::string(mLines[i].substr(0, 70));
        if (i + 1 < mLines.size()) text += " / " + std::string(mLines[i + 1].substr(0, 40));
        mLog.problems.push_back(std::move(text));
    }

    ParsedLog mLog;
    std::vector<std::string_view> mLines;
    std::size_t mLastFragmentEnd = 0;
};

}  // namespace

ParsedLog ParseLog(std::string_view bytes) { return Parser(bytes).Run(); }

AuditFigures Audit(const ParsedLog& log, const Results& results, bool finalState)
{
    AuditFigures f;
    f.entries = static_cast<long long>(log.entries.size());
    f.torn = log.unparsed;

    std::set<ReportKey> present;
    std::map<long long, int> firstSeq, lastSeq;
    for (const EntryId& id : log.entries) {
        const ReportKey key = KeyOf(id);
        const auto last = lastSeq.find(key.first);
        if (last != lastSeq.end() && id.seq <= last->second) ++f.outOfOrder;
        if (last == lastSeq.end()) firstSeq[key.first] = id.seq;
        lastSeq[key.first] = std::max(id.seq, last == lastSeq.end() ? id.seq : last->second);
        present.insert(key);
        const auto outcome = results.reports.find(key);
        const bool known = outcome != results.reports.end() ? outcome->second.succeeded : results.inFlight.count(key) > 0;
        if (!known) ++f.unexpected;
    }

    for (const ReportKey& key : log.stacked) {
        const auto outcome = results.reports.find(key);
        if (outcome == results.reports.end() || outcome->second.succeeded) ++f.unexpected;
    }

    // Each killed writer may leave one piece of the entry it was writing.
    std::set<ReportKey> unaccounted;
    for (const ReportKey& key : results.inFlight)
        if (!present.count(key)) unaccounted.insert(key);
    long long unnamed = 0;
    for (const std::optional<EntryId>& piece : log.fragments) {
        if (!piece) {
            ++unnamed;
        } else if (unaccounted.erase(KeyOf(*piece))) {
            ++f.killedPartial;
        } else {
            ++f.torn;
        }
    }
    const long long allowed = std::min<long long>(unnamed, static_cast<long long>(unaccounted.size()));
    f.killedPartial += allowed;
    f.torn += unnamed - allowed;

    // A trim drops only the oldest bytes: from a writer's first entry in the file on, all its
    // successful reports follow; and every report begun after the first entry's call returned
    // was written after it.
    const Outcome* oldest = nullptr;
    for (const EntryId& id : log.entries) {
        const auto outcome = results.reports.find(KeyOf(id));
        if (outcome != results.reports.end() && outcome->second.succeeded) {
            oldest = &outcome->second;
            break;
        }
    }
    for (const auto& [key, outcome] : results.reports) {
        if (!outcome.succeeded || present.count(key)) continue;
        const auto first = firstSeq.find(key.first);
        const bool afterFirst = first != firstSeq.end() && key.second > first->second &&
                                (finalState || key.second < lastSeq[key.first]);
        const bool afterOldest = finalState && oldest && outcome.start > oldest->end;
        if (afterFirst || afterOldest) ++f.missing;
    }
    return f;
}

}  // namespace brisel3::stress
