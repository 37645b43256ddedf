/*
 * Turns a trim's header and content into one checksummed byte string and back. The encoder appends
 * the fields in a fixed order and the decoder reads them at fixed offsets, so both must change
 * together. Decoding checks the size, magic text, length and checksum before it copies anything
 * out.
 */
#include "log/TrimJournal.h"

namespace brisel3::log {

namespace {

constexpr std::string_view kMagic = "B3TRIMJ1";
// Magic, four header numbers, the content length, the checksum.
constexpr std::size_t kHeaderBytes = 8 + 8 * 4 + 8 + 8;
// The header is 56 bytes, which puts the checksum at 48 and the content length at 40.
constexpr std::size_t kChecksumOffset = kHeaderBytes - 8;

void PutNumber(std::string& out, std::uint64_t value)
{
    for (int i = 0; i < 8; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFFu);
}

std::uint64_t GetNumber(std::string_view bytes, std::size_t offset)
{
    std::uint64_t value = 0;
    // Without the unsigned cast, a byte such as 0x80 could be sign-extended and overwrite the
    // digits already gathered.
    for (int i = 7; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
    return value;
}

// 64-bit FNV-1a.
std::uint64_t Checksum64(std::string_view bytes, std::uint64_t seed = 0xcbf29ce484222325ull) noexcept
{
    std::uint64_t hash = seed;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

std::uint64_t RecordChecksum(std::string_view headerWithoutChecksum, std::string_view content)
{
    // Seeding the second hash with the first gives the same result as hashing the joined bytes,
    // without copying the content.
    return Checksum64(content, Checksum64(headerWithoutChecksum));
}

}  // namespace

std::string EncodeTrimJournal(const TrimJournalHeader& header, std::string_view content)
{
    std::string out(kMagic);
    out.reserve(kHeaderBytes + content.size());
    PutNumber(out, header.trimId);
    PutNumber(out, header.volumeSerial);
    PutNumber(out, header.fileIndex);
    PutNumber(out, header.oldLength);
    PutNumber(out, content.size());
    // The checksum is computed before PutNumber appends it, so it covers exactly the 48 bytes
    // written so far.
    PutNumber(out, RecordChecksum(out, content));
    out += content;
    return out;
}

std::optional<TrimJournal> DecodeTrimJournal(std::string_view bytes)
{
    if (bytes.size() < kHeaderBytes || bytes.substr(0, kMagic.size()) != kMagic) return std::nullopt;
    const std::uint64_t contentLength = GetNumber(bytes, kChecksumOffset - 8);
    // The size test above keeps this subtraction from wrapping; equality refuses both a cut-off
    // record and one with extra bytes.
    if (contentLength != bytes.size() - kHeaderBytes) return std::nullopt;
    const std::string_view content = bytes.substr(kHeaderBytes);
    if (GetNumber(bytes, kChecksumOffset) != RecordChecksum(bytes.substr(0, kChecksumOffset), content))
        return std::nullopt;
    TrimJournal journal;
    journal.header.trimId = GetNumber(bytes, 8);
    journal.header.volumeSerial = GetNumber(bytes, 16);
    journal.header.fileIndex = GetNumber(bytes, 24);
    journal.header.oldLength = GetNumber(bytes, 32);
    journal.content = std::string(content);
    return journal;
}

}  // namespace brisel3::log
