#include "model/block_clock.h"

#include <algorithm>
#include <cmath>

namespace kolt {
namespace {

// Until this many keys have shown the usual delay, a key is placed in the middle of what is
// left of its millisecond.
constexpr std::size_t Fewest_Keys_To_Place = 5;

}  // namespace

Block_Stamp Take_Stamp(Platform& outside) {
    return {outside.Ticks.Now_Us()};
}

std::optional<std::int64_t> Key_Time_Us(std::int64_t seen_us, std::uint32_t time_ms) {
    const std::int64_t seen_ms = seen_us / 1000;
    const std::uint32_t before_ms = static_cast<std::uint32_t>(seen_ms) - time_ms;
    if (before_ms > Longest_Key_Queueing_Ms) return std::nullopt;
    return (seen_ms - before_ms) * 1000;
}

Block_Stamp Key_Clock::Stamp(std::int64_t delivered_us,
                             std::optional<std::uint32_t> event_time_ms) {
    const std::optional<std::int64_t> from =
        event_time_ms ? Key_Time_Us(delivered_us, *event_time_ms) : std::nullopt;
    if (!from) return {delivered_us};
    const std::int64_t from_us = *from;
    const std::int64_t to_us = std::min(from_us + 1000, delivered_us);

    // Keys come anywhere within a millisecond: past the start of theirs, they are delivered
    // after the usual queueing delay plus half a millisecond, as the middle of the last few
    // keys shows.
    const std::size_t known = std::min(count_, delivered_after_us_.size());
    auto recent = delivered_after_us_;
    delivered_after_us_[count_++ % delivered_after_us_.size()] = delivered_us - from_us;
    if (known < Fewest_Keys_To_Place) return {from_us + (to_us - from_us) / 2};
    const auto end = recent.begin() + static_cast<std::ptrdiff_t>(known);
    const auto middle = recent.begin() + static_cast<std::ptrdiff_t>(known / 2);
    std::nth_element(recent.begin(), middle, end);
    const std::int64_t queued_us = *middle - 500;
    return {std::clamp(delivered_us - queued_us, from_us, to_us)};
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
