#pragma once
// Holds a lock on a SAFEARRAY, so that its data stays where it is, until the owner goes.
#include <oleauto.h>

#include <utility>

namespace brisel3 {

class SafeArrayLock {
public:
    SafeArrayLock() noexcept = default;
    // Locks array; check locked() for the outcome.
    explicit SafeArrayLock(SAFEARRAY* array) noexcept
        : mArray(array && SUCCEEDED(::SafeArrayLock(array)) ? array : nullptr)
    {
    }
    SafeArrayLock(const SafeArrayLock&) = delete;
    SafeArrayLock& operator=(const SafeArrayLock&) = delete;
    SafeArrayLock(SafeArrayLock&& o) noexcept : mArray(std::exchange(o.mArray, nullptr)) {}
    SafeArrayLock& operator=(SafeArrayLock&& o) noexcept
    {
        if (this != &o) {
            reset();
            mArray = std::exchange(o.mArray, nullptr);
        }
        return *this;
    }
    ~SafeArrayLock() { reset(); }

    bool locked() const noexcept { return mArray != nullptr; }
    void reset() noexcept
    {
        if (SAFEARRAY* a = std::exchange(mArray, nullptr)) ::SafeArrayUnlock(a);
    }

private:
    SAFEARRAY* mArray = nullptr;
};

}  // namespace brisel3
