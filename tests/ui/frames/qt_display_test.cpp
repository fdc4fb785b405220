// The display on the real widgets: a frame is painted at once, held until its moment and only
// then handed over; a key carries the input system's own time of the key.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QTest>

#include "support/block_run.h"
#include "ui/frames/qt_display.h"
#include "ui/widgets/screen_view.h"

namespace kolt {
namespace {

// Notes when a widget was last painted.
struct Paint_Watch : QObject {
    Tick_Clock& clock;
    std::int64_t painted_us = 0;
    explicit Paint_Watch(Tick_Clock& c) : clock(c) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted_us = clock.Now_Us();
        return QObject::eventFilter(watched, event);
    }
};

TEST(Qt_Display, AFrameIsPaintedAtOnceAndHandedOverAtItsMoment) {
    Steady_Tick_Clock clock;
    Frame_Pacer pacer(clock);
    Qt_Display display(pacer);
    test::Block_Run run(test::Block_Settings(6));
    run.Open();
    Screen_View view(run.Screen());
    view.Show_Full_Screen();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    display.Set_View(&view);
    auto* label = view.findChild<QLabel*>("Instruct1");
    Paint_Watch watch(clock);
    label->installEventFilter(&watch);

    // The screen shows its instructions; the frame is due 30 ms from now.
    run.Screen()["Instruct1"].Visible = true;
    const std::int64_t due = clock.Now_Us() + 30'000;
    display.Present(due, std::nullopt, [](std::optional<Frame_Onset>) {});
    const std::int64_t returned = clock.Now_Us();
    EXPECT_TRUE(label->isVisible());
    // Painted at once, not by the event loop later, and held, drawn, until its moment (less
    // the few milliseconds at most that handing it over is reckoned to take). How soon after
    // its moment it came is measured by the timing benchmark: a busy machine may be late.
    ASSERT_GT(watch.painted_us, 0);
    EXPECT_LE(watch.painted_us, returned);
    EXPECT_GE(returned, due - 5'000);
}

// A timer that ends at a frame fires ahead of its moment, so that its handler can set up and
// draw the frame, and the display holds the frame until the moment.
TEST(Qt_Display, AFramesTimerFiresAheadAndItsFrameIsHeldToTheMoment) {
    Steady_Tick_Clock clock;
    Frame_Pacer pacer(clock);
    Qt_Timer_Factory timers(clock, pacer);
    Qt_Display display(pacer);
    auto timer = timers.Create_Timer();
    timer->Set_Interval(100);
    std::int64_t due = 0, presented = 0;
    timer->On_Fire([&] {
        due = timer->Due_Us();
        timer->Set_Enabled(false);
        display.Present(due, std::nullopt, [](std::optional<Frame_Onset>) {});
        presented = clock.Now_Us();
    });
    const std::int64_t start = clock.Now_Us() - 30'000;  // the wait began 30 ms ago
    timer->Set_Enabled_From(start);
    // The bound only guards against a hang. A busy machine may fire the timer late, past its
    // lead: that the lead is there is checked, how well it serves is measured by the benchmark.
    ASSERT_TRUE(QTest::qWaitFor([&] { return presented > 0; }, 60'000));
    EXPECT_EQ(due, start + 100'000);
    EXPECT_GT(pacer.Lead_Us(), 0);
    EXPECT_GE(presented, due - 5'000);
}

// The lead follows what is left to do once a frame's timer fires: one slow drawing among quick
// ones (frames drawn ahead) does not keep every later frame ahead by it; a second one does.
TEST(Frame_Pacer, OneSlowDrawingDoesNotKeepTheLead) {
    test::Virtual_Time time;
    Frame_Pacer pacer(time);
    const auto frame = [&](std::int64_t drawing_ms) {
        pacer.Timer_Fired(time.Now_Us());
        time.Pass(drawing_ms);
        pacer.Drawn();
        time.Pass(100);
    };
    for (int k = 0; k < 4; ++k) frame(1);
    const std::int64_t quick_us = pacer.Lead_Us();
    EXPECT_LT(quick_us, 10'000);
    frame(40);
    EXPECT_EQ(pacer.Lead_Us(), quick_us);
    for (int k = 0; k < 4; ++k) frame(1);
    EXPECT_EQ(pacer.Lead_Us(), quick_us);
    frame(40);
    EXPECT_EQ(pacer.Lead_Us(), quick_us + 39'000);
}

TEST(Qt_Display, AKeyCarriesItsOwnTimeWhereTheInputSystemGivesOne) {
    QKeyEvent timed(QEvent::KeyPress, Qt::Key_D, Qt::NoModifier, "d");
    // The X server's milliseconds, 32 bits of them.
    timed.setTimestamp(4'000'000'123u);
    EXPECT_EQ(To_Key_Event(timed).Time_Ms, 4'000'000'123u);
    QKeyEvent untimed(QEvent::KeyPress, Qt::Key_D, Qt::NoModifier, "d");
    untimed.setTimestamp(0);
    EXPECT_EQ(To_Key_Event(untimed).Time_Ms, std::nullopt);
}

}  // namespace
}  // namespace kolt
