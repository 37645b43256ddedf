#pragma once
// The lock of the release before the lock file, for one log: its named mutex and the mapped
// word that says whether its last writer finished (LogFormat.h has the names and values).
// Writers of this release take it as well as the lock file's byte-range lock, first, so that
// the two releases exclude each other in a session.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "shared/UniqueHandle.h"

namespace brisel3::log {

class LegacyLogLock {
public:
    // Opens or creates the objects for the case-folded full path of a log: new ones with an
    // access list for the current user only, existing ones as they are. Nothing where they
    // cannot be had: another user's objects, objects the process may not open, a name taken
    // by an object of another kind.
    static std::optional<LegacyLogLock> Open(const std::wstring& foldedFullLogPath);

    enum class Taken { Yes, FromAWriterThatDied, No };
    // Waits up to the given time for the mutex.
    Taken Take(DWORD milliseconds);
    void Release() noexcept;

    std::uint32_t Word() const noexcept { return static_cast<std::uint32_t>(*mWord); }
    void SetWord(std::uint32_t value) noexcept { *mWord = static_cast<LONG>(value); }

private:
    LegacyLogLock() = default;
    UniqueHandle mMutex;
    UniqueHandle mMapping;
    UniqueMappedView mView;
    volatile LONG* mWord = nullptr;
};

}  // namespace brisel3::log
