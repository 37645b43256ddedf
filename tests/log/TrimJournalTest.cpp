// The journal of an in-place trim: what it holds comes back exactly, and any damage, cut or
// foreign bytes make it unusable.
#include "log/TrimJournal.h"

#include <gtest/gtest.h>

#include <string>

namespace brisel3::log {

namespace {

// The fields hold different values, so two of them swapped in the encoding would show up in the
// comparison.
const TrimJournalHeader kHeader{0x1122334455667788ull, 0xA1B2C3D4ull, 0x0000000100000002ull, 300123};

TEST(TrimJournal, GivesBackItsHeaderAndContent)
{
    // Covers empty content, a length that does not fit in 16 bits, and a zero byte inside the
    // text, which survives only because the length 5 is given.
    for (const std::string& content : {std::string(), std::string("line\r\n"), std::string(70000, 'x'),
                                       std::string("a\0b\r\n", 5)}) {
        const auto journal = DecodeTrimJournal(EncodeTrimJournal(kHeader, content));
        // Must be an ASSERT: the lines below dereference the optional.
        ASSERT_TRUE(journal.has_value()) << content.size();
        EXPECT_EQ(journal->header, kHeader);
        EXPECT_EQ(journal->content, content);
    }
}

TEST(TrimJournal, AnyChangedCutOrAddedByteMakesItUnusable)
{
    const std::string content = "old tail\r\nnew entry\r\n";
    const std::string bytes = EncodeTrimJournal(kHeader, content);
    // Flips the lowest bit of one byte at a time, so header and content bytes are each tested
    // alone.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::string changed = bytes;
        changed[i] = static_cast<char>(changed[i] ^ 0x01);
        EXPECT_FALSE(DecodeTrimJournal(changed).has_value()) << "byte " << i;
    }
    // Starts at the empty string and stops one byte short of the full journal, which would decode.
    for (std::size_t length = 0; length < bytes.size(); ++length)
        EXPECT_FALSE(DecodeTrimJournal(bytes.substr(0, length)).has_value()) << "cut at " << length;
    EXPECT_FALSE(DecodeTrimJournal(bytes + "x").has_value());
}

TEST(TrimJournal, StrayFilesAreNotJournals)
{
    const std::string kinds[] = {
        "",
        "garbage",
        "---------------------------\r\n06-01-2026 10:00:00 Project\r\nError number: 5\r\n",  // an older copy of a log
        std::string(64, '\0'),
    };
    // The four sizes differ, so the size printed on failure tells which kind was accepted.
    for (const std::string& bytes : kinds) EXPECT_FALSE(DecodeTrimJournal(bytes).has_value()) << bytes.size();
}

}  // namespace

}  // namespace brisel3::log
