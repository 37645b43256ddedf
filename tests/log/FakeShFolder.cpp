/*
 * Plays the shell's folder function from module globals that no lock guards, so a test sets the
 * answer before the lookups and reads the record after them. The call count starts at zero with
 * each load of the DLL.
 */
#include "FakeShFolder.h"

#include <cstring>

using brisel3::test::FakeShFolderCall;

namespace {
HRESULT gResult = S_OK;
char gAnswer[260];
int gAnswerLength = 0;
int gCalls = 0;
FakeShFolderCall gLast;
}  // namespace

extern "C" {

__declspec(dllexport) HRESULT WINAPI SHGetFolderPathA(HWND owner, int folder, HANDLE token, DWORD flags, LPSTR path)
{
    ++gCalls;
    gLast.owner = owner;
    gLast.folder = folder;
    gLast.token = token;
    gLast.flags = flags;
    // Taken before the answer overwrites the buffer, which must hold 261 readable bytes.
    std::memcpy(gLast.bufferBefore, path, 261);
    gLast.bufferBefore[261] = 0;
    // No NUL is added; the prepared bytes must contain it.
    std::memcpy(path, gAnswer, static_cast<std::size_t>(gAnswerLength));
    return gResult;
}

__declspec(dllexport) void FakeShFolderAnswer(HRESULT result, const char* bytes, int length)
{
    gResult = result;
    gAnswerLength = length < 0 ? 0 : (length > 260 ? 260 : length);
    std::memcpy(gAnswer, bytes, static_cast<std::size_t>(gAnswerLength));
}

__declspec(dllexport) int FakeShFolderCalls(FakeShFolderCall* last)
{
    if (last) *last = gLast;
    return gCalls;
}

}  // extern "C"
