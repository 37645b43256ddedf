#include "errorhandler/ReportText.h"

#include <gtest/gtest.h>

using namespace brisel3;

TEST(ReportText, ThreeEntriesInPushOrder)
{
    CallStack stack;
    stack.Append(L"modA", L"Inner");
    stack.Append(L"modB", L"Middle");
    stack.Append(L"modC", L"Outer");
    EXPECT_EQ(ComposeReportText({53, L"Proj.modA", L"client", L"File not found"}, stack),
              L"Error number: 53\r\nSource: Proj.modA (client)\r\nDescription: File not found\r\nCall stack:"
              L"\r\n     modA Inner\r\n     modB Middle\r\n     modC Outer");
}
