#pragma once
// Pieces the stress roles share: the log folder, files, child processes of this program,
// and the records that writers leave behind.
#include <windows.h>

#include <string>
#include <vector>

#include "LogAudit.h"
#include "shared/UniqueHandle.h"

namespace brisel3::stress {

// "<local application data>\Ekro 6\", where the DLL writes ekro.log.
std::wstring LogFolder();
inline std::wstring LogPath() { return LogFolder() + L"ekro.log"; }

std::string ReadWholeFile(const std::wstring& path);
void WriteWholeFile(const std::wstring& path, const std::string& bytes);
// Names of the files in a folder (no subfolders, no "." or "..").
std::vector<std::wstring> FilesIn(const std::wstring& folder);
// Empties a folder: read-only files too, and subfolders with what they hold.
void DeleteFilesIn(const std::wstring& folder);
std::string Narrow(const std::wstring& text);

// A run of this program in another role; killed when the object goes while it still runs.
class ChildProcess {
public:
    // With `otherBitness`, the stress program of the other bitness runs, with its own DLL
    // (BRISEL3_OTHER_STRESS and BRISEL3_OTHER_BIN).
    explicit ChildProcess(const std::vector<std::wstring>& args, bool otherBitness = false);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    HANDLE Handle() const { return mProcess.get(); }
    // Waits for the ready event the child sets, or for its end; true when it is ready.
    bool WaitReady(DWORD milliseconds = 60000) const;
    void Kill();
    // The exit code once ended, STILL_ACTIVE at the timeout.
    DWORD WaitExit(DWORD milliseconds = 600000) const;
    const std::wstring& ReadyName() const { return mReadyName; }

private:
    std::wstring mReadyName;
    UniqueHandle mReady;
    UniqueHandle mProcess;
};

// True when the environment names the stress program of the other bitness.
bool OtherBitnessAvailable();

// Named objects of one campaign run carry its process id.
std::wstring RunName(const std::wstring& what);

// A record file of one writer thread: a line "seq hresult start end" per report whose call
// returned, written with one write each right after the call.
std::wstring RecordPath(const std::wstring& resultsFolder, int process, int thread);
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
