#pragma once
// Owner of one BSTR. A null BSTR is the empty text.
#include <oleauto.h>

#include <new>
#include <string>
#include <string_view>
#include <utility>

namespace brisel3 {

class UniqueBstr {
public:
    UniqueBstr() noexcept = default;
    explicit UniqueBstr(std::wstring_view text)
        : b_(::SysAllocStringLen(text.data(), static_cast<UINT>(text.size())))
    {
        if (!b_) throw std::bad_alloc();
    }
    UniqueBstr(const UniqueBstr&) = delete;
    UniqueBstr& operator=(const UniqueBstr&) = delete;
    UniqueBstr(UniqueBstr&& o) noexcept : b_(std::exchange(o.b_, nullptr)) {}
    UniqueBstr& operator=(UniqueBstr&& o) noexcept
    {
        if (this != &o) reset(std::exchange(o.b_, nullptr));
        return *this;
    }
    ~UniqueBstr() { reset(); }

    static UniqueBstr Attach(BSTR b) noexcept
    {
        UniqueBstr r;
        r.b_ = b;
        return r;
    }
    BSTR get() const noexcept { return b_; }
    BSTR release() noexcept { return std::exchange(b_, nullptr); }
    void reset(BSTR b = nullptr) noexcept { ::SysFreeString(std::exchange(b_, b)); }
    BSTR* put() noexcept
    {
        reset();
        return &b_;
    }
    std::wstring_view view() const noexcept { return View(b_); }

    // The counted text of any BSTR, embedded NULs included.
    static std::wstring_view View(BSTR b) noexcept
    {
        return b ? std::wstring_view(b, ::SysStringLen(b)) : std::wstring_view();
    }

private:
    BSTR b_ = nullptr;
};

}  // namespace brisel3
