// The client tests reach Brisel3.dll only as a client does: registered with regsvr32 and
// created by ProgID. The registration lasts for this test program and is removed at its end,
// whatever the tests' outcome; a ctest clean-up step removes it too should the program die.
#include <windows.h>
#include <objbase.h>

#include <memory>

#include <gtest/gtest.h>

#include <PBrisel3.h>

#include "ClientProcess.h"
#include "shared/ComPtr.h"

namespace brisel3::test {

namespace {

class RegisteredServer : public ::testing::Environment {
public:
    void SetUp() override
    {
        const ClientRun run = RunClient(L"regsvr32.exe /s \"" + RealDllPath() + L"\"");
        ASSERT_TRUE(run.finished);
        ASSERT_EQ(run.exitCode, 0u) << "regsvr32 failed";
        CLSID clsid{};
        ASSERT_EQ(::CLSIDFromProgID(L"PBrisel3.CBrisel3", &clsid), S_OK);
    }

    void TearDown() override
    {
        const ClientRun run = RunClient(L"regsvr32.exe /u /s \"" + RealDllPath() + L"\"");
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0u) << "regsvr32 /u failed";
        // This bitness's class key is gone (the ProgID key is shared with the other bitness).
        brisel3::ComPtr<IUnknown> object;
        EXPECT_EQ(::CoCreateInstance(CLSID_CBrisel3, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.put_void()),
                  REGDB_E_CLASSNOTREG);
    }
};

// gtest owns registered environments.
[[maybe_unused]] ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(std::make_unique<RegisteredServer>().release());

}  // namespace

}  // namespace brisel3::test
