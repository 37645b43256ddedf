#include "FakeShellFolder.h"

#include <stdexcept>

#include "TestFiles.h"
#include "log/Lib_SHGetFolderPath.h"

namespace brisel3::test {

namespace {
template <typename Fn>
Fn Lookup(HMODULE library, const char* name)
{
    const FARPROC proc = ::GetProcAddress(library, name);
    if (!proc) throw std::runtime_error("fake_shfolder.dll lacks an export");
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
}
}  // namespace

const wchar_t* FakeShFolderPath()
{
    static const std::wstring path = ProgramFolder() + L"fake_shfolder.dll";
    return path.c_str();
}

FakeShellFolder::FakeShellFolder() : library_(::LoadLibraryW(FakeShFolderPath()))
{
    if (!library_) throw std::runtime_error("cannot load fake_shfolder.dll");
    answer_ = Lookup<FakeShFolderAnswerFn>(library_.get(), "FakeShFolderAnswer");
    calls_ = Lookup<FakeShFolderCallsFn>(library_.get(), "FakeShFolderCalls");
    Redirect(nullptr, nullptr);
}

FakeShellFolder::~FakeShellFolder() { log::SetShellFolderFunctionForTests(nullptr, nullptr); }

void FakeShellFolder::Answer(HRESULT result, const std::string& bytes)
{
    answer_(result, bytes.data(), static_cast<int>(bytes.size()));
}

int FakeShellFolder::Calls(FakeShFolderCall* last) const { return calls_(last); }

void FakeShellFolder::Redirect(const wchar_t* library, const char* function)
{
    log::SetShellFolderFunctionForTests(library ? library : FakeShFolderPath(), function ? function : "SHGetFolderPathA");
}

}  // namespace brisel3::test
