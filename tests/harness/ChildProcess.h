#pragma once
// A helper program that a test or the stress campaign starts as a process of its own: its
// arguments may name a fresh ready event that the child sets once it is in place; the caller
// waits for that (or for the child's end), kills it, or waits for its exit code. A child that
// still runs when the object goes is killed.
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "shared/UniqueHandle.h"

namespace brisel3::test {

// The placeholder in a child's arguments that stands for the name of its ready event.
inline const std::wstring kReadyEvent = L"{ready}";

// The child's side: sets the event of that name (its ready event), when there is one. Inline,
// for helper programs that link nothing of the harness.
inline void SetNamedEvent(const std::wstring& name)
{
    const UniqueHandle event(::OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str()));
    if (event) ::SetEvent(event.get());
}

// What a child is started with besides its program and arguments.
struct ChildOptions {
    // Variables the child's environment has besides (or instead of) this process's.
    std::vector<std::pair<std::wstring, std::wstring>> environment;
    // How long WaitReady and WaitExit wait when the caller names no time.
    DWORD readyWait = 60000;
    DWORD exitWait = 600000;
};

class ChildProcess {
public:
    // Starts the program with the arguments, each quoted; throws std::runtime_error when it
    // cannot. The environment is set in this process around the start, so children are best
    // started from one thread.
    ChildProcess(const std::wstring& program, const std::vector<std::wstring>& args, ChildOptions options = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    HANDLE Handle() const { return mProcess.get(); }
    // True once the child set its ready event; false when it ended first or at the timeout.
    bool WaitReady() const { return WaitReady(mOptions.readyWait); }
    bool WaitReady(DWORD milliseconds) const;
    // Terminates the child (exit code 99) when it still runs, and waits for its end.
    void Kill();
    // The exit code once the child ended, STILL_ACTIVE at the timeout.
    DWORD WaitExit() const { return WaitExit(mOptions.exitWait); }
    DWORD WaitExit(DWORD milliseconds) const;

private:
    ChildOptions mOptions;
    std::wstring mReadyName;
    UniqueHandle mReady;
    UniqueHandle mProcess;
};

}  // namespace brisel3::test
