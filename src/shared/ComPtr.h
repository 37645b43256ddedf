#pragma once
// Counted reference to a COM interface: AddRef on copy, Release on destruction.
#include <unknwn.h>

#include <utility>

namespace brisel3 {

template <typename T>
class ComPtr {
public:
    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}
    // Takes a new reference on p.
    explicit ComPtr(T* p) noexcept : mP(p) { if (mP) mP->AddRef(); }
    ComPtr(const ComPtr& o) noexcept : ComPtr(o.mP) {}
    ComPtr(ComPtr&& o) noexcept : mP(std::exchange(o.mP, nullptr)) {}
    ComPtr& operator=(ComPtr o) noexcept
    {
        std::swap(mP, o.mP);
        return *this;
    }
    ~ComPtr() { reset(); }

    // Adopts a reference the caller already owns.
    static ComPtr Attach(T* p) noexcept
    {
        ComPtr r;
        r.mP = p;
        return r;
    }
    T* Detach() noexcept { return std::exchange(mP, nullptr); }
    void reset() noexcept
    {
        if (T* old = std::exchange(mP, nullptr)) old->Release();
    }

    T* get() const noexcept { return mP; }
    T* operator->() const noexcept { return mP; }
    explicit operator bool() const noexcept { return mP != nullptr; }
    // Out parameter for APIs that hand back a new reference.
    T** put() noexcept
    {
        reset();
        return &mP;
    }
    void** put_void() noexcept { return reinterpret_cast<void**>(put()); }

    template <typename U>
    HRESULT As(const IID& iid, ComPtr<U>& out) const noexcept
    {
        if (!mP) return E_POINTER;
        return mP->QueryInterface(iid, out.put_void());
    }

private:
    T* mP = nullptr;
};

}  // namespace brisel3
