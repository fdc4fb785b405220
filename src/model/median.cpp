/*
 * Sorts a copy and takes its middle: 300, 900, 400, 500 gives (400 + 500) / 2 = 450.
 */
#include "model/median.h"

#include <algorithm>

namespace kolt {

double Median(const std::vector<double>& latencies) {
    if (latencies.empty()) return 0;
    std::vector<double> sorted = latencies;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    if (n % 2 == 1) return sorted[n / 2];
    return (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0;
}

}  // namespace kolt
