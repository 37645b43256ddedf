#pragma once
// The reports the stress writers make, and the lines they become in the log. Every report
// carries its writer (process, thread) and sequence number, and the shape of its description
// (line count and width), in its project name, in every description line and in its one call
// stack entry, so that any whole line of it names the report.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ExpectedLog.h"
#include "log/LogFormat.h"

namespace brisel3::stress {

struct EntryId {
    int process = 0;
    int thread = 0;
    int seq = 0;
    int lines = 1;   // description lines
    int width = 40;  // base width of a description line

    // The writer: one client thread of one process.
    long long Writer() const { return static_cast<long long>(process) * 1000 + thread; }
    bool operator==(const EntryId& o) const
    {
        return process == o.process && thread == o.thread && seq == o.seq && lines == o.lines && width == o.width;
    }
};

inline std::string IdText(const EntryId& id)
{
    char text[96];
    std::snprintf(text, sizeof text, "p%d.t%d.s%d.n%d.w%d", id.process, id.thread, id.seq, id.lines, id.width);
    return text;
}

// Reads an id text at the start of the given text; the rest must be exactly `rest`.
inline std::optional<EntryId> ParseIdText(std::string_view text, std::string_view rest = {})
{
    const std::string copy(text);
    EntryId id;
    int used = 0;
    if (std::sscanf(copy.c_str(), "p%d.t%d.s%d.n%d.w%d%n", &id.process, &id.thread, &id.seq, &id.lines, &id.width,
                    &used) != 5)
        return std::nullopt;
    if (id.process < 0 || id.thread < 0 || id.seq < 0 || id.lines < 1 || id.lines > 1000 || id.width < 1 ||
        id.width > 100000)
        return std::nullopt;
    if (copy.substr(static_cast<std::size_t>(used)) != rest) return std::nullopt;
    if (IdText(id) != copy.substr(0, static_cast<std::size_t>(used))) return std::nullopt;
    return id;
}

inline constexpr std::string_view kProjectPrefix = "Stress ";
inline constexpr std::string_view kModule = "StressModule";
inline constexpr std::string_view kProcedurePrefix = "End.";
inline constexpr long kErrorNumber = 53;
inline constexpr std::string_view kErrorSource = "Stress";
inline constexpr std::string_view kExeName = "stress";

inline std::string ProjectName(const EntryId& id) { return std::string(kProjectPrefix) + IdText(id); }
inline std::string ProcedureName(const EntryId& id) { return std::string(kProcedurePrefix) + IdText(id); }

inline std::vector<std::string> DescriptionLines(const EntryId& id)
{
    std::vector<std::string> lines;
    for (int k = 0; k < id.lines; ++k) {
        std::string line = IdText(id) + " d" + std::to_string(k) + " ";
        const int fill = id.width + (id.seq * 7 + k * 13 + id.thread * 5) % 37;
        line.append(static_cast<std::size_t>(fill), static_cast<char>('a' + (id.seq + k) % 26));
        lines.push_back(std::move(line));
    }
    return lines;
}

// The description as the error object gives it: its lines joined by CR LF.
inline std::string Description(const EntryId& id)
{
    std::string text;
    for (const std::string& line : DescriptionLines(id)) {
        if (!text.empty()) text += "\r\n";
        text += line;
    }
    return text;
}

// The date line is the only line whose bytes are not known in advance: each 0 of the masked
// stamp stands for any digit.
inline const std::string kDatePattern = test::AsciiBytes(log::kDateLabel) + test::AsciiBytes(test::MaskedStamp());

// A date line with a known time, as an earlier run would have written it.
inline std::string DateLine(const errorhandler::LocalDateTime& when)
{
    return test::AsciiBytes(log::kDateLabel) + test::AsciiBytes(test::Stamp(when));
}

// The lines (without their CR LF) that the entry of this report occupies in the log: the
// header's, as the tests compose it, then the report text's.
inline std::vector<std::string> EntryLines(const EntryId& id)
{
    std::vector<std::string> lines = test::EntryHeaderLines(ProjectName(id));
    lines.push_back("Error number: " + std::to_string(kErrorNumber));
    lines.push_back("Source: " + std::string(kErrorSource) + " (" + std::string(kExeName) + ")");
    const std::vector<std::string> description = DescriptionLines(id);
    lines.push_back("Description: " + description.front());
    lines.insert(lines.end(), description.begin() + 1, description.end());
    lines.push_back("Call stack:");
    lines.push_back("     " + std::string(kModule) + " " + ProcedureName(id));
    return lines;
}

// The date line's place among them: after the empty line.
inline constexpr std::size_t kDateLine = 1;

}  // namespace brisel3::stress
