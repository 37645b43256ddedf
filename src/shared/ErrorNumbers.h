#pragma once
// Run-time error numbers the library raises, with the texts classic clients show for them.
#include <string_view>

namespace brisel3 {

namespace err {
inline constexpr long InvalidProcedureCall = 5;
inline constexpr long Overflow = 6;
inline constexpr long OutOfMemory = 7;
inline constexpr long SubscriptOutOfRange = 9;
inline constexpr long TypeMismatch = 13;
inline constexpr long BadFileNameOrNumber = 52;
inline constexpr long FileNotFound = 53;
inline constexpr long DeviceIoError = 57;
inline constexpr long DiskFull = 61;
inline constexpr long TooManyFiles = 67;
inline constexpr long PermissionDenied = 70;
inline constexpr long PathFileAccessError = 75;
inline constexpr long PathNotFound = 76;
inline constexpr long ObjectNotSet = 91;
inline constexpr long ObjectDoesntSupport = 438;
}  // namespace err

// The client-facing text of a run-time error number; empty for a number the library never raises.
std::wstring_view ErrorDescription(long number);

// Source of every error the library raises itself.
inline constexpr std::wstring_view kErrorSource = L"PBrisel3";

}  // namespace brisel3
