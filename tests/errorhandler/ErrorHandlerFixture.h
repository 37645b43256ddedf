#pragma once
// An error handler with a client's error object and application object, called early bound
// through _CBrisel3 as a compiled client would, and the real message box read and closed.
#include <windows.h>

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "BoxWatcher.h"
#include "ComExpectations.h"
#include "FakeApplication.h"
#include "FakeErrObject.h"
#include "TestFiles.h"
#include "errorhandler/CBrisel3.h"
#include "shared/ComPtr.h"
#include "shared/UniqueBstr.h"

namespace brisel3::test {

// Runs one call while watching for report boxes; the boxes seen come back with it.
struct Watched {
    HRESULT hr = E_FAIL;
    std::vector<SeenBox> boxes;
};

class ErrorHandlerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    HRESULT Init();
    HRESULT Init(IDispatch* application, _ErrObject* error);
    HRESULT Push(std::wstring_view module, std::wstring_view procedure);
    HRESULT PushRaise(std::wstring_view module, std::wstring_view procedure);
    HRESULT SetProjectName(std::wstring_view name);
    Watched Report();
    Watched PushReport(std::wstring_view module, std::wstring_view procedure);

    std::string LogBytes() const;

    ComPtr<errorhandler::CBrisel3> handler = errorhandler::CBrisel3::Create();
    ComPtr<FakeErrObject> error = FakeErrObject::Create();
    ComPtr<FakeApplication> application = FakeApplication::Create(L"client");
};

}  // namespace brisel3::test
