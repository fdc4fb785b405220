// A delay from an onset counted in refreshes: the first refresh at or after it, but a delay
// within 1 % of a period of a whole number of refreshes is that number.
#include <gtest/gtest.h>

#include "platform/display.h"

namespace kolt {
namespace {

TEST(Refreshes_After_Onset, WholeCountsWithinAHundredthOfAPeriodOrWhatThePeriodMayBeOff) {
    struct Case {
        std::int64_t delay_us;
        double period_us;
        double period_error_us;
        std::int64_t refreshes;
    };
    const Case cases[] = {
        {500'000, 1e6 / 60, 0, 30},      // exactly 30
        {500'000, 1e6 / 59.94, 0, 30},   // 29.97: the first at or after
        {500'000, 16'666, 0, 30},        // 30.0012, a little over
        {500'000, 16'835, 0, 30},        // 29.70: the first at or after
        {500'000, 16'400, 0, 31},        // 30.49
        {1'500'000, 1e6 / 144, 0, 216},  // exactly 216
        {400'000, 1e6 / 75, 0, 30},      // exactly 30
        {0, 1e6 / 60, 0, 1},             // at once: the next refresh
        {5'000, 1e6 / 60, 0, 1},
        // A period learnt 27 us short of 60 Hz: 30.05, a whole 30 where it may be off by 50 us,
        // but not where it is known to a microsecond.
        {500'000, 16'640, 50, 30},
        {500'000, 16'640, 1, 31},
        {500'000, 16'400, 50, 31},  // 61 Hz is another rate
    };
    for (const Case& c : cases)
        EXPECT_EQ(Refreshes_After_Onset(c.delay_us, c.period_us, c.period_error_us), c.refreshes)
            << c.delay_us << " us at " << c.period_us << " +- " << c.period_error_us << " us";
}

}  // namespace
}  // namespace kolt
