#include "settings/BinaryBlockLimits.h"

#include <gtest/gtest.h>

namespace brisel3::settings {

TEST(BinaryBlockError, ShapesAndBounds)
{
    struct Case {
        unsigned dimensions;
        std::int32_t lower, upper;
        long error;
    };
    const Case cases[] = {
        {1, 5, 7, 0},
        {1, 0, 0, 0},
        {1, -32768, -32768, 0},
        {1, 32767, 32767, 0},
        {1, 0, 32766, 0},        // 32767 bytes
        {1, -1, 32765, 0},       // 32767 bytes
        {0, 0, 0, 9},            // no bounds yet
        {1, 0, -1, 9},           // no elements
        {1, 10, 9, 9},
        {2, 0, 3, 9},            // more than one dimension
        {3, 1, 1, 9},
        {1, 0, 32767, 6},        // 32768 bytes
        {1, -1, 32766, 6},
        {1, -32768, 32767, 6},
        {1, -32769, 0, 6},       // a bound beyond 16 bits
        {1, 0, 32768, 6},
        {1, -32768, -32769, 6},  // empty, but the upper bound does not fit first
        {2, 0, 40000, 6},        // the bounds are read before the element
        {1, 100000, 99999, 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BinaryBlockError(c.dimensions, c.lower, c.upper), c.error)
            << c.dimensions << " dims, " << c.lower << ".." << c.upper;
}

}  // namespace brisel3::settings
