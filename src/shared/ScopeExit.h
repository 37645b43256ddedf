#pragma once
// Runs a cleanup when the scope ends, on every path, unless dismissed first.
#include <type_traits>
#include <utility>

namespace brisel3 {

template <typename Cleanup>
class ScopeExit {
    // It runs in a destructor, also while an exception leaves the scope.
    static_assert(std::is_nothrow_invocable_v<Cleanup&>, "a cleanup must not throw");

public:
    explicit ScopeExit(Cleanup cleanup) noexcept : mCleanup(std::move(cleanup)) {}
    ~ScopeExit()
    {
        if (mArmed) mCleanup();
    }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    void Dismiss() noexcept { mArmed = false; }

private:
    Cleanup mCleanup;
    bool mArmed = true;
};

}  // namespace brisel3
