#include "errorhandler/CallStack.h"

#include <stdexcept>
#include <string_view>

#include <gtest/gtest.h>

namespace brisel3::errorhandler {
namespace {

using namespace std::string_view_literals;

// Entries whose texts meet end to end in the stack's one buffer: each must read back exactly,
// empty texts and embedded NULs included, at its own position.
TEST(CallStack, ReadsBackEachEntryByPosition)
{
    struct Entry {
        std::wstring_view module, procedure;
    };
    const Entry entries[] = {
        {L"modA"sv, L"Inner"sv}, {L""sv, L""sv},           {L""sv, L"OnlyProcedure"sv}, {L"OnlyModule"sv, L""sv},
        {L"a\0b"sv, L"\0"sv},    {L"modA"sv, L"Inner"sv}, {L"\x00e9\x4e2d"sv, L" p "sv},
    };
    CallStack stack;
    for (const Entry& e : entries) stack.Append(e.module, e.procedure);

    ASSERT_EQ(stack.Count(), std::size(entries));
    for (std::size_t i = 0; i < std::size(entries); ++i) {
        const CStackElement element = stack.At(i + 1);
        EXPECT_EQ(element.Module, entries[i].module) << "entry " << i + 1;
        EXPECT_EQ(element.Procedure, entries[i].procedure) << "entry " << i + 1;
    }
}

TEST(CallStack, PositionsOutsideTheStackAreRefused)
{
    CallStack stack;
    EXPECT_THROW(stack.At(1), std::out_of_range);
    stack.Append(L"m", L"p");
    EXPECT_THROW(stack.At(0), std::out_of_range);
    EXPECT_THROW(stack.At(2), std::out_of_range);
}

}  // namespace
}  // namespace brisel3::errorhandler
