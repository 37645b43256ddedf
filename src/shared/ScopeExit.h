#pragma once
// Runs a cleanup when the scope ends, on every path, unless dismissed first.
#include <utility>

namespace brisel3 {

template <typename Cleanup>
class ScopeExit {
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
