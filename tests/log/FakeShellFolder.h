#pragma once
// Points the library's shell-folder lookup at tests/bin/fake_shfolder.dll for the object's
// lifetime, and gives the test the fake's answer and its record of calls.
#include <string>

#include "FakeShFolder.h"
#include "shared/UniqueHandle.h"

namespace brisel3::test {

class FakeShellFolder {
public:
    FakeShellFolder();
    ~FakeShellFolder();
    FakeShellFolder(const FakeShellFolder&) = delete;
    FakeShellFolder& operator=(const FakeShellFolder&) = delete;

    // The next lookups copy these bytes into the caller's buffer and return result.
    void Answer(HRESULT result, const std::string& bytes);
    int Calls(FakeShFolderCall* last = nullptr) const;
    // Look the function up under another name or in another library (null: the fake's).
    void Redirect(const wchar_t* library, const char* function);

private:
    UniqueLibrary mLibrary;
    FakeShFolderAnswerFn mAnswer = nullptr;
    FakeShFolderCallsFn mCalls = nullptr;
};

}  // namespace brisel3::test
