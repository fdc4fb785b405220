/*
 * Checks Median against small hand-worked lists, then against shuffled blocks whose median is
 * known from their length alone. An empty list gives 0, and an even count gives the mean of the
 * middle two.
 */
#include "model/median.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

namespace kolt {
namespace {

TEST(Median, OrdinaryMedianOfTheLatencies) {
    const struct {
        std::vector<double> latencies;
        double median;
    } cases[] = {
        {{}, 0},
        {{0.7}, 0.7},
        {{3, 1, 2}, 2},
        {{1, 2, 3, 4, 5, 6}, 3.5},
        {{0.5, 0.5, 0.5, 0.9}, 0.5},
        {{0.4, 0, 0.6, 0.2}, 0.3},  // a latency of 0 counts like any other
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(Median(c.latencies), c.median);
}

TEST(Median, BlockOfShuffledLatenciesKeepsTheCallersOrder) {
    for (int n : {6, 8, 10, 12}) {
        std::vector<double> latencies(4 * n);
        std::iota(latencies.begin(), latencies.end(), 1.0);
        // Seeded with n, so that a failing order comes back on the next run.
        std::shuffle(latencies.begin(), latencies.end(), std::mt19937(static_cast<unsigned>(n)));
        // For n = 6 the values are 1 to 24, the middle two 12 and 13, the median 12.5.
        const std::vector<double> before = latencies;
        // The mean of the 2N-th and (2N+1)-th smallest.
        EXPECT_DOUBLE_EQ(Median(latencies), 2.0 * n + 0.5) << n;
        EXPECT_EQ(latencies, before);
    }
}

}  // namespace
}  // namespace kolt
