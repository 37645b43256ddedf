#pragma once
// Command lines of the helper processes that tests start: one argument quoted for the command
// line, and the program's own command line split back into arguments.
#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <string>
#include <vector>

namespace brisel3::test {

// The argument in double quotes, so that the child's CommandLineToArgvW gives it back as it
// is: backslashes before a quote are doubled (or the quote would count as escaped), and a
// quote in the argument is escaped.
inline std::wstring QuoteArgument(const std::wstring& arg)
{
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
        } else {
            if (c == L'"') quoted.append(backslashes + 1, L'\\');
            backslashes = 0;
        }
        quoted += c;
    }
    quoted.append(backslashes, L'\\');
    return quoted + L"\"";
}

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
