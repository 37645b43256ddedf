#pragma once
// The real Brisel3.dll of the tree, loaded into a stress process with its message box
// answered at once: the DLL's import of MessageBoxW is pointed at a stand-in that returns OK,
// in this process only. Reports then run at the speed of the log writer.
#include <windows.h>

#include <PBrisel3.h>

#include <string>

#include "FakeApplication.h"
#include "FakeErrObject.h"
#include "StressEntry.h"
#include "shared/ComPtr.h"
#include "shared/UniqueHandle.h"

namespace brisel3::stress {

// Loads the DLL from the folder in BRISEL3_BIN (a Linux or Windows path) once per process and
// redirects its message box; throws std::runtime_error when either fails.
HMODULE StressServer();

// Number of boxes the stand-in answered, and of those whose title was not "Ekro Error".
long BoxesAnswered();
long BoxesWithWrongTitle();

// One client object on the calling thread (an initialised apartment), with its own error and
// application objects.
class Reporter {
public:
    Reporter();
    // PushReport of the report with this id; on failure, the error description is put in
    // `description` when one is given.
    HRESULT Report(const EntryId& id, std::wstring* description = nullptr);

private:
    ComPtr<_CBrisel3> mObject;
    ComPtr<test::FakeApplication> mApp;
    ComPtr<test::FakeErrObject> mError;
};

// Monotonic clock shared by all processes of the machine, in its own ticks.
long long Now();

std::wstring Widen(std::string_view ascii);

}  // namespace brisel3::stress
