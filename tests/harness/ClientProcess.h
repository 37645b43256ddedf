#pragma once
// Runs a sample client as its own process, as a user would start it, and collects what it
// prints; and finds the trees' folders that the client tests use.
#include <chrono>
#include <string>

#include "LoadedServer.h"

namespace brisel3::test {

struct ClientRun {
    bool finished = false;       // false: killed after the timeout
    unsigned long exitCode = 0;
    std::string output;          // stdout bytes as printed
};

// Starts commandLine in folder (the current one when empty); stdin empty, stdout captured,
// stderr shared with this program.
ClientRun RunClient(const std::wstring& commandLine, const std::wstring& folder = {},
                    std::chrono::milliseconds timeout = std::chrono::seconds(60));

// Runs a sample in the samples folder, expects it to finish with exit code 0, and returns what
// it printed.
std::string RunSample(const std::wstring& commandLine);

// The folder of the sample clients and scripts.
std::wstring SamplesFolder();

}  // namespace brisel3::test
