// The early-bound and the late-bound C++ samples, run as their own processes against the
// registered DLL: every HRESULT, error number, source and description they print.
#include <gtest/gtest.h>

#include "ClientProcess.h"

namespace brisel3::test {

namespace {

// The quotes keep a folder path with spaces together as one program name. The file name is
// appended directly, so SamplesFolder() has to end in a separator.
std::string RunProgram(const wchar_t* program) { return RunSample(L"\"" + SamplesFolder() + program + L"\""); }

}  // namespace

// The whole output is compared as one string, so a missing, extra or reordered line fails the
// test. The low word of each failing HRESULT is the error number: 0x800A005B ends in 0x5B, which
// is 91, and 0x800A0035 ends in 0x35, which is 53.
TEST(CppClients, EarlyBoundFailuresArriveAsHresultWithErrorInfo)
{
    EXPECT_EQ(RunProgram(L"early_client.exe"),
              "Create PBrisel3.CBrisel3: HRESULT 0x00000000\n"
              "Push before Init: HRESULT 0x800A005B\n"
              "  Err.Number: 91\n"
              "  Err.Source: PBrisel3\n"
              "  Err.Description: Object variable or With block variable not set\n"
              "Init: HRESULT 0x00000000\n"
              "SetProjectName: HRESULT 0x00000000\n"
              "Push: HRESULT 0x00000000\n"
              "PushRaise: HRESULT 0x800A0035\n"
              "  Err.Number: 53\n"
              "  Err.Source: EarlyData\n"
              "  Err.Description: File not found\n");
}

// Late-bound failures come in two layers. Invoke itself returns 0x80020009 (DISP_E_EXCEPTION), and
// the HRESULT an early-bound caller would get directly is in the EXCEPINFO scode. A name the
// object does not have fails sooner, in GetIDsOfNames, with 0x80020006 (DISP_E_UNKNOWNNAME).
TEST(CppClients, LateBoundNamesInAnyCaseAndFailuresAsExceptionInfo)
{
    EXPECT_EQ(RunProgram(L"late_client.exe"),
              "Create PBrisel3.CBrisel3: HRESULT 0x00000000\n"
              "GetIDsOfNames(\"init\"): HRESULT 0x00000000, DISPID 0x60030000\n"
              "GetIDsOfNames(\"SETPROJECTNAME\"): HRESULT 0x00000000, DISPID 0x60030005\n"
              "GetIDsOfNames(\"Push\"): HRESULT 0x00000000, DISPID 0x60030001\n"
              "GetIDsOfNames(\"pushRAISE\"): HRESULT 0x00000000, DISPID 0x60030004\n"
              "GetIDsOfNames(\"rePort\"): HRESULT 0x00000000, DISPID 0x60030002\n"
              "GetIDsOfNames(\"PushLater\"): HRESULT 0x80020006\n"
              "Report before Init: Invoke HRESULT 0x80020009\n"
              "  EXCEPINFO scode: 0x800A005B (Err.Number 91)\n"
              "  EXCEPINFO source: PBrisel3\n"
              "  EXCEPINFO description: Object variable or With block variable not set\n"
              "Init: Invoke HRESULT 0x00000000\n"
              "SetProjectName: Invoke HRESULT 0x00000000\n"
              "Push: Invoke HRESULT 0x00000000\n"
              "PushRaise: Invoke HRESULT 0x80020009\n"
              "  EXCEPINFO scode: 0x800A0035 (Err.Number 53)\n"
              "  EXCEPINFO source: LateData\n"
              "  EXCEPINFO description: File not found\n"
              "Arguments after the calls: modData ReadFile\n");
}

}  // namespace brisel3::test
