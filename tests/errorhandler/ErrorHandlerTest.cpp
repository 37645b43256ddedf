#include "errorhandler/CBrisel3.h"

#include <gtest/gtest.h>

#include "BoxWatcher.h"
#include "FakeApplication.h"
#include "FakeErrObject.h"

using namespace brisel3::test;

TEST(ErrorHandler, ReportShowsBox)
{
    auto handler = brisel3::CBrisel3::Create();
    auto err = FakeErrObject::Create();
    auto app = FakeApplication::Create(L"client");
    err->SetError(5, L"src", L"desc");
    BSTR project = ::SysAllocString(L"P");
    IDispatch* appPtr = app.get();
    _ErrObject* errPtr = err.get();
    ASSERT_EQ(handler->Init(&project, &appPtr, &errPtr), S_OK);
    BoxWatcher watcher;
    ASSERT_EQ(handler->Report(), S_OK);
    ASSERT_EQ(watcher.Count(), 1u);
    EXPECT_EQ(watcher.Boxes()[0].text, L"Error number: 5\r\nSource: src (client)\r\nDescription: desc\r\nCall stack:");
    ::SysFreeString(project);
}
