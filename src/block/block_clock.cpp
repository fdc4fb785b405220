#include "block/block_clock.h"

#include <algorithm>
#include <cmath>

namespace kolt {

Block_Stamp Take_Stamp(Platform& outside) {
    return {outside.Ticks.Now_Us()};
}

Block_Stamp Take_Key_Stamp(Platform& outside, std::optional<std::uint32_t> event_time_ms) {
    const std::int64_t delivered_us = outside.Ticks.Now_Us();
    if (!event_time_ms) return {delivered_us};
    // The event time keeps only the low 32 bits of the milliseconds: it is the latest moment
    // at or before the delivery that has those bits, if that lies close enough before it.
    const std::int64_t delivered_ms = delivered_us / 1000;
    const std::uint32_t before_ms = static_cast<std::uint32_t>(delivered_ms) - *event_time_ms;
    if (before_ms > Longest_Key_Queueing_Ms) return {delivered_us};
    const std::int64_t from_us = (delivered_ms - before_ms) * 1000;
    const std::int64_t to_us = std::min(from_us + 1000, delivered_us);
    return {from_us + (to_us - from_us) / 2};
}

std::int64_t Interval_Ms(const Block_Stamp& from, const Block_Stamp& to) {
    const double ms = std::nearbyint(static_cast<double>(to.Tick_Us - from.Tick_Us) / 1000.0);
    return std::max<std::int64_t>(0, static_cast<std::int64_t>(ms));
}

double Interval_Seconds(Block_Clock clock, const Block_Stamp& from, const Block_Stamp& to) {
    const double seconds = static_cast<double>(Interval_Ms(from, to)) / 1000.0;
    if (clock == Block_Clock::Seconds_Since_Midnight) return static_cast<float>(seconds);
    return seconds;
}

}  // namespace kolt
