/*
 * Holds the module handle, from which the DLL's own path is found, and the atomic counts of
 * objects and locks that must both be zero before an unload.
 */
#include "com/ModuleState.h"

#include <atomic>
#include <stdexcept>

namespace brisel3::com {

namespace {
HMODULE g_module = nullptr;
std::atomic<long> g_objects{0};
std::atomic<long> g_locks{0};
}  // namespace

void SetModuleHandle(HMODULE module) noexcept { g_module = module; }

HMODULE ModuleHandle() noexcept { return g_module ? g_module : ::GetModuleHandleW(nullptr); }

std::wstring ModulePath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(ModuleHandle(), path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) throw std::runtime_error("GetModuleFileNameW failed");
        // A result equal to the buffer size means the path was cut off: 260 characters hold a path
        // of 259 and its terminator, so a longer one is tried again with 520.
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

void ObjectCreated() noexcept { ++g_objects; }
void ObjectDestroyed() noexcept { --g_objects; }
void LockAdded() noexcept { ++g_locks; }
void LockRemoved() noexcept { --g_locks; }
bool CanUnload() noexcept { return g_objects.load() == 0 && g_locks.load() == 0; }

}  // namespace brisel3::com
