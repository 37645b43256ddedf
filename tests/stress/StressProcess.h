#pragma once
// Pieces the stress roles share: child processes of this program and the records that
// writers leave behind.
#include <windows.h>

#include <string>
#include <vector>

#include "ChildProcess.h"
#include "LogAudit.h"
#include "TestFiles.h"
#include "shared/UniqueHandle.h"

namespace brisel3::stress {

// The log's place, the file helpers of the tests, the ready placeholder of child arguments.
using test::DeleteFilesIn;
using test::FilesIn;
using test::Printable;
using test::kReadyEvent;
using test::ReadBytesIfPresent;
using test::RealLogFolder;
using test::RealLogPath;
using test::SetNamedEvent;
using test::WriteBytes;

// Which program and DLL a role process runs: the stress program of this bitness or of the
// other one (BRISEL3_OTHER_STRESS), with the DLL of this release (BRISEL3_BIN,
// BRISEL3_OTHER_BIN) or of the previous release (BRISEL3_PREVIOUS_BIN,
// BRISEL3_OTHER_PREVIOUS_BIN), each a folder holding Brisel3.dll.
struct RoleKind {
    bool otherBitness = false;
    bool previousRelease = false;
};

// A run of this program in another role (ChildProcess: waits of 60 s for ready, 600 s for the
// exit). With `otherBitness`, the stress program of the other bitness runs, with its own DLL.
class RoleProcess : public test::ChildProcess {
public:
    explicit RoleProcess(const std::vector<std::wstring>& args, bool otherBitness = false);
    RoleProcess(const std::vector<std::wstring>& args, RoleKind kind);
};

// True when the environment names the stress program of the other bitness.
bool OtherBitnessAvailable();
// True when the environment names the previous release's DLL of that bitness (and, for the
// other bitness, its stress program).
bool PreviousReleaseAvailable(bool otherBitness);

// Named objects of one campaign run carry its process id.
std::wstring RunName(const std::wstring& what);

// A record file of one writer thread: a line "seq hresult start end" per report whose call
// returned, written with one write each right after the call.
std::wstring RecordPath(const std::wstring& resultsFolder, int process, int thread);
// Creates the record file of a writer thread afresh, for appending; empty when it cannot.
UniqueFile OpenRecord(const std::wstring& resultsFolder, int process, int thread);
// Appends the record of one report whose call returned, with one write.
void WriteRecord(HANDLE record, int seq, HRESULT hr, long long begun, long long ended);
// Adds the writer thread's records to `results`; when the writer was killed, its next
// sequence number is the report it had under way. Returns the number of records.
int ReadRecords(const std::wstring& resultsFolder, int process, int thread, int maxLines, int width, bool killed,
                Results& results);

// Roles run by the campaign: a writer process, a reader process holding a file open, a
// viewer opening the log without write sharing again and again, and a peeker copying the log
// by its path again and again.
int RunWriter(const std::vector<std::wstring>& args);
int RunReader(const std::vector<std::wstring>& args);
int RunViewer(const std::vector<std::wstring>& args);
int RunPeeker(const std::vector<std::wstring>& args);

// The shape of the n-th report of a writer thread: its description has 1 to maxLines lines.
EntryId ReportId(int process, int thread, int seq, int maxLines, int width);

}  // namespace brisel3::stress
