// Per-thread module state of the real DLL: each client thread writes its own separator pair
// before its first log entry, and unloading the DLL under a live thread is safe.
#include <windows.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <PBrisel3.h>

#include "BoxWatcher.h"
#include "ComExpectations.h"
#include "ClientThread.h"
#include "FakeApplication.h"
#include "FakeErrObject.h"
#include "RealServer.h"
#include "TestFiles.h"

namespace brisel3::test {
namespace {

const std::string kDashes(27, '-');
const std::string kPair = kDashes + "\r\n" + kDashes + "\r\n";

// One report through the real DLL, with an error description that marks its log entry.
HRESULT ReportThrough(const RealServer& server, const std::wstring& marker)
{
    ComPtr<_CBrisel3> object = server.Create();
    ComPtr<FakeApplication> app = FakeApplication::Create(L"Client");
    ComPtr<FakeErrObject> error = FakeErrObject::Create();
    error->SetError(5, L"Src", marker);
    HRESULT hr = early::Init(*object.get(), app.get(), error.get());
    if (SUCCEEDED(hr)) hr = object->Report();
    return hr;
}

// The log as a sequence of separator pairs ("=") and entries (their marker), in file order.
std::string Shape(const std::string& log, const std::vector<std::string>& markers)
{
    std::string shape;
    for (std::size_t at = 0; at < log.size();) {
        if (log.compare(at, kPair.size(), kPair) == 0) {
            shape += '=';
            at += kPair.size();
            continue;
        }
        bool matched = false;
        for (const std::string& m : markers) {
            if (log.compare(at, m.size(), m) == 0) {
                shape += m;
                at += m.size();
                matched = true;
                break;
            }
        }
        if (!matched) ++at;
    }
    return shape;
}

class ThreadStateTest : public ::testing::Test {
protected:
    void SetUp() override { DeleteFileIfPresent(RealLogPath()); }
    void TearDown() override { DeleteFileIfPresent(RealLogPath()); }
    std::string Log() { return FileExists(RealLogPath()) ? ReadBytes(RealLogPath()) : std::string(); }

    BoxWatcher boxes;
};

TEST_F(ThreadStateTest, EachClientThreadWritesItsOwnSeparatorOnce)
{
    RealServer server;
    {
        ClientThread one, two;
        HRESULT hr = E_FAIL;
        one.Call([&] { hr = ReportThrough(server, L"A"); });
        ASSERT_EQ(hr, S_OK);
        two.Call([&] { hr = ReportThrough(server, L"B"); });
        ASSERT_EQ(hr, S_OK);
        one.Call([&] { hr = ReportThrough(server, L"C"); });
        ASSERT_EQ(hr, S_OK);
        two.Call([&] { hr = ReportThrough(server, L"D"); });
        ASSERT_EQ(hr, S_OK);
    }
    // The test's main thread is a third client thread.
    ASSERT_EQ(ReportThrough(server, L"E"), S_OK);
    ASSERT_EQ(ReportThrough(server, L"F"), S_OK);
    EXPECT_TRUE(boxes.WaitForCount(6));

    EXPECT_EQ(Shape(Log(), {"Description: A", "Description: B", "Description: C", "Description: D", "Description: E",
                            "Description: F"}),
              "=Description: A=Description: BDescription: CDescription: D=Description: EDescription: F")
        << Log();
}

TEST_F(ThreadStateTest, UnloadedWhileAThreadThatUsedItLivesThenTheThreadEnds)
{
    {
        std::optional<RealServer> server;
        server.emplace();
        ClientThread worker;
        HRESULT hr = E_FAIL;
        worker.Call([&] { hr = ReportThrough(*server, L"A"); });
        ASSERT_EQ(hr, S_OK);
        ASSERT_EQ(server->CanUnloadNow(), S_OK);
        server.reset();  // FreeLibrary while the worker thread still lives
        ASSERT_EQ(::GetModuleHandleW(RealDllPath().c_str()), nullptr);
    }  // the worker thread ends here: neither a crash nor a hang
    EXPECT_TRUE(boxes.WaitForCount(1));
    EXPECT_EQ(Shape(Log(), {"Description: A"}), "=Description: A");
}

TEST_F(ThreadStateTest, ThreadLoadsUsesUnloadsAndLoadsAgainWithFreshState)
{
    {
        ClientThread worker;
        HRESULT first = E_FAIL, second = E_FAIL;
        bool unloaded = false;
        worker.Call([&] {
            {
                RealServer server;
                first = ReportThrough(server, L"A");
                if (server.CanUnloadNow() != S_OK) return;
            }
            unloaded = ::GetModuleHandleW(RealDllPath().c_str()) == nullptr;
            RealServer again;
            second = ReportThrough(again, L"B");
        });
        EXPECT_EQ(first, S_OK);
        EXPECT_TRUE(unloaded);
        EXPECT_EQ(second, S_OK);
    }  // the thread ends after the last unload
    EXPECT_TRUE(boxes.WaitForCount(2));
    // The fresh load started with fresh state on the same thread: a new separator pair.
    EXPECT_EQ(Shape(Log(), {"Description: A", "Description: B"}), "=Description: A=Description: B");
}

}  // namespace
}  // namespace brisel3::test
