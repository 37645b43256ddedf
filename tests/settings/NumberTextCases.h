#pragma once
// Doubles with the number text they are stored as, and the 15-digit values they read back as
// through it; shared by the native tests and the registry tests under Wine.
#include <limits>
#include <string_view>

namespace brisel3::test {

struct NumberTextCase {
    double value;
    std::wstring_view text;
};

inline const NumberTextCase kNumberTextCases[] = {
    {0.0, L"0"},
    {-0.0, L"0"},
    {1.5, L"1.5"},
    {-2.0, L"-2"},
    {0.1 + 0.2, L"0.3"},
    {100.0, L"100"},
    {0.5, L"0.5"},
    {-0.25, L"-0.25"},
    {1234567.25, L"1234567.25"},
    {1234567.125, L"1234567.125"},
    {1.0 / 3, L"0.333333333333333"},
    {-2.0 / 3, L"-0.666666666666667"},
    {123456789012345.6, L"123456789012346"},
    {999999999999999.0, L"999999999999999"},
    {1e14, L"100000000000000"},
    {999999999999999.9, L"1E+15"},
    {1e15, L"1E+15"},
    {123456789012345678.0, L"1.23456789012346E+17"},
    {0.00001, L"0.00001"},
    {0.000123, L"0.000123"},
    {0.000001, L"1E-6"},
    {-0.0000025, L"-2.5E-6"},
    {1e300, L"1E+300"},
    {1e-300, L"1E-300"},
    {std::numeric_limits<double>::max(), L"1.79769313486232E+308"},
    {std::numeric_limits<double>::lowest(), L"-1.79769313486232E+308"},
    {std::numeric_limits<double>::min(), L"2.2250738585072E-308"},
    {std::numeric_limits<double>::denorm_min(), L"4.94065645841247E-324"},
    // A denormal has fewer digits of its own: these 15 are its exact value rounded.
    {1e-310, L"9.99999999999997E-311"},
    {std::numeric_limits<double>::infinity(), L"1.79769313486232E+308"},
    {-std::numeric_limits<double>::infinity(), L"-1.79769313486232E+308"},
    {std::numeric_limits<double>::quiet_NaN(), L"0"},
};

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
