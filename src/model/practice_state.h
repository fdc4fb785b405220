// What the practice and training blocks keep for the practice criteria and the
// practise-again screens: how many practice pairs (or training blocks) were started, and the
// last consistent and inconsistent practice block's percent correct and median latency.
#pragma once

#include <cstdint>
#include <optional>

namespace kolt {

struct Practice_State {
    std::int16_t Exposure_Count = 0;
    std::optional<std::int16_t> Consistent_Practice_Percent;
    std::optional<std::int32_t> Consistent_Practice_Median;
    std::optional<std::int16_t> Inconsistent_Practice_Percent;
    std::optional<std::int32_t> Inconsistent_Practice_Median;
};

}  // namespace kolt
