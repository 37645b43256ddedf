#pragma once
// Run-time error numbers the library raises, with the texts classic clients show for them.
#include <cstdint>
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
inline constexpr long AutomationError = 440;
}  // namespace err

// The client-facing text of a run-time error number; empty for a number the library never raises.
std::wstring_view ErrorDescription(long number);

// The failure code with which a run-time error number leaves an automation call: 1..65535 as
// 0x800A0000 + N (severity error, FACILITY_CONTROL), every other number as itself.
std::int32_t ErrorNumberToHresult(std::int32_t number) noexcept;
// The number a classic client reads back: N for 0x800A0000 + N, the code itself otherwise.
std::int32_t HresultToErrorNumber(std::int32_t code) noexcept;

// Source of every error the library raises itself.
inline constexpr std::wstring_view kErrorSource = L"PBrisel3";

}  // namespace brisel3
