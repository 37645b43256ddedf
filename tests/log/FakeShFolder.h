#pragma once
// Stand-in for shfolder.dll in the folder tests: records every SHGetFolderPathA call and
// answers with a prepared result and buffer.
#include <windows.h>

namespace brisel3::test {

struct FakeShFolderCall {
    HWND owner;
    int folder;
    HANDLE token;
    DWORD flags;
    char bufferBefore[262];  // the caller's buffer as it came in, 261 bytes and a guard
};

// Exported, plain C calling convention:
//   void FakeShFolderAnswer(HRESULT result, const char* bytes, int length)
//       the next calls copy these bytes into the buffer (at most 260) and return result
//   int FakeShFolderCalls(FakeShFolderCall* last)
//       the number of calls so far, and a copy of the last one
using FakeShFolderAnswerFn = void (*)(HRESULT, const char*, int);
using FakeShFolderCallsFn = int (*)(FakeShFolderCall*);

}  // namespace brisel3::test
