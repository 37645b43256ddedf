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
        : array_(array && SUCCEEDED(::SafeArrayLock(array)) ? array : nullptr)
    {
    }
    SafeArrayLock(const SafeArrayLock&) = delete;
    SafeArrayLock& operator=(const SafeArrayLock&) = delete;
    SafeArrayLock(SafeArrayLock&& o) noexcept : array_(std::exchange(o.array_, nullptr)) {}
    SafeArrayLock& operator=(SafeArrayLock&& o) noexcept
    {
        if (this != &o) {
            reset();
            array_ = std::exchange(o.array_, nullptr);
        }
        return *this;
    }
    ~SafeArrayLock() { reset(); }

    bool locked() const noexcept { return array_ != nullptr; }
    void reset() noexcept
    {
        if (SAFEARRAY* a = std::exchange(array_, nullptr)) ::SafeArrayUnlock(a);
    }

private:
    SAFEARRAY* array_ = nullptr;
};

}  // namespace brisel3
