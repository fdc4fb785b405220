#include "model/block_clock.h"

#include <algorithm>

namespace kolt {
namespace {

std::int64_t Tick_Interval_Ms(const Block_Stamp& from, const Block_Stamp& to) {
    return std::max<std::int64_t>(0, to.Tick_Ms - from.Tick_Ms);
}

}  // namespace

Block_Stamp Take_Stamp(Platform& outside) {
    return {outside.Ticks.Now_Ms()};
}

double Interval_Seconds(Block_Clock clock, const Block_Stamp& from, const Block_Stamp& to) {
    const double seconds = static_cast<double>(Tick_Interval_Ms(from, to)) / 1000.0;
    if (clock == Block_Clock::Seconds_Since_Midnight) return static_cast<float>(seconds);
    return seconds;
}

std::int64_t Interval_Ms(const Block_Stamp& from, const Block_Stamp& to) {
    return Tick_Interval_Ms(from, to);
}

}  // namespace kolt
