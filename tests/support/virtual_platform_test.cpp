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
    EXPECT_EQ(log, "F100 F200 S300 F300 O300 F550 S600 ");
    EXPECT_EQ(time.Now_Ms() % 1000, 700);
    EXPECT_EQ(time.Next_Due() % 1000, 800);
}

// A call at a moment (a display's report) comes once, in time order with the timers, before
// those due in its millisecond; time waits for it as for a timer.
TEST(Virtual_Time, CallsAtAMomentComeOnceInTimeOrder) {
    test::Virtual_Time time;
    std::string log;
    auto timer = time.Create_Timer();
    timer->On_Fire([&] { log += "T" + std::to_string(time.Now_Ms() % 1000) + " "; });
    timer->Set_Interval(100);
    timer->Set_Enabled(true);
    const std::int64_t start = time.Now_Ms();
    time.At(start + 250, [&] { log += "B" + std::to_string(time.Now_Ms() % 1000) + " "; });
    time.At(start + 200, [&] { log += "A" + std::to_string(time.Now_Ms() % 1000) + " "; });
    EXPECT_EQ(time.Next_Due(), start + 100);
    time.Advance(300);
    EXPECT_EQ(log, "T100 A200 T200 B250 T300 ");
    timer->Set_Enabled(false);
    time.At(time.Now_Ms() + 40, [&] { log += "C "; });
    EXPECT_EQ(time.Run_Until_Idle(), 40);
    EXPECT_EQ(time.Run_Until_Idle(), 0);
    EXPECT_EQ(log, "T100 A200 T200 B250 T300 C ");
}

TEST(Virtual_Time, DisabledAndZeroIntervalTimersNeverFire) {
    test::Virtual_Time time;
    int fired = 0;
    auto t = time.Create_Timer();
    t->On_Fire([&] { ++fired; });
    t->Set_Enabled(true);  // no interval yet
    time.Advance(1000);
    t->Set_Interval(10);
    t->Set_Enabled(false);
    time.Advance(1000);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(time.Run_Until_Idle(), 0);
}

}  // namespace
}  // namespace kolt
