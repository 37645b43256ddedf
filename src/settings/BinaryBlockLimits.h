#pragma once
// The limits of a byte array that SaveBinary stores: one dimension with 16-bit bounds,
// at least one and at most 32767 bytes.
#include <cstdint>

namespace brisel3 {

inline constexpr long kMaxBinaryBytes = 32767;

// The run-time error number SaveBinary raises for an array of this shape, or 0 when it may
// be stored. The checks run in the order in which the array is read: the bounds of the first
// dimension as 16-bit integers (6), the element at the lower bound with a one-index bounds
// check (9), then the byte count in 16-bit arithmetic (6). dimensions 0 is an array without
// bounds (9); lower and upper are then not looked at.
long BinaryBlockError(unsigned dimensions, std::int32_t lower, std::int32_t upper) noexcept;

}  // namespace brisel3
