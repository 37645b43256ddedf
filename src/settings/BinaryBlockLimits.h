#pragma once
// The limits of a byte array that SaveBinary stores: one dimension with 16-bit bounds,
// at least one and at most 32767 bytes. Plain C++, so that the rule is tested off Windows too.
#include <cstdint>

#include "shared/ErrorNumbers.h"

namespace brisel3::settings {

inline constexpr long kMaxBinaryBytes = 32767;

// The run-time error number SaveBinary raises for an array of this shape, or 0 when it may
// be stored. The checks run in the order in which the array is read: the bounds of the first
// dimension as 16-bit integers (6), the element at the lower bound with a one-index bounds
// check (9), then the byte count in 16-bit arithmetic (6). dimensions 0 is an array without
// bounds (9); lower and upper are then not looked at.
inline long BinaryBlockError(unsigned dimensions, std::int32_t lower, std::int32_t upper) noexcept
{
    const auto fits16Bits = [](std::int32_t n) { return n >= -32768 && n <= 32767; };
    if (dimensions == 0) return err::SubscriptOutOfRange;
    if (!fits16Bits(lower) || !fits16Bits(upper)) return err::Overflow;
    if (dimensions > 1 || upper < lower) return err::SubscriptOutOfRange;
    if (std::int64_t{upper} - lower + 1 > kMaxBinaryBytes) return err::Overflow;
    return 0;
}

}  // namespace brisel3::settings
