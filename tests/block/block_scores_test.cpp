// The block's percent correct and median latency as the feedback shows them.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "block/block_scores.h"

namespace kolt {
namespace {

TEST(Block_Scores, PercentCorrectRoundsTheQuotientTimes100HalfToEven) {
    struct Case {
        int correct, trials, percent;
    } cases[] = {{23, 24, 96}, {3, 24, 12}, {9, 24, 38}, {23, 40, 57}, {24, 24, 100},
                 {0, 48, 0},   {1, 8, 12},  {5, 8, 62},  {7, 8, 88}};
    for (const Case& c : cases)
        EXPECT_EQ(Percent_Correct_Of(c.correct, c.trials), c.percent)
            << c.correct << " of " << c.trials;
}

Block_State Answered(const std::vector<std::int64_t>& latencies_ms) {
    Block_State state;
    state.Trials.resize(latencies_ms.size() + 2);
    for (std::size_t i = 0; i < latencies_ms.size(); ++i)
        state.Trials[i + 1].Latency_Ms = latencies_ms[i];
    state.Trial_Number = static_cast<int>(latencies_ms.size()) + 1;
    return state;
}

TEST(Block_Scores, MedianOfTheBlocksLatencies) {
    std::vector<std::int64_t> latencies(24);
    std::iota(latencies.begin(), latencies.end(), 0);
    for (auto& l : latencies) l = 300 + 10 * l;  // 300, 310, ..., 530
    std::rotate(latencies.begin(), latencies.begin() + 7, latencies.end());
    std::swap(latencies[0], latencies[20]);
    Block_State state = Answered(latencies);
    Score_Block(state);
    EXPECT_EQ(state.Median_Latency_Ms, 415);
    EXPECT_DOUBLE_EQ(state.Median_Latency, 0.415);
    // The trial order of the latencies is left as it was.
    EXPECT_EQ(state.Trials[1].Latency_Ms, latencies[0]);

    // A median on a half millisecond goes to the even one.
    for (auto [low, high, ms] : {std::tuple{410, 411, 410}, {411, 412, 412}}) {
        std::vector<std::int64_t> halves(12, 300);
        halves.resize(24, 900);
        halves[11] = low;
        halves[12] = high;
        Block_State half = Answered(halves);
        Score_Block(half);
        EXPECT_EQ(half.Median_Latency_Ms, ms);
    }
}

}  // namespace
}  // namespace kolt
