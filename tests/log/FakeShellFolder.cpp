/*
 * Loads the fake DLL, fetches its two control functions and redirects the library's lookup to it.
 * Answers and call records pass through those functions into the DLL's own globals, so the lookup
 * must reach the same loaded module.
 */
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
    // The step through a plain function pointer type avoids the compiler's warning about casting
    // between unlike function types.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
}

// Full path of the fake library, for as long as the program runs.
const wchar_t* FakeShFolderPath()
{
    static const std::wstring path = ProgramFolder() + L"fake_shfolder.dll";
    return path.c_str();
}
}  // namespace

FakeShellFolder::FakeShellFolder() : mLibrary(::LoadLibraryW(FakeShFolderPath()))
{
    if (!mLibrary) throw std::runtime_error("cannot load fake_shfolder.dll");
    mAnswer = Lookup<FakeShFolderAnswerFn>(mLibrary.get(), "FakeShFolderAnswer");
    mCalls = Lookup<FakeShFolderCallsFn>(mLibrary.get(), "FakeShFolderCalls");
    Redirect(nullptr, nullptr);
}

// Runs before the members are destroyed, so the redirection ends while the fake is still loaded.
FakeShellFolder::~FakeShellFolder() { log::SetShellFolderFunctionForTests(nullptr, nullptr); }

void FakeShellFolder::Answer(HRESULT result, const std::string& bytes)
{
    mAnswer(result, bytes.data(), static_cast<int>(bytes.size()));
}

int FakeShellFolder::Calls(FakeShFolderCall* last) const { return mCalls(last); }

// Each null is replaced on its own: Redirect(nullptr, "NoSuchFunction") keeps the fake library and
// changes just the name.
void FakeShellFolder::Redirect(const wchar_t* library, const char* function)
{
    log::SetShellFolderFunctionForTests(library ? library : FakeShFolderPath(), function ? function : "SHGetFolderPathA");
}

}  // namespace brisel3::test
