// The VBScript and JScript samples, run by Wine's own cscript of this tree's bitness against
// the registered DLL: the error numbers, sources and descriptions the scripts read back.
#include <gtest/gtest.h>

#include "ClientProcess.h"

namespace brisel3::test {

namespace {

std::string RunScript(const wchar_t* script) { return RunSample(L"cscript.exe //nologo \"" + SamplesFolder() + script + L"\""); }

}  // namespace

TEST(ScriptClients, VbscriptReadsErrNumberSourceAndDescription)
{
    EXPECT_EQ(RunScript(L"errors.vbs"),
              // A variable goes by reference as a Variant: the dispatcher's own type mismatch.
              "SetProjectName projectName: Err.Number 13\r\n"
              "  Err.Source: Microsoft VBScript runtime error\r\n"
              "  Err.Description: Type mismatch\r\n"
              "SetProjectName (projectName): ok\r\n"
              "SetProjectName \"Script Sample\": ok\r\n"
              "Push before Init: Err.Number 91\r\n"
              "  Err.Source: PBrisel3\r\n"
              "  Err.Description: Object variable or With block variable not set\r\n"
              "Report before Init: Err.Number 91\r\n"
              "  Err.Source: PBrisel3\r\n"
              "  Err.Description: Object variable or With block variable not set\r\n"
              "Init with a dictionary as the error object: Err.Number 13\r\n"
              "  Err.Source: PBrisel3\r\n"
              "  Err.Description: Type mismatch\r\n"
              "Init with Nothing: ok\r\n"
              "Push after Init: ok\r\n"
              "Report without an error object: Err.Number 91\r\n"
              "  Err.Source: PBrisel3\r\n"
              "  Err.Description: Object variable or With block variable not set\r\n");
}

TEST(ScriptClients, JscriptCatchesNumberAndMessage)
{
    EXPECT_EQ(RunScript(L"errors.js"),
              "SetProjectName(projectName): ok\r\n"
              "Push before Init: number 0x800A005B (error 91)\r\n"
              "  message: Object variable or With block variable not set\r\n"
              "Report before Init: number 0x800A005B (error 91)\r\n"
              "  message: Object variable or With block variable not set\r\n"
              "Init with a dictionary as the error object: number 0x800A000D (error 13)\r\n"
              "  message: Type mismatch\r\n");
}

}  // namespace brisel3::test
