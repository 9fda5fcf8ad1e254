#pragma once

#include <algorithm>
#include <vector>

namespace snoozle::bench {

// The smallest, middle and largest of a set of measurements.
struct Stats {
    double min = 0, median = 0, max = 0;
};

inline Stats stats(std::vector<double> values) {
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    return {values.front(), values[values.size() / 2], values.back()};
}

}  // namespace snoozle::bench
