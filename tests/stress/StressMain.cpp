// The stress and fault campaign of the log, in the roles it runs in:
//   stress campaign PHASE [short] [noreader]   runs a phase and prints its figures
//   stress writer ...                          a process reporting through the real DLL
//   stress rounds ...                          the same, in rounds the campaign starts
//   stress reader ...                          a process holding the log open
#include <windows.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "StressCampaign.h"
#include "StressProcess.h"
#include "StressReleases.h"
#include "CommandLine.h"
#include "shared/AutomationError.h"

int main()
{
    using namespace brisel3::stress;
    const std::vector<std::wstring> args = brisel3::test::CommandLineArguments();
    try {
        if (args.size() >= 3 && args[1] == L"campaign") {
            if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
            const int status = RunCampaign(args);
            ::CoUninitialize();
            return status;
        }
        if (args.size() >= 2 && args[1] == L"writer") return RunWriter(args);
        if (args.size() >= 2 && args[1] == L"rounds") return RunRoundWriter(args);
        if (args.size() >= 2 && args[1] == L"reader") return RunReader(args);
        if (args.size() >= 2 && args[1] == L"viewer") return RunViewer(args);
        if (args.size() >= 2 && args[1] == L"peek") return RunPeeker(args);
    } catch (const brisel3::AutomationError& e) {
        std::fprintf(stderr, "stress: error %ld\n", e.Number());
        return 10;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "stress: %s\n", e.what());
        return 11;
    }
    std::fprintf(stderr, "usage: stress campaign load|kills|killsteps|disk|disk-after|bigdisk|strays|pending|viewer|snapshots|releases|releases-trims|fairness|fairness-lockfile|short [short] [noreader]\n");
    return 2;
}
