/*
 * Holds the module handle and the two counters that decide about unloading, and works out the
 * module's path in two forms. ModulePath starts from ModuleFullPath and looks for a short name
 * only when the full one is too long.
 */
#include "automation/ModuleState.h"

#include <atomic>
#include <stdexcept>
#include <string_view>

namespace brisel3::automation {

namespace {
HMODULE gModule = nullptr;
std::atomic<long> gObjects{0};
std::atomic<long> gLocks{0};
}  // namespace

void SetModuleHandle(HMODULE module) noexcept { gModule = module; }

HMODULE ModuleHandle() noexcept { return gModule ? gModule : ::GetModuleHandleW(nullptr); }

std::wstring ModuleFullPath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(ModuleHandle(), path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) throw std::runtime_error("GetModuleFileNameW failed");
        // A result equal to the buffer size means the path was cut off. A path of 300 characters
        // first returns 260, the buffer doubles to 520, and the next call returns 300.
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

namespace {

// GetShortPathNameW into a buffer that grows as the call asks; empty when it fails.
std::wstring ShortPath(const std::wstring& path)
{
    std::wstring out(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetShortPathNameW(path.c_str(), out.data(), static_cast<DWORD>(out.size()));
        if (n == 0) return {};
        if (n < out.size()) {
            out.resize(n);
            return out;
        }
        // When the buffer is too small, n is the size needed including the terminator, so the next
        // call normally fits.
        out.resize(n);
    }
}

}  // namespace

std::wstring ModulePath()
{
    std::wstring path = ModuleFullPath();
    // MAX_PATH counts the terminator, so 259 characters is the longest path that passes.
    if (path.size() < MAX_PATH) return path;
    std::wstring shortPath = ShortPath(path);
    // Without long-path support the call needs the path in its \\?\ form, and answers in it.
    constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
    // Only a path starting with a drive letter is retried with the prefix, which is removed again
    // before the length is checked.
    if (shortPath.empty() && path.size() > 2 && path[1] == L':') {
        shortPath = ShortPath(std::wstring(kLongPrefix) + path);
        if (shortPath.starts_with(kLongPrefix)) shortPath.erase(0, kLongPrefix.size());
    }
    return !shortPath.empty() && shortPath.size() < MAX_PATH ? shortPath : path;
}

void ObjectCreated() noexcept { ++gObjects; }
void ObjectDestroyed() noexcept { --gObjects; }
void LockAdded() noexcept { ++gLocks; }
void LockRemoved() noexcept { --gLocks; }
bool CanUnload() noexcept { return gObjects.load() == 0 && gLocks.load() == 0; }

}  // namespace brisel3::automation
