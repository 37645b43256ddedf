/*
 * Holds the texts of the run-time errors and converts their numbers to and from HRESULTs. For 1 to
 * 65535 the second conversion undoes the first.
 */
#include "shared/ErrorNumbers.h"

namespace brisel3 {

std::wstring_view ErrorDescription(long number)
{
    switch (number) {
    case err::InvalidProcedureCall: return L"Invalid procedure call or argument";
    case err::Overflow: return L"Overflow";
    case err::OutOfMemory: return L"Out of memory";
    case err::SubscriptOutOfRange: return L"Subscript out of range";
    case err::TypeMismatch: return L"Type mismatch";
    case err::BadFileNameOrNumber: return L"Bad file name or number";
    case err::FileNotFound: return L"File not found";
    case err::DeviceIoError: return L"Device I/O error";
    case err::DiskFull: return L"Disk full";
    case err::TooManyFiles: return L"Too many files";
    case err::PermissionDenied: return L"Permission denied";
    case err::PathFileAccessError: return L"Path/File access error";
    case err::PathNotFound: return L"Path not found";
    case err::ObjectNotSet: return L"Object variable or With block variable not set";
    case err::ObjectDoesntSupport: return L"Object doesn't support this property or method";
    case err::AutomationError: return L"Automation error";
    default: return {};
    }
}

std::int32_t ErrorNumberToHresult(std::int32_t number) noexcept
{
    // 53 becomes 0x800A0035. The bounds keep the number in the low 16 bits, so the addition cannot
    // carry into the facility. 0 stays a success code, and a negative HRESULT passes through.
    if (number > 0 && number <= 0xFFFF) return static_cast<std::int32_t>(0x800A0000u + static_cast<std::uint32_t>(number));
    return number;
}

std::int32_t HresultToErrorNumber(std::int32_t code) noexcept
{
    const auto u = static_cast<std::uint32_t>(code);
    // The upper half decides: 0x800A0035 gives 53, while 0x80070005 has another facility and comes
    // back unchanged.
    if ((u & 0xFFFF0000u) == 0x800A0000u) return static_cast<std::int32_t>(u & 0xFFFFu);
    return code;
}

}  // namespace brisel3
