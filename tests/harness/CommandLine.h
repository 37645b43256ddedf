#pragma once
// The program's own command line as separate arguments, for the helper processes that tests start.
#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <string>
#include <vector>

namespace brisel3::test {

inline std::vector<std::wstring> CommandLineArguments()
{
    struct LocalFreeDeleter {
        void operator()(wchar_t** p) const noexcept { ::LocalFree(p); }
    };
    int count = 0;
    std::unique_ptr<wchar_t*, LocalFreeDeleter> argv(::CommandLineToArgvW(::GetCommandLineW(), &count));
    std::vector<std::wstring> args;
    for (int i = 0; argv && i < count; ++i) args.emplace_back(argv.get()[i]);
    return args;
}

}  // namespace brisel3::test
