#pragma once
// Shared pieces of the log tests: expected errors, file contents of a chosen shape, the real
// log folder, the current directory for a while, and the helper process that holds the log in
// a given way until it is killed.
#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "log/LogFormat.h"
#include "shared/AutomationError.h"
#include "shared/UniqueHandle.h"

namespace brisel3::test {

// The error a call raised, or a failure when it raised none.
template <typename F>
AutomationError RaisedBy(F&& f)
{
    try {
        f();
    } catch (const AutomationError& e) {
        return e;
    }
    ADD_FAILURE() << "no AutomationError raised";
    return AutomationError(S_OK, L"", L"");
}

// An error the library raised itself: 0x800A0000 + number, source "PBrisel3", the given text.
void ExpectRaised(const AutomationError& e, long number, const std::wstring& description);

// Lines of printable filler, each ended by CR LF, making exactly the given number of bytes
// (the last line is shortened to fit; sizes below 2 give a shorter first line). The tag
// keeps the filler of different tests apart.
std::string FillerLines(std::size_t bytes, char tag = 'f');

// The lines of a log's bytes, without their CR LF; a failure of the calling test when the bytes
// do not end with CR LF.
std::vector<std::string> LogLines(const std::string& bytes);

// True when no handle on the file is left: it can be opened without sharing.
bool NoHandleLeft(const std::wstring& path);

// One separator line as the file holds it, and the pair before a thread's first entry.
inline const std::string kDashLine = std::string(log::kSeparatorLine.begin(), log::kSeparatorLine.end()) +
                                     std::string(log::kLineEnd);
inline const std::string kSeparatorLines = kDashLine + kDashLine;

// Removes the real log folder and the files the log writer puts there.
void RemoveRealLogFolder();
bool IsDirectory(const std::wstring& path);
// The names in the log's folder besides the log and its lock file: files and folders a
// trim left behind, or that a test put there.
std::vector<std::wstring> SideFiles(const std::wstring& logPath);
using Names = std::vector<std::wstring>;

// A temp folder's path without its final backslash, as ANSI bytes (temp paths are ASCII).
std::string AnsiFolder(const std::wstring& folderWithBackslash);

// Makes the folder the current directory for the object's lifetime; Changed() says whether
// that worked.
class CurrentDirectoryChange {
public:
    explicit CurrentDirectoryChange(const std::wstring& folder);
    ~CurrentDirectoryChange();
    CurrentDirectoryChange(const CurrentDirectoryChange&) = delete;
    CurrentDirectoryChange& operator=(const CurrentDirectoryChange&) = delete;
    bool Changed() const noexcept { return mChanged; }

private:
    wchar_t mPrevious[MAX_PATH] = {};
    bool mChanged = false;
};

// A run of tests/bin/log_test_helper.exe: WaitReady waits 20 s for the helper to be in place
// (or to end), WaitExit 60 s.
class HelperProcess : public ChildProcess {
public:
    explicit HelperProcess(const std::vector<std::wstring>& args);
    // The same helper built for the other bitness (BRISEL3_PEER_LOG_HELPER).
    static HelperProcess OfTheOtherBitness(const std::vector<std::wstring>& args);
    // Either one, chosen at run time.
    HelperProcess(const std::vector<std::wstring>& args, bool otherBitness);

private:
    HelperProcess(const std::wstring& program, const std::vector<std::wstring>& args);
};

}  // namespace brisel3::test
