/*
 * Turns a block's answered trials into the percent and median that its feedback shows.
 */
#include "block/block_scores.h"

#include <cmath>
#include <vector>

#include "model/median.h"

namespace kolt {

std::int16_t Percent_Correct_Of(int correct, int trials) {
    if (trials <= 0) return 0;
    const double quotient = static_cast<double>(correct) / static_cast<double>(trials);
    return static_cast<std::int16_t>(std::nearbyint(quotient * 100.0));
}

void Score_Block(Block_State& state) {
    // Trial_Number names the trial to come: after 40 answers it is 41.
    const int trials = state.Trial_Number - 1;
    state.Percent_Correct = Percent_Correct_Of(state.Correct_Count, trials);
    std::vector<double> latencies;
    for (int i = 1; i <= trials; ++i)
        latencies.push_back(static_cast<double>(
            state.Trials.at(static_cast<std::size_t>(i)).Latency_Ms.value_or(0)));
    const double median_ms = Median(latencies);
    // The seconds keep the half that the whole milliseconds lose: a median of 612.5 gives 0.6125
    // and 612.
    state.Median_Latency = median_ms / 1000.0;
    state.Median_Latency_Ms = static_cast<std::int32_t>(std::nearbyint(median_ms));
}

}  // namespace kolt
