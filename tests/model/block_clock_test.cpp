// Block intervals: always from the tick clock, rounded once to whole milliseconds and never
// negative; the training block keeps them as single-precision seconds. A key is timed by its
// own event time wherever that is on the tick clock.
#include "model/block_clock.h"

#include <gtest/gtest.h>

#include <optional>

namespace kolt {
namespace {

TEST(Block_Clock, IntervalsComeFromTheTickClock) {
    using enum Block_Clock;
    struct Case {
        const char* what;
        Block_Clock clock;
        Block_Stamp from, to;  // microseconds
        double seconds;
        std::int64_t ms;
    } cases[] = {
        {"ticks", Tick_Count, {1'000'000'000}, {1'000'523'000}, 0.523, 523},
        {"ticks that ran back give 0", Tick_Count, {5'000'000}, {4'000'000}, 0, 0},
        // Stamps of 10.9 and 510.2 ms: truncated to whole milliseconds first, they would give
        // 500.
        {"the precise difference, rounded", Tick_Count, {10'900}, {510'200}, 0.499, 499},
        {"half a millisecond goes to the even one", Tick_Count, {0}, {523'500}, 0.524, 524},
        {"a difference of less than half a millisecond", Tick_Count, {100}, {400}, 0, 0},
        // Whatever the time of day, 480 ms stay 480 ms; only the seconds take the single
        // precision of the training block's clock.
        {"the training block's form",
         Seconds_Since_Midnight,
         {72'000'000'000},
         {72'000'480'000},
         0.48f,
         480},
        {"a long interval", Seconds_Since_Midnight, {0}, {2'343'000}, 2.343f, 2343},
        {"the training block's whole milliseconds",
         Seconds_Since_Midnight,
         {0},
         {2'342'700},
         2.343f,
         2343},
        {"never negative", Seconds_Since_Midnight, {500'000}, {100'000}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Interval_Seconds(c.clock, c.from, c.to), c.seconds);
        EXPECT_EQ(Interval_Ms(c.from, c.to), c.ms);
    }
}

TEST(Block_Clock, AKeyIsTimedByItsEventTimeWhereThatIsOnTheTickClock) {
    constexpr std::int64_t Wrap = std::int64_t{1} << 32;
    struct Case {
        const char* what;
        std::int64_t delivered_us;
        std::optional<std::uint32_t> event_ms;
        std::int64_t stamp_us;
    } cases[] = {
        // The key came within the millisecond its time names, and before its delivery.
        {"12 ms in the queues", 5'000'000'000, 4'999'988, 4'999'988'500},
        {"delivered within its millisecond", 5'000'000'400, 5'000'000, 5'000'000'200},
        {"as long as a key may wait", 5'000'000'000, 4'999'000, 4'999'000'500},
        {"no event time", 5'000'000'000, std::nullopt, 5'000'000'000},
        // Not on the tick clock's time base: the moment of delivery.
        {"later than its delivery", 5'000'000'000, 5'000'003, 5'000'000'000},
        {"longer ago than a key may wait", 5'000'000'000, 4'998'999, 5'000'000'000},
        {"another clock (time since the program started)", 5'000'000'000, 12'345, 5'000'000'000},
        // Only the low 32 bits of the event's milliseconds are given.
        {"after 49.7 days", (Wrap + 5'000'000) * 1000, 4'999'990, (Wrap + 4'999'990) * 1000 + 500},
        {"across the wrap of the low bits", (Wrap + 3) * 1000, 0xFFFF'FFFEu,
         (Wrap - 2) * 1000 + 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Key_Clock keys;
        EXPECT_EQ(keys.Stamp(c.delivered_us, c.event_ms).Tick_Us, c.stamp_us);
    }
}

// A key time keeps the low 32 bits of the server's milliseconds: it names the latest such
// millisecond up to the moment the key is seen, if that lies within the longest a key may wait.
TEST(Block_Clock, AKeyTimeOnTheTickClockAcrossTheWrapOfItsLowBits) {
    constexpr std::int64_t Wrap = std::int64_t{1} << 32;
    struct Case {
        const char* what;
        std::int64_t seen_ms;
        std::uint32_t time_ms;
        std::optional<std::int64_t> at_ms;
    } cases[] = {
        {"in the millisecond it is seen", 5'000, 5'000, 5'000},
        {"as long as a key may wait", 5'000, 4'000, 4'000},
        {"longer ago", 5'000, 3'999, std::nullopt},
        {"later than it is seen", 5'000, 5'001, std::nullopt},
        {"the last millisecond before the wrap", Wrap - 1, 0xFFFF'FFFFu, Wrap - 1},
        {"seen after the wrap, taken before it", Wrap + 3, 0xFFFF'FFFEu, Wrap - 2},
        {"taken at the wrap", Wrap + 3, 0, Wrap},
        {"seen just before the wrap, a time just after it", Wrap - 2, 1, std::nullopt},
        {"seen 1000 ms after the wrap, taken 1001 ms before", Wrap + 1'000, 0xFFFF'FFFFu,
         std::nullopt},
        {"seen after the second wrap", 2 * Wrap + 10, 0xFFFF'FFF6u, 2 * Wrap - 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<std::int64_t> at_us = Key_Time_Us(c.seen_ms * 1000 + 999, c.time_ms);
        EXPECT_EQ(at_us, c.at_ms ? std::optional(*c.at_ms * 1000) : std::nullopt);
    }
}

// Keys that are delivered 400 us after they came, at every point of their milliseconds: from
// them on, a key is placed within its millisecond by its delivery.
TEST(Block_Clock, WithinItsMillisecondAKeyIsPlacedByItsUsualDelivery) {
    Key_Clock keys;
    std::int64_t ms = 7'000'000;
    const auto key = [&](std::int64_t came_after_us, std::int64_t delivered_after_us) {
        ms += 500;
        const Block_Stamp stamp = keys.Stamp(ms * 1000 + came_after_us + delivered_after_us,
                                             static_cast<std::uint32_t>(ms));
        return static_cast<double>(stamp.Tick_Us - ms * 1000);  // from the event's millisecond
    };
    // The first keys: the middle of what their delivery leaves of the millisecond.
    EXPECT_EQ(key(100, 400), 250);
    for (const std::int64_t came : {200, 300, 400, 500, 600, 700, 800, 900}) key(came, 400);
    // Within the few microseconds that reading the usual delay off these keys allows.
    EXPECT_NEAR(key(100, 400), 100, 50);
    EXPECT_NEAR(key(900, 400), 900, 50);
    // A key held up in the queues lies within its millisecond all the same, and moves the
    // usual delay by little.
    EXPECT_EQ(key(300, 5'000), 1'000);
    EXPECT_NEAR(key(300, 400), 300, 100);
}

}  // namespace
}  // namespace kolt
