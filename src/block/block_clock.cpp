#include "block/block_clock.h"

#include <algorithm>
#include <cmath>

namespace kolt {
namespace {

std::int64_t Tick_Interval_Ms(const Block_Stamp& from, const Block_Stamp& to) {
    return std::max<std::int64_t>(0, to.Tick_Ms - from.Tick_Ms);
}

float Day_Interval_Seconds(const Block_Stamp& from, const Block_Stamp& to) {
    const float day = to.Day_Seconds - from.Day_Seconds;
    const double ticks = static_cast<double>(Tick_Interval_Ms(from, to)) / 1000.0;
    if (day >= 0 && std::fabs(static_cast<double>(day) - ticks) <= Day_Clock_Tolerance_S)
        return day;
    return static_cast<float>(ticks);
}

}  // namespace

Block_Stamp Take_Stamp(Block_Clock clock, Platform& outside) {
    Block_Stamp stamp;
    stamp.Tick_Ms = outside.Ticks.Now_Ms();
    if (clock == Block_Clock::Seconds_Since_Midnight)
        stamp.Day_Seconds = outside.Day.Seconds_Since_Midnight();
    return stamp;
}

double Interval_Seconds(Block_Clock clock, const Block_Stamp& from, const Block_Stamp& to) {
    if (clock == Block_Clock::Seconds_Since_Midnight) return Day_Interval_Seconds(from, to);
    return static_cast<double>(Tick_Interval_Ms(from, to)) / 1000.0;
}

std::int64_t Interval_Ms(Block_Clock clock, const Block_Stamp& from, const Block_Stamp& to) {
    if (clock == Block_Clock::Tick_Count) return Tick_Interval_Ms(from, to);
    // The product is formed in the clock's single precision, as the interval was.
    const float ms = 1000.0f * Day_Interval_Seconds(from, to);
    return static_cast<std::int64_t>(std::nearbyint(ms));
}

}  // namespace kolt
