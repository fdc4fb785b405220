// The intervals of the two block clocks: the tick clock's whole milliseconds, the day
// clock's single-precision steps, and the tick clock wherever the day clock cannot be
// believed.
#include "block/block_clock.h"

#include <gtest/gtest.h>

namespace kolt {
namespace {

TEST(Block_Clock, IntervalsOfTheTwoClocks) {
    using enum Block_Clock;
    struct Case {
        const char* what;
        Block_Clock clock;
        Block_Stamp from, to;
        double seconds;  // a single-precision number on the day clock
        std::int64_t ms;
    } cases[] = {
        {"ticks", Tick_Count, {1'000'000, 0}, {1'000'523, 0}, 0.523, 523},
        {"ticks that ran back give 0", Tick_Count, {5000, 0}, {4000, 0}, 0, 0},
        // Seconds since midnight keep their single-precision steps: 1/128 s after 18:12, so
        // 480 ms read at 20:00 are 476.5625 ms and listed as 477.
        {"the day clock's steps",
         Seconds_Since_Midnight,
         {0, 72000.0f},
         {480, 72000.48f},
         0.4765625,
         477},
        {"1/256 s at ten o'clock",
         Seconds_Since_Midnight,
         {0, 36000.0f},
         {2343, 36002.3431f},
         2.34375,
         2344},
        // The product of exactly a half goes to the even millisecond.
        {"512.5 ms", Seconds_Since_Midnight, {0, 0.0f}, {512, 0.5125f}, 0.5125f, 512},
        {"513.5 ms", Seconds_Since_Midnight, {0, 0.0f}, {514, 0.5135f}, 0.5135f, 514},
        // Where the two clocks disagree, the tick clock holds.
        {"midnight", Seconds_Since_Midnight, {0, 86399.75f}, {500, 0.25f}, 0.5, 500},
        {"the clock set back an hour",
         Seconds_Since_Midnight,
         {0, 36000.5f},
         {400, 32400.9f},
         0.4f,
         400},
        {"the clock set on an hour",
         Seconds_Since_Midnight,
         {0, 36000.5f},
         {400, 39600.9f},
         0.4f,
         400},
        {"the clock set back a fifth of a second",
         Seconds_Since_Midnight,
         {0, 100.0f},
         {400, 100.2f},
         0.4f,
         400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Interval_Seconds(c.clock, c.from, c.to), c.seconds);
        EXPECT_EQ(Interval_Ms(c.clock, c.from, c.to), c.ms);
    }
}

}  // namespace
}  // namespace kolt
