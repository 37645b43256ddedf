#pragma once
// The record an in-place trim writes before it touches the log: the new content, with what
// proves that it is whole and that it belongs to this very trim of this very log. A writer
// that finds a trim unfinished uses a journal only when every one of these checks out, so a
// stray, partial, older or foreign file never supplies the log's content. Plain bytes; nothing
// here touches the file system.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brisel3::log {

struct TrimJournalHeader {
    std::uint64_t trimId = 0;        // also in the lock file's state while the trim is unfinished
    std::uint64_t volumeSerial = 0;  // the log file's identity: its volume and file index
    std::uint64_t fileIndex = 0;
    std::uint64_t oldLength = 0;     // the log's length before the trim

    bool operator==(const TrimJournalHeader&) const = default;
};

struct TrimJournal {
    TrimJournalHeader header;
    std::string content;  // the log's new content
};

// The journal's bytes: a magic text, the header, the content's length, a checksum over all of
// them and the content, then the content. Numbers little-endian.
std::string EncodeTrimJournal(const TrimJournalHeader& header, std::string_view content);

// The journal in the bytes, or nothing unless the magic text, the length and the checksum all
// agree with the bytes exactly.
std::optional<TrimJournal> DecodeTrimJournal(std::string_view bytes);

}  // namespace brisel3::log
