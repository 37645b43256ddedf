/*
 * Owns one BSTR and frees it on destruction, on reassignment and before an out parameter is
 * refilled. Moving and release leave null behind, so the string keeps a single owner.
 */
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
        : mB(::SysAllocStringLen(text.data(), static_cast<UINT>(text.size())))
    {
        // Even the empty text gets an allocated BSTR, so null here means that memory ran out.
        if (!mB) throw std::bad_alloc();
    }
    UniqueBstr(const UniqueBstr&) = delete;
    UniqueBstr& operator=(const UniqueBstr&) = delete;
    UniqueBstr(UniqueBstr&& o) noexcept : mB(std::exchange(o.mB, nullptr)) {}
    UniqueBstr& operator=(UniqueBstr&& o) noexcept
    {
        if (this != &o) reset(std::exchange(o.mB, nullptr));
        return *this;
    }
    ~UniqueBstr() { reset(); }

    // Takes over b without a copy; the caller must not free it afterwards.
    static UniqueBstr Attach(BSTR b) noexcept
    {
        UniqueBstr r;
        r.mB = b;
        return r;
    }
    BSTR get() const noexcept { return mB; }
    BSTR release() noexcept { return std::exchange(mB, nullptr); }
    // SysFreeString accepts null, so an empty owner needs no test.
    void reset(BSTR b = nullptr) noexcept { ::SysFreeString(std::exchange(mB, b)); }
    BSTR* put() noexcept
    {
        reset();
        return &mB;
    }
    std::wstring_view view() const noexcept { return View(mB); }

    // The counted text of any BSTR, embedded NULs included.
    static std::wstring_view View(BSTR b) noexcept
    {
        return b ? std::wstring_view(b, ::SysStringLen(b)) : std::wstring_view();
    }

private:
    BSTR mB = nullptr;
};

}  // namespace brisel3
