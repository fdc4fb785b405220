// Block intervals: always the tick clock's whole milliseconds, never negative; the training
// block keeps them as single-precision seconds.
#include "model/block_clock.h"

#include <gtest/gtest.h>

namespace kolt {
namespace {

TEST(Block_Clock, IntervalsComeFromTheTickClock) {
    using enum Block_Clock;
    struct Case {
        const char* what;
        Block_Clock clock;
        Block_Stamp from, to;
        double seconds;
        std::int64_t ms;
    } cases[] = {
        {"ticks", Tick_Count, {1'000'000}, {1'000'523}, 0.523, 523},
        {"ticks that ran back give 0", Tick_Count, {5000}, {4000}, 0, 0},
        // Whatever the time of day, 480 ms stay 480 ms; only the seconds take the single
        // precision of the training block's clock.
        {"the training block's form",
         Seconds_Since_Midnight,
         {72'000'000},
         {72'000'480},
         0.48f,
         480},
        {"a long interval", Seconds_Since_Midnight, {0}, {2'343}, 2.343f, 2343},
        {"never negative", Seconds_Since_Midnight, {500}, {100}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Interval_Seconds(c.clock, c.from, c.to), c.seconds);
        EXPECT_EQ(Interval_Ms(c.from, c.to), c.ms);
    }
}

}  // namespace
}  // namespace kolt
