#pragma once
// Doubles and the 15-digit values they read back as through their number text; shared by the
// native tests and the registry tests under Wine.
#include <limits>

namespace brisel3::test {

// Values that read back, through their text, as the 15-digit value given.
struct RoundTripCase {
    double value, readBack;
};

inline const RoundTripCase kRoundTripCases[] = {
    {1.5, 1.5},
    {-2.0, -2.0},
    {0.1 + 0.2, 0.3},
    {1e300, 1e300},
    {1e-300, 1e-300},
    {123456789012345678.0, 1.23456789012346e17},
    {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()},
    {std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest()},
    {std::numeric_limits<double>::min(), 2.2250738585072e-308},
    {std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::denorm_min()},
    {-std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min()},
    {1e-310, 1e-310},
    {3 * std::numeric_limits<double>::denorm_min(), 3 * std::numeric_limits<double>::denorm_min()},
    {-0.0, 0.0},
    {1.0 / 3, 0.333333333333333},
};

}  // namespace brisel3::test
