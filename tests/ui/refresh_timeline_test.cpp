// The refresh a timed frame is presented for: the first whose time, on the line through the
// middle of the server's reports, lies at least a small margin (600 us) after the frame's moment.
#include <gtest/gtest.h>

#include "ui/x_present.h"

namespace kolt {
namespace {

TEST(Refresh_Timeline, TheFirstRefreshAMarginAfterTheMomentOnTheLineThroughTheReports) {
    Refresh_Timeline timeline;
    EXPECT_FALSE(timeline.Known());
    // Refreshes 100 to 110 every 16 667 us from 1 000 000 us, reported up to 600 us late, and
    // refresh 104 reported 400 us early (a server that fires its refreshes by the millisecond).
    for (std::uint64_t msc = 100; msc <= 110; ++msc) {
        const std::int64_t at = 1'000'000 + static_cast<std::int64_t>(msc - 100) * 16'667;
        const std::int64_t off = msc == 104 ? -400 : static_cast<std::int64_t>(msc % 3) * 300;
        timeline.Add(msc, at + (msc == 100 || msc == 110 ? 0 : off));
    }
    ASSERT_TRUE(timeline.Known());
    EXPECT_NEAR(timeline.Period_Us(), 16'667, 1);
    struct Case {
        std::int64_t due_us;
        std::uint64_t msc;
    };
    // Refresh 112 lies at 1 200 015 us, 11 us from its nominal moment: the early and late
    // reports leave the line where most reports put it.
    const Case cases[] = {
        {1'190'000, 112},  // within the refresh before it
        {1'199'414, 112},  // the margin before it
        {1'199'415, 113},  // a microsecond later: the next
        {1'199'000, 112},
    };
    for (const Case& c : cases) {
        const auto [msc, at] = timeline.First_At_Or_After(c.due_us);
        EXPECT_EQ(msc, c.msc) << c.due_us;
        EXPECT_GE(at, c.due_us);
        EXPECT_LT(static_cast<double>(at - c.due_us), timeline.Period_Us() + 600 + 1);
    }
}

TEST(Refresh_Timeline, ACountThatGoesBackStartsAnew) {
    Refresh_Timeline timeline;
    timeline.Add(500, 1'000'000);
    timeline.Add(501, 1'016'667);
    ASSERT_TRUE(timeline.Known());
    // Another output's count: the old line would put its refreshes nowhere near.
    timeline.Add(20, 1'050'000);
    EXPECT_FALSE(timeline.Known());
    timeline.Add(21, 1'066'667);
    EXPECT_EQ(timeline.First_At_Or_After(1'070'000).first, 22u);
}

}  // namespace
}  // namespace kolt
