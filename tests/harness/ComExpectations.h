#pragma once
// What the COM-facing tests expect of a failed call: the HRESULTs of the run-time errors, the
// thread's error information read as a client reads it, a one-line check of an error raised
// with its source and description, and _CBrisel3 called early bound as a compiled client does.
#include <windows.h>
#include <oaidl.h>

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include <PBrisel3.h>

#include "shared/ComPtr.h"

namespace brisel3::test {

// The codes with which run-time errors leave an automation call: 0x800A0000 + the number.
inline constexpr HRESULT kInvalidProcedureCall = static_cast<HRESULT>(0x800A0005);  // 5
inline constexpr HRESULT kOverflow = static_cast<HRESULT>(0x800A0006);              // 6
inline constexpr HRESULT kOutOfMemory = static_cast<HRESULT>(0x800A0007);           // 7
inline constexpr HRESULT kTypeMismatch = static_cast<HRESULT>(0x800A000D);          // 13
inline constexpr HRESULT kFileNotFound = static_cast<HRESULT>(0x800A0035);          // 53
inline constexpr HRESULT kDiskFull = static_cast<HRESULT>(0x800A003D);              // 61
inline constexpr HRESULT kPathFileAccessError = static_cast<HRESULT>(0x800A004B);   // 75
inline constexpr HRESULT kObjectNotSet = static_cast<HRESULT>(0x800A005B);          // 91
inline constexpr HRESULT kObjectRequired = static_cast<HRESULT>(0x800A01A8);        // 424
inline constexpr HRESULT kNoSuchMember = static_cast<HRESULT>(0x800A01B6);          // 438
inline constexpr HRESULT kAutomationError = static_cast<HRESULT>(0x800A01B8);       // 440

inline const std::wstring kObjectNotSetText = L"Object variable or With block variable not set";
inline const std::wstring kNoSuchMemberText = L"Object doesn't support this property or method";

// The thread's error information as a client reads it after a failed call.
struct ThreadError {
    GUID guid{};
    std::wstring source, description, helpFile;
    DWORD helpContext = 0;
    ComPtr<IErrorInfo> info;
};

// Takes (reads and clears) the thread's error information; nothing when there is none.
std::optional<ThreadError> TakeErrorInfo();

// What a late-bound call that raised left in its EXCEPINFO.
struct Exception {
    HRESULT scode = S_OK;
    WORD wCode = 0;
    std::wstring source, description, helpFile;
    DWORD helpContext = 0;
};

// After an Invoke that returned hr: for DISP_E_EXCEPTION, the exception (filled in first when
// deferred); nothing otherwise. Frees the texts in either case.
Exception TakeException(HRESULT hr, EXCEPINFO& info);

// Whether `actual` is `expected` and the thread's error information, taken, has this source
// and description.
::testing::AssertionResult Raised(HRESULT actual, HRESULT expected, std::wstring_view source,
                                  std::wstring_view description);

// Calls _CBrisel3 through its vtable as a compiled client does: each text by reference in a
// BSTR of its own, which the method must leave as it was (checked on every call).
namespace early {
HRESULT Init(::_CBrisel3& object, IDispatch* application, _ErrObject* error, std::wstring_view project = L"Proj");
HRESULT Push(::_CBrisel3& object, std::wstring_view module, std::wstring_view procedure);
HRESULT PushRaise(::_CBrisel3& object, std::wstring_view module, std::wstring_view procedure);
HRESULT PushReport(::_CBrisel3& object, std::wstring_view module, std::wstring_view procedure);
HRESULT SetProjectName(::_CBrisel3& object, std::wstring_view name);
}  // namespace early

}  // namespace brisel3::test

// A call that failed with `hr`, leaving error information with this source and description.
#define EXPECT_RAISED(call, hr, source, description) \
    EXPECT_TRUE(::brisel3::test::Raised((call), (hr), (source), (description)))
