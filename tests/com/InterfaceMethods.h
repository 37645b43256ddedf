#pragma once
// The methods of _CBrisel3 as clients depend on them, in vtable order: each one's name, DISPID,
// vtable slot, parameters and the minor version of the type library that added it. Early-bound
// clients hold the slots and late-bound ones the DISPIDs, so every row is pinned: a new method
// is a new row at the end, and the type library's minor version is the newest row's.
#include <windows.h>

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace brisel3::test {

struct InterfaceMethod {
    std::wstring_view name;
    DISPID dispid;
    std::size_t slot;  // index in the vtable: IUnknown and IDispatch take 0 to 6
    std::array<std::wstring_view, 3> parameterNames;
    std::size_t parameterCount;
    WORD since;  // minor version of the type library (1.x) that added the method

    std::span<const std::wstring_view> Parameters() const { return {parameterNames.data(), parameterCount}; }
};

inline constexpr std::array<InterfaceMethod, 6> kInterfaceMethods{{
    {L"Init", 0x60030000, 7, {L"xProjectName", L"xParentApp", L"xParentErr"}, 3, 0},
    {L"Push", 0x60030001, 8, {L"sModule", L"sProcedure"}, 2, 0},
    {L"Report", 0x60030002, 9, {}, 0, 0},
    {L"PushReport", 0x60030003, 10, {L"sModule", L"sProcedure"}, 2, 0},
    {L"PushRaise", 0x60030004, 11, {L"sModule", L"sProcedure"}, 2, 0},
    {L"SetProjectName", 0x60030005, 12, {L"xProjectName"}, 1, 0},
}};

// The type library's and the interface's minor version: the newest method's.
inline constexpr WORD kNewestMethodVersion = [] {
    WORD newest = 0;
    for (const InterfaceMethod& m : kInterfaceMethods) newest = m.since > newest ? m.since : newest;
    return newest;
}();

// DISPIDs that no method of the interface can take. Its methods' DISPIDs are declared in the
// IDL as 0x60030000 plus the method's index, the form a class module's type library gives its
// own members (high word 0x6003), and a new method takes the next one: an id outside that
// form never names a method, and neither does the one after the last row.
inline constexpr DISPID kNextFreeDispid = 0x60030000 + static_cast<DISPID>(kInterfaceMethods.size());
inline constexpr DISPID kIdsOfNoMethod[] = {
    DISPID_UNKNOWN,  // -1, what GetIDsOfNames answers for an unknown name
    DISPID_VALUE,    // 0: the interface has no default member
    0x60020000,      // the range of another interface's members (the client's error object's)
    0x7FFFFFFF,
};

}  // namespace brisel3::test
