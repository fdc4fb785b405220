// The scores a block shows on its feedback screen: percent correct and median latency.
#pragma once

#include <cstdint>

#include "model/block_clock.h"
#include "model/block_state.h"

namespace kolt {

// 100 x correct / trials, the quotient taken first, to the nearest whole number with a half
// to the even one: 3 of 24 gives 12, 9 of 24 gives 38, 23 of 40 gives 57.
std::int16_t Percent_Correct_Of(int correct, int trials);

// Sets Percent_Correct, Median_Latency and Median_Latency_Ms from the answered trials
// 1..Trial_Number-1. The median is taken over whole milliseconds, so a median that falls on a
// half millisecond goes to the even one exactly.
void Score_Block(Block_State& state);

}  // namespace kolt
