#pragma once
// Move-only owners of Win32 handles: each closes what it holds on every path.
#include <windows.h>

#include <utility>

namespace brisel3 {

// Traits: a handle type T, a static Invalid() value and a static Close(T).
template <typename Traits>
class UniqueResource {
    using T = typename Traits::Type;
    static T Invalid() noexcept { return Traits::Invalid(); }

public:
    UniqueResource() noexcept = default;
    explicit UniqueResource(T value) noexcept : value_(value) {}
    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;
    UniqueResource(UniqueResource&& other) noexcept : value_(std::exchange(other.value_, Invalid())) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept
    {
        if (this != &other) reset(std::exchange(other.value_, Invalid()));
        return *this;
    }
    ~UniqueResource() { reset(); }

    T get() const noexcept { return value_; }
    explicit operator bool() const noexcept { return value_ != Invalid(); }
    T release() noexcept { return std::exchange(value_, Invalid()); }
    void reset(T value = Traits::Invalid()) noexcept
    {
        T old = std::exchange(value_, value);
        if (old != Invalid()) Traits::Close(old);
    }
    // For APIs that return the handle through an out parameter.
    T* put() noexcept
    {
        reset();
        return &value_;
    }

private:
    T value_ = Invalid();
};

struct FileTraits {
    using Type = HANDLE;
    static HANDLE Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void Close(HANDLE h) noexcept { ::CloseHandle(h); }
};
struct HandleTraits {
    using Type = HANDLE;
    static HANDLE Invalid() noexcept { return nullptr; }
    static void Close(HANDLE h) noexcept { ::CloseHandle(h); }
};
struct HKeyTraits {
    using Type = HKEY;
    static HKEY Invalid() noexcept { return nullptr; }
    static void Close(HKEY k) noexcept { ::RegCloseKey(k); }
};
struct FindTraits {
    using Type = HANDLE;
    static HANDLE Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void Close(HANDLE h) noexcept { ::FindClose(h); }
};
struct MappedViewTraits {
    using Type = void*;
    static void* Invalid() noexcept { return nullptr; }
    static void Close(void* view) noexcept { ::UnmapViewOfFile(view); }
};
struct LibraryTraits {
    using Type = HMODULE;
    static HMODULE Invalid() noexcept { return nullptr; }
    static void Close(HMODULE m) noexcept { ::FreeLibrary(m); }
};

// File handles use INVALID_HANDLE_VALUE for "none"; the others use null.
using UniqueFile = UniqueResource<FileTraits>;
using UniqueHandle = UniqueResource<HandleTraits>;
using UniqueHKey = UniqueResource<HKeyTraits>;
using UniqueLibrary = UniqueResource<LibraryTraits>;
using UniqueFind = UniqueResource<FindTraits>;
using UniqueMappedView = UniqueResource<MappedViewTraits>;

}  // namespace brisel3
