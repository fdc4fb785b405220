// The virtual time that every screen test relies on.
#include <gtest/gtest.h>

#include <string>

#include "support/virtual_platform.h"

namespace kolt {
namespace {

TEST(Virtual_Time, TimersFireInDueOrderAsTimeAdvances) {
    test::Virtual_Time time;
    std::string log;
    auto slow = time.Create_Timer();
    auto fast = time.Create_Timer();
    auto once = time.Create_Timer();
    slow->On_Fire([&] { log += "S" + std::to_string(time.Now_Ms() % 1000) + " "; });
    fast->On_Fire([&] { log += "F" + std::to_string(time.Now_Ms() % 1000) + " "; });
    once->On_Fire([&] {
        log += "O" + std::to_string(time.Now_Ms() % 1000) + " ";
        once->Set_Enabled(false);
        fast->Set_Interval(250);  // a new interval starts afresh from now
    });
    slow->Set_Interval(300);
    fast->Set_Interval(100);
    once->Set_Interval(300);
    for (auto* t : {slow.get(), fast.get(), once.get()}) t->Set_Enabled(true);
    time.Advance(700);
    // At 300 all three are due and fire in the order in which they were created and enabled. The
    // fast timer, restarted there with 250, comes at 550 and is next due at 800, before the slow
    // one at 900. The third has disabled itself, so it is missing at 600.
    EXPECT_EQ(log, "F100 F200 S300 F300 O300 F550 S600 ");
    EXPECT_EQ(time.Now_Ms() % 1000, 700);
    EXPECT_EQ(time.Next_Due() % 1000, 800);
}

TEST(Virtual_Time, DisabledAndZeroIntervalTimersNeverFire) {
    test::Virtual_Time time;
    int fired = 0;
    auto t = time.Create_Timer();
    t->On_Fire([&] { ++fired; });
    t->Set_Enabled(true);  // no interval yet
    time.Advance(1000);
    t->Set_Interval(10);
    // Disabled again before time moves, the timer misses the interval just set; until then it was
    // enabled without an interval.
    t->Set_Enabled(false);
    time.Advance(1000);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(time.Run_Until_Idle(), 0);
}

}  // namespace
}  // namespace kolt
