#pragma once
// Move-only owners of Win32 handles: each closes what it holds on every path.
#include <windows.h>

#include <type_traits>
#include <utility>

namespace brisel3 {

// The "no handle" value of file and search handles, as a function: INVALID_HANDLE_VALUE is a
// cast, not a constant, so it cannot be a template argument itself.
inline HANDLE InvalidHandleValue() noexcept { return INVALID_HANDLE_VALUE; }

// T: the handle type. Close: the function that closes one. None: the value that holds no
// handle, either nullptr or a function that returns it.
template <typename T, auto Close, auto None>
class UniqueResource {
    static T Invalid() noexcept
    {
        if constexpr (std::is_invocable_v<decltype(None)>)
            return None();
        else
            return None;
    }

public:
    UniqueResource() noexcept = default;
    explicit UniqueResource(T value) noexcept : mValue(value) {}
    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;
    UniqueResource(UniqueResource&& other) noexcept : mValue(std::exchange(other.mValue, Invalid())) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept
    {
        if (this != &other) reset(std::exchange(other.mValue, Invalid()));
        return *this;
    }
    ~UniqueResource() { reset(); }

    T get() const noexcept { return mValue; }
    explicit operator bool() const noexcept { return mValue != Invalid(); }
    T release() noexcept { return std::exchange(mValue, Invalid()); }
    void reset(T value = Invalid()) noexcept
    {
        T old = std::exchange(mValue, value);
        if (old != Invalid()) Close(old);
    }
    // For APIs that return the handle through an out parameter.
    T* put() noexcept
    {
        reset();
        return &mValue;
    }

private:
    T mValue = Invalid();
};

using UniqueFile = UniqueResource<HANDLE, ::CloseHandle, InvalidHandleValue>;
using UniqueHandle = UniqueResource<HANDLE, ::CloseHandle, nullptr>;
// Memory that the system allocated for the caller with LocalAlloc (GetSecurityInfo, say).
using UniqueLocalMemory = UniqueResource<HLOCAL, ::LocalFree, nullptr>;
using UniqueHKey = UniqueResource<HKEY, ::RegCloseKey, nullptr>;
using UniqueLibrary = UniqueResource<HMODULE, ::FreeLibrary, nullptr>;
using UniqueFind = UniqueResource<HANDLE, ::FindClose, InvalidHandleValue>;
using UniqueMappedView = UniqueResource<void*, ::UnmapViewOfFile, nullptr>;
using UniqueEventSource = UniqueResource<HANDLE, ::DeregisterEventSource, nullptr>;

}  // namespace brisel3
