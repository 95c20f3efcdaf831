#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

// The middle of a set of timings: steadier than the mean on a shared machine.
template <typename T> T Median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline double Milliseconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}
