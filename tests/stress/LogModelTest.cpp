// The model the fault phases judge exact bytes by: the trim rule at its threshold, the date
// digits as the only free bytes, the states one report may leave; and the reader's rule that
// only the last write of a copy may be cut.
#include "LogModel.h"

#include <gtest/gtest.h>

#include <string>

#include "LogAudit.h"

namespace brisel3::stress {

namespace {

const EntryId kId{3, 0, 7, 2, 30};

std::string Dated(const ModelLog& model, const char* digits = "07142024090559")
{
    std::string bytes = model.bytes;
    for (std::size_t i = 0, d = 0; i < bytes.size(); ++i)
        if (model.anyDigit[i] == '1') bytes[i] = digits[d++ % 14];
    return bytes;
}

TEST(LogModel, TrimsOnlyAFileOverTheThreshold)
{
    const ModelLog write = KnownBytes("x\r\n");
    const ModelLog exact = KnownBytes(std::string(64000, 'a'));
    EXPECT_EQ(AfterWrite(exact, write).Size(), 64003);
    // Over it: the last 32001 bytes, a CR LF for the last line, then the write.
    const ModelLog over = KnownBytes(std::string(32000, 'a') + "b" + std::string(32000, 'c'));
    const ModelLog trimmed = AfterWrite(over, write);
    EXPECT_EQ(trimmed.bytes, "b" + std::string(32000, 'c') + "\r\nx\r\n");
    EXPECT_EQ(AfterWrite(over, write, false).Size(), 64004);
}

TEST(LogModel, AnEntryMatchesWithAnyDateAndOnlyItsOwnBytes)
{
    const ModelLog entry = EntryWrite(kId);
    EXPECT_TRUE(Matches(Dated(entry), entry));
    EXPECT_TRUE(Matches(Dated(entry, "12312099235959"), entry));
    std::string wrongDigit = Dated(entry);
    wrongDigit[wrongDigit.find("Date: ") + 6] = 'x';
    EXPECT_FALSE(Matches(wrongDigit, entry));
    std::string otherByte = Dated(entry);
    otherByte.back() = '\n';
    otherByte[otherByte.size() - 2] = '!';
    EXPECT_FALSE(Matches(otherByte, entry));
    EXPECT_FALSE(Matches(Dated(entry) + "x", entry));
    // A report after failed ones lists them in its call stack before its own procedure.
    const EntryId failed{3, 0, 6, 1, 30};
    const std::string stacked = Dated(EntryWrite(kId, {failed}));
    EXPECT_NE(stacked.find(ProcedureName(failed) + "\r\n     StressModule " + ProcedureName(kId) + "\r\n"),
              std::string::npos);
}

TEST(LogModel, OneReportMayLeaveOnlyTheStatesOfItsWrites)
{
    const ModelLog before = KnownBytes(std::string(64001, 'a'));
    const ModelLog entry = EntryWrite(kId);
    EXPECT_EQ(AfterReport(before, entry, false, false).size(), 1u);
    // With the separator pair pending: without it, or with it (the trim at its first line).
    EXPECT_EQ(AfterReport(before, entry, true, false).size(), 2u);
    // A put-off trim: appended, or trimmed at any of the writes.
    const auto states = AfterReport(before, entry, true, true);
    EXPECT_EQ(states.size(), 6u);
    for (const ModelLog& state : states) EXPECT_TRUE(Matches(Dated(state), state));
}

TEST(LogModel, ACopyMayEndOnlyInTheWriteUnderWay)
{
    const std::string whole = Dated(EntryWrite(kId)) + Dated(EntryWrite({3, 0, 8, 2, 30}));
    const std::string cutAtEnd = whole.substr(0, whole.size() - 20);
    EXPECT_TRUE(ParseLog(cutAtEnd).fragmentAtEnd);
    EXPECT_FALSE(ParseLog(whole).fragmentAtEnd);
    const std::string cutInMiddle = Dated(EntryWrite(kId)).substr(0, 80) + "\r\n" + Dated(EntryWrite({3, 0, 8, 2, 30}));
    EXPECT_FALSE(ParseLog(cutInMiddle).fragmentAtEnd);
    EXPECT_EQ(ParseLog(cutInMiddle).fragments.size(), 1u);
    EXPECT_TRUE(ParseLog(whole + std::string(27, '-').substr(0, 10)).fragmentAtEnd);
}

}  // namespace

}  // namespace brisel3::stress
