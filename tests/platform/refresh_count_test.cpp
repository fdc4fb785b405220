// A delay from an onset counted in refreshes: the first refresh at or after it, but a delay
// within 1 % of a period of a whole number of refreshes is that number.
#include <gtest/gtest.h>

#include "platform/display.h"

namespace kolt {
namespace {

TEST(Refreshes_After_Onset, WholeCountsWithinAHundredthOfAPeriod) {
    struct Case {
        std::int64_t delay_us;
        double period_us;
        std::int64_t refreshes;
    };
    const Case cases[] = {
        {500'000, 1e6 / 60, 30},      // exactly 30
        {500'000, 1e6 / 59.94, 30},   // 29.97: within a hundredth of 30
        {500'000, 16'666, 30},        // 30.0012, a little over
        {500'000, 16'835, 30},        // 29.70: the first at or after
        {500'000, 16'400, 31},        // 30.49
        {1'500'000, 1e6 / 144, 216},  // exactly 216
        {400'000, 1e6 / 75, 30},      // exactly 30
        {0, 1e6 / 60, 1},             // at once: the next refresh
        {5'000, 1e6 / 60, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Refreshes_After_Onset(c.delay_us, c.period_us), c.refreshes)
            << c.delay_us << " us at " << c.period_us << " us";
}

}  // namespace
}  // namespace kolt
