#pragma once

#include <climits>
#include <cmath>

// Truncates toward zero like a C cast, but keeps out-of-range and non-finite
// values (a zero scroll limit gives an infinite scale) inside int.
inline int TruncateToInt(double value) {
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

// Narrows a wide sum or product of scroll values back into int.
inline int ClampToInt(long long value) {
    return static_cast<int>(value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : value);
}
