// A client that drops its last reference while a call runs (while Report's message box is open,
// while Init asks the client's objects for their interfaces): the running call keeps the object
// alive until it returns.
#include <windows.h>

#include <atomic>
#include <functional>

#include <gtest/gtest.h>

#include <PBrisel3.h>

#include "BoxWatcher.h"
#include "ComExpectations.h"
#include "FakeApplication.h"
#include "FakeErrObject.h"
#include "RealServer.h"
#include "TestFiles.h"

namespace brisel3::test {
namespace {

constexpr UINT kReleaseClient = WM_APP + 1;

// A hidden window of the test thread; its procedure runs inside the box's modal loop and
// releases the client's reference it is given.
LRESULT CALLBACK ReleasingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kReleaseClient) {
        auto* client = reinterpret_cast<ComPtr<_CBrisel3>*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        _CBrisel3* raw = client->Detach();
        return static_cast<LRESULT>(raw->Release());
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

class HiddenWindow {
public:
    explicit HiddenWindow(ComPtr<_CBrisel3>* client)
    {
        WNDCLASSW wc{};
        wc.lpfnWndProc = ReleasingProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"Brisel3ReleasingWindow";
        ::RegisterClassW(&wc);
        mWindow = ::CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
        ::SetWindowLongPtrW(mWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(client));
    }
    ~HiddenWindow() { ::DestroyWindow(mWindow); }
    HiddenWindow(const HiddenWindow&) = delete;
    HiddenWindow& operator=(const HiddenWindow&) = delete;
    HWND get() const { return mWindow; }

private:
    HWND mWindow = nullptr;
};

TEST(Lifetime, ReleasingTheLastReferenceDuringReportDestroysTheObjectOnlyAfterReportReturns)
{
    DeleteFileIfPresent(RealLogPath());
    RealServer server;
    ComPtr<FakeApplication> app = FakeApplication::Create(L"Client");
    ComPtr<FakeErrObject> error = FakeErrObject::Create();
    error->SetError(5, L"Src", L"Desc");

    ComPtr<_CBrisel3> client = server.Create();
    ASSERT_EQ(early::Init(*client.get(), app.get(), error.get()), S_OK);
    _CBrisel3* object = client.get();  // the running call's target, not a reference
    HiddenWindow window(&client);
    ASSERT_NE(window.get(), nullptr);

    std::atomic<long> leftAfterRelease{-1};
    std::atomic<HRESULT> unloadDuringBox{E_FAIL};
    std::atomic<ULONG> errorReferencesDuringBox{0};
    {
        BoxWatcher boxes(L"Ekro Error", [&](HWND) {
            leftAfterRelease = static_cast<long>(::SendMessageW(window.get(), kReleaseClient, 0, 0));
            unloadDuringBox = server.CanUnloadNow();
            errorReferencesDuringBox = error->References();
        });
        EXPECT_EQ(object->Report(), S_OK);
        EXPECT_EQ(boxes.Count(), 1u);
    }
    EXPECT_FALSE(client);
    EXPECT_EQ(leftAfterRelease.load(), 1);           // only the call's own reference was left
    EXPECT_EQ(unloadDuringBox.load(), S_FALSE);      // the object was alive under the box
    EXPECT_GT(errorReferencesDuringBox.load(), 1u);  // and still held the client's error object
    // Gone once Report returned: no object left, the client's objects released.
    EXPECT_EQ(server.CanUnloadNow(), S_OK);
    EXPECT_EQ(error->References(), 1u);
    EXPECT_EQ(app->References(), 1u);
    DeleteFileIfPresent(RealLogPath());
}

// An early-bound Init whose client object drops the caller's last reference to the handler
// when Init asks it for its interface.
struct ReleasingInit {
    const char* name;
    void (*arm)(FakeApplication&, FakeErrObject&, std::function<void()> release);
};

const ReleasingInit kReleasingInits[] = {
    {"application",
     [](FakeApplication& app, FakeErrObject&, std::function<void()> release) { app.whenQueried = std::move(release); }},
    {"error object",
     [](FakeApplication&, FakeErrObject& error, std::function<void()> release) { error.whenQueried = std::move(release); }},
};

TEST(Lifetime, ReleasingTheLastReferenceDuringInitDestroysTheObjectOnlyAfterInitReturns)
{
    RealServer server;
    for (const ReleasingInit& c : kReleasingInits) {
        SCOPED_TRACE(c.name);
        ComPtr<FakeApplication> app = FakeApplication::Create(L"Client");
        ComPtr<FakeErrObject> error = FakeErrObject::Create();
        ComPtr<_CBrisel3> client = server.Create();
        _CBrisel3* object = client.get();  // the call's target, not a reference
        bool released = false;
        HRESULT unloadAtRelease = E_FAIL;
        c.arm(*app.get(), *error.get(), [&] {
            client.Detach()->Release();
            released = true;
            unloadAtRelease = server.CanUnloadNow();
        });
        EXPECT_EQ(early::Init(*object, app.get(), error.get()), S_OK);
        EXPECT_TRUE(released);
        EXPECT_EQ(unloadAtRelease, S_FALSE);
        EXPECT_EQ(server.CanUnloadNow(), S_OK);
        EXPECT_EQ(app->References(), 1u);
        EXPECT_EQ(error->References(), 1u);
    }
}

}  // namespace
}  // namespace brisel3::test
