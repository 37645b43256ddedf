/*
 * Maps an array's shape to an error number or 0; the first failing check decides which error is
 * reported.
 */
#include "settings/BinaryBlockLimits.h"

#include "shared/ErrorNumbers.h"

namespace brisel3 {

namespace {
bool Fits16Bits(std::int32_t n) noexcept { return n >= -32768 && n <= 32767; }
}  // namespace

long BinaryBlockError(unsigned dimensions, std::int32_t lower, std::int32_t upper) noexcept
{
    if (dimensions == 0) return err::SubscriptOutOfRange;
    if (!Fits16Bits(lower) || !Fits16Bits(upper)) return err::Overflow;
    if (dimensions > 1 || upper < lower) return err::SubscriptOutOfRange;
    // Bounds that fit can still span too much: 0 to 32767 is 32768 bytes and overflows.
    if (std::int64_t{upper} - lower + 1 > kMaxBinaryBytes) return err::Overflow;
    return 0;
}

}  // namespace brisel3
