// Build tool: sets the locale of one import entry of a compiled MSFT type library.
//
// widl records the importing library's locale in each import entry instead of the imported
// library's, so the import is later looked up under the wrong locale and cannot be loaded.
// Usage: fix_typelib_import_lcid FILE.tlb {LIBID} LCID
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

// Builds the value from the low byte up and throws when fewer than four bytes remain, so a short
// file ends in an error. The top byte is widened before its shift because 0x80 or more shifted by
// 24 does not fit a signed int.
std::uint32_t ReadU32(const std::vector<unsigned char>& b, std::size_t at)
{
    if (at + 4 > b.size()) throw std::runtime_error("truncated type library");
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}

// Stores the low byte first, the order ReadU32 expects: 0x409 becomes 09 04 00 00. The four bytes
// must already exist, as the vector is not grown here.
void WriteU32(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// GUID text "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" to its 16 bytes in memory order.
std::optional<std::vector<unsigned char>> ParseGuid(std::string s)
{
    // The braces are optional: both forms come down to 36 characters, 32 of them digits once the
    // hyphens are dropped.
    if (s.size() == 38 && s.front() == '{' && s.back() == '}') s = s.substr(1, 36);
    if (s.size() != 36) return std::nullopt;
    std::string hex;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (s[i] != '-') return std::nullopt;
            continue;
        }
        hex += s[i];
    }
    std::vector<unsigned char> raw;
    for (std::size_t i = 0; i < 32; i += 2) raw.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    // Data1, Data2 and Data3 are little-endian in memory; Data4 is a byte array.
    std::vector<unsigned char> g = {raw[3], raw[2], raw[1], raw[0], raw[5], raw[4], raw[7], raw[6]};
    g.insert(g.end(), raw.begin() + 8, raw.end());
    return g;
}

constexpr std::uint32_t kMagic1 = 0x5446534D;   // "MSFT"
constexpr std::size_t kHeaderSize = 0x54;
constexpr std::uint32_t kHelpDllFlag = 0x100;
constexpr std::size_t kSegDirEntrySize = 16;
constexpr int kSegImpFiles = 2;
constexpr int kSegGuidTab = 5;

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s FILE.tlb {LIBID} LCID\n", argv[0]);
        return 2;
    }
    try {
        const auto libid = ParseGuid(argv[2]);
        if (!libid) throw std::runtime_error("bad LIBID");
        // Base 0 goes by the prefix: 1033 and 0x409 give the same locale, while a leading 0 means
        // octal.
        const std::uint32_t lcid = std::stoul(argv[3], nullptr, 0);

        std::ifstream in(argv[1], std::ios::binary);
        std::vector<unsigned char> tlb((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A file that did not open fails here; an empty one passes and is stopped by the first
        // ReadU32.
        if (!in.good() && !in.eof()) throw std::runtime_error("cannot read type library");
        in.close();

        if (ReadU32(tlb, 0) != kMagic1) throw std::runtime_error("not an MSFT type library");
        const std::uint32_t varflags = ReadU32(tlb, 0x14);
        const std::uint32_t typeinfoCount = ReadU32(tlb, 0x20);
        // The segment directory follows the header, an optional 4-byte field and one 4-byte offset
        // per typeinfo. With the flag set and 3 typeinfos it starts at 84 + 4 + 12 = 100, which
        // puts the import entry at 132 and the GUID entry at 180.
        std::size_t segdir = kHeaderSize + ((varflags & kHelpDllFlag) ? 4 : 0) + 4 * typeinfoCount;

        const std::size_t impOffset = ReadU32(tlb, segdir + kSegImpFiles * kSegDirEntrySize);
        const std::size_t impLength = ReadU32(tlb, segdir + kSegImpFiles * kSegDirEntrySize + 4);
        const std::size_t guidOffset = ReadU32(tlb, segdir + kSegGuidTab * kSegDirEntrySize);
        if (impOffset == 0xFFFFFFFFu) throw std::runtime_error("type library imports nothing");

        int fixed = 0;
        for (std::size_t at = impOffset; at + 14 <= impOffset + impLength;) {
            // The entry's first word counts from the start of the GUID table, not of the file.
            const std::size_t guidEntry = guidOffset + ReadU32(tlb, at);
            if (guidEntry + 16 > tlb.size()) throw std::runtime_error("bad guid offset");
            // The name length sits above the two low bits of this word, so a stored 45 means 11
            // characters.
            const std::size_t nameLength = (tlb[at + 12] | (tlb[at + 13] << 8)) >> 2;
            if (std::memcmp(&tlb[guidEntry], libid->data(), 16) == 0) {
                WriteU32(tlb, at + 4, lcid);
                ++fixed;
            }
            // Entries vary in size and start on 4-byte steps: a name of 11 gives 14 + 11 = 25,
            // rounded up to 28.
            at += (12 + 2 + nameLength + 3) & ~std::size_t(3);
        }
        // Thrown before the output is opened, so a file without a match stays as it was on disk.
        if (fixed == 0) throw std::runtime_error("no import entry for that LIBID");

        std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(tlb.data()), static_cast<std::streamsize>(tlb.size()));
        if (!out) throw std::runtime_error("cannot write type library");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fix_typelib_import_lcid: %s: %s\n", argv[1], e.what());
        return 1;
    }
}
