/*
 * Plays the start screen's opening animation on virtual time and checks where its controls stand,
 * which steps are running and when each one ends. The fixture loads the screen and notes the
 * moment, and the tests then move the clock relative to it, so that the screen's timers fire while
 * time is being advanced. Positions and running steps are read back between those moves. The last
 * tests close the screen by key or button and check that no timer is left, first on the screen
 * alone and then through the whole program.
 */
#include "screens/start_screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <vector>

#include "app/app.h"
#include "support/virtual_platform.h"

namespace kolt {
namespace {

class Start_Screen_Test : public ::testing::Test {
  protected:
    Start_Screen_Test() : experiment(platform.platform, {}), screen(experiment, "pics") {
        screen.On_Closed([this] { ++closed; });
        screen.Load();
        loaded_at = platform.time.Now_Ms();
    }
    // Moves virtual time to the moment of tick n after loading.
    void To_Tick(std::int64_t n) {
        // The target is counted from loading and not from the last call, so rounding does not add
        // up over several calls. Ticks have to be asked for in rising order, because time would
        // otherwise have to move backwards.
        platform.time.Advance(loaded_at + Start_Screen::Tick_Time_Ms(n) - platform.time.Now_Ms());
    }
    // Moves time on a millisecond at a time until the condition holds.
    void Until(const std::function<bool()>& condition) {
        // Single milliseconds make it stop at the first one where the condition holds, and a
        // condition that already holds moves no time. The limit is two minutes of virtual time. A
        // failed assertion here leaves only this helper, and the calling test goes on.
        for (int ms = 0; ms < 120'000 && !condition(); ++ms) platform.time.Advance(1);
        ASSERT_TRUE(condition());
    }
    const Twips_Rect& Place(const char* name) { return screen[name].Place; }
    bool Shown(const char* name) { return screen[name].Visible; }

    test::Virtual_Platform platform;
    Experiment experiment;
    Start_Screen screen;
    std::int64_t loaded_at = 0;
    int closed = 0;
};

TEST_F(Start_Screen_Test, RunsSixtyFourStepEventsASecond) {
    for (const char* hidden :
         {"Label1", "Label2", "Label3", "Label4", "Label5", "Label7", "Frame1", "Command1"})
        EXPECT_FALSE(Shown(hidden)) << hidden;
    To_Tick(1);
    EXPECT_TRUE(Shown("Label1"));
    EXPECT_EQ(Place("Label1").Top, -1900);
    EXPECT_TRUE(Shown("Frame1"));
    To_Tick(23);
    EXPECT_TRUE(screen.Running(Start_Step::First_Word_Drops_In));
    To_Tick(24);  // the first word's last step takes it one step beyond its limit
    // The word moves 100 twips an event: from -1900 at tick 1, 23 more events bring it to 400.
    EXPECT_EQ(Place("Label1").Top, 400);
    EXPECT_FALSE(screen.Running(Start_Step::First_Word_Drops_In));
    EXPECT_TRUE(screen.Running(Start_Step::Second_Word_Slides_In));
    // The second word's first move comes with the next event, not with the one that ended the
    // first word. That is why the 40 events left in the first second put it at -6000 + 6000 = 0.
    EXPECT_FALSE(Shown("Label2"));
    // One second after loading 64 events have run: 24 of the first word, 40 of the second.
    platform.time.Advance(loaded_at + 1000 - platform.time.Now_Ms());
    EXPECT_EQ(Place("Label2").Left, -6000 + 40 * 150);
    // The picture button stays hidden until the fourth word is in place (tick 217), then grows.
    To_Tick(217);
    EXPECT_EQ(Place("Label4").Top, 7300);
    EXPECT_FALSE(Shown("Command1"));
    To_Tick(218);
    EXPECT_TRUE(Shown("Command1"));
    EXPECT_EQ(Place("Command1").Width, 25);
    EXPECT_EQ(Place("Command1").Height, 20);
    To_Tick(217 + 87);
    // 87 events of 25 twips give the full width of 2175. The height would reach 1740 at 20 twips
    // an event, but it is expected to stop at 1695.
    EXPECT_EQ(Place("Command1").Width, 2175);
    EXPECT_EQ(Place("Command1").Height, 1695);
    EXPECT_FALSE(screen.Running(Start_Step::Picture_Button_Grows));
}

TEST_F(Start_Screen_Test, EveryStepEndsWhereItShould) {
    Until([&] {
        return screen.Running(Start_Step::Pictures_Take_Turns);
    });  // the pictures take turns: the animation is at rest
    // This wait works only after the one before it: a step that has not begun is not running
    // either, so on its own it would be met at once.
    Until([&] { return !screen.Running(Start_Step::Caption_Panel_Slides_In); });
    const struct {
        const char* name;
        Twips_Rect place;
    } ends[] = {
        {"Label1", {6960, 12060, 5415, 2175}}, {"Label2", {6150, 12060, 6975, 1815}},
        {"Label3", {5250, 12020, 8535, 2055}}, {"Label4", {6000, 12100, 7215, 2175}},
        {"Frame1", {120, 600, 3970, 4440}},    {"Label8", {4320, 620, 10815, 615}},
        {"Label9", {4320, 1320, 10815, 2060}}, {"Label10", {4320, 3480, 10815, 560}},
        {"Label11", {4320, 4200, 10815, 810}}, {"Command1", {120, 5280, 2175, 1695}},
        {"Frame2", {4320, 5280, 8895, 5655}},  {"Frame3", {2520, 5260, 1575, 5655}},
        {"Frame4", {13440, 5260, 1695, 5655}}, {"Frame5", {120, 7080, 2175, 3855}},
    };
    for (const auto& e : ends) {
        const Twips_Rect& p = Place(e.name);
        EXPECT_EQ(std::tuple(p.Left, p.Top, p.Width, p.Height),
                  std::tuple(e.place.Left, e.place.Top, e.place.Width, e.place.Height))
            << e.name;
        // The words that dropped out count as visible too: they were only moved down, to a top of
        // about 12060, and not hidden.
        EXPECT_TRUE(Shown(e.name)) << e.name;
    }
    for (std::size_t step = 0; step < Start_Step_Count; ++step) {
        const auto s = static_cast<Start_Step>(step);
        // These three go on until the screen closes, so they are left out of the check that
        // everything has ended.
        if (s == Start_Step::Top_Banner_Scrolls || s == Start_Step::Bottom_Banner_Scrolls ||
            s == Start_Step::Pictures_Take_Turns)
            continue;
        EXPECT_FALSE(screen.Running(s)) << step;
    }
    EXPECT_EQ(screen["Image4"].Picture_Path, "pics/start_picture_1.png");
}

// Each step's pace (its start, step and limit) and the step that follows it show in the
// moment it ends, in milliseconds after loading.
TEST_F(Start_Screen_Test, EachStepEndsOnSchedule) {
    using enum Start_Step;
    // Ticks are 15.625 milliseconds apart and the moments are rounded up: tick 105 falls at
    // 1640.625, so the second word ends at 1641. Steps can overlap. The picture button starts
    // growing at tick 218, while the emblem panel ends only at 3485, which is tick 223.
    const std::pair<Start_Step, std::int64_t> schedule[] = {
        {First_Word_Drops_In, 375},       {Second_Word_Slides_In, 1641},
        {Third_Word_Slides_In, 2657},     {Fourth_Word_Rises_In, 3391},
        {Emblem_Panel_Grows, 3485},       {Picture_Button_Grows, 4750},
        {Pause_After_Words, 5391},        {Fourth_Word_Drops_Out, 6125},
        {Third_Word_Drops_Out, 7235},     {Second_Word_Drops_Out, 8688},
        {First_Word_Drops_Out, 10516},    {Title_Line_Slides_Down, 11797},
        {Welcome_Text_Unrolls, 15032},    {Notice_Text_Unrolls, 15922},
        {Note_Text_Unrolls, 17204},       {Pause_After_Texts, 19204},
        {Picture_Frame_Grows, 23625},     {Side_Bars_Rise, 30860},
        {Caption_Panel_Slides_In, 32532},
    };
    std::vector<std::int64_t> ended(Start_Step_Count, -1);
    std::vector<bool> was_running(Start_Step_Count, false);
    for (std::int64_t ms = 0; ms <= 40'000; ++ms) {
        for (std::size_t step = 0; step < Start_Step_Count; ++step) {
            const bool running = screen.Running(static_cast<Start_Step>(step));
            // Records the first change from running to stopped. A step that never stops keeps -1
            // and so fails against the schedule. The loop runs to 40 seconds, well past the last
            // end at 32532.
            if (was_running[step] && !running && ended[step] < 0) ended[step] = ms;
            was_running[step] = running;
        }
        platform.time.Advance(loaded_at + ms + 1 - platform.time.Now_Ms());
    }
    for (const auto& [step, at] : schedule)
        EXPECT_EQ(ended[static_cast<std::size_t>(step)], at) << static_cast<int>(step);
    // The banners scroll and the pictures take turns until the screen closes.
    for (Start_Step step : {Top_Banner_Scrolls, Bottom_Banner_Scrolls, Pictures_Take_Turns})
        EXPECT_TRUE(screen.Running(step)) << static_cast<int>(step);
}

TEST_F(Start_Screen_Test, BannersWrapAndPicturesTakeTurns) {
    Until([&] { return Shown("Label5"); });  // the first event of both banners
    // Both banners are sampled whenever the upper one moves, so the two lists match index by index
    // only because the banners move in the same events.
    std::vector<int> top{Place("Label5").Left}, bottom{Place("Label7").Left};
    while (top.size() < 360) {
        const int before = top.back();
        Until([&] { return Place("Label5").Left != before; });
        top.push_back(Place("Label5").Left);
        bottom.push_back(Place("Label7").Left);
    }
    EXPECT_EQ(top[0], -1950);
    // From -1950, 349 moves of 50 twips lead to 15500, and the next event wraps round to -2000.
    EXPECT_EQ(top[349], 15500);
    EXPECT_EQ(top[350], -2000);
    EXPECT_EQ(top[351], -1950);
    EXPECT_EQ(bottom[0], 15850);
    // The lower banner runs the other way and starts further out than it returns to: 357 moves
    // take it from 15850 to -2000, after which it begins again at 15500.
    EXPECT_EQ(bottom[357], -2000);
    EXPECT_EQ(bottom[358], 15500);
    EXPECT_EQ(bottom[359], 15450);

    Until([&] { return screen.Running(Start_Step::Pictures_Take_Turns); });
    // Counts as the start of the turns only if the wait above really had to wait, so the banner
    // samples must be finished before the pictures begin. The first picture then stays for 10
    // seconds, and later changes come every 5.
    const std::int64_t turns_from = platform.time.Now_Ms();
    const auto at = [&](std::int64_t ms) {
        platform.time.Advance(turns_from + ms - platform.time.Now_Ms());
    };
    const auto showing = [&] { return std::pair(Shown("Image4"), Shown("Image1")); };
    EXPECT_EQ(showing(), std::pair(true, false));
    at(9999);
    EXPECT_EQ(showing(), std::pair(true, false));
    at(10000);
    EXPECT_EQ(showing(), std::pair(false, true));
    at(15000);
    EXPECT_EQ(showing(), std::pair(true, false));
    at(20000);
    EXPECT_EQ(showing(), std::pair(false, true));
}

TEST_F(Start_Screen_Test, AReleasedKeyOrThePictureButtonClosesIt) {
    To_Tick(3);
    screen.Click("Command1");  // hidden: no click reaches it
    EXPECT_EQ(closed, 0);
    screen.Key_Release({'x', false});
    EXPECT_EQ(closed, 1);
    // Its timers stop with it.
    const int top = Place("Label1").Top;
    platform.time.Advance(60'000);
    EXPECT_EQ(Place("Label1").Top, top);
    EXPECT_FALSE(screen.Running(Start_Step::First_Word_Drops_In));
    // The value -1 means that no timer is waiting at all, which is stronger than finding the label
    // unmoved after a minute.
    EXPECT_EQ(platform.time.Next_Due(), -1);
    EXPECT_EQ(closed, 1);
}

TEST(Start_Screen_App, OpensTheSetupScreenAtAnyMoment) {
    for (const bool at_rest : {false, true}) {
        for (const bool by_button : {false, true}) {
            // The button is still hidden 10 milliseconds after loading, so only a key can close
            // the screen that early.
            if (by_button && !at_rest) continue;
            test::Virtual_Platform platform;
            App app(platform.platform, {});
            app.Open(Screen_Id::Start);
            ASSERT_EQ(app.Current()->Name(), "Form2");
            // The first tick comes after more than 15 milliseconds, so 10 is before any event has
            // run, and 60 seconds is after the last step that ends.
            platform.time.Advance(at_rest ? 60'000 : 10);
            if (by_button)
                app.Current()->Click("Command1");
            else
                app.Current()->Key_Release({' ', false});
            // The current screen is fetched again, because closing the start screen has put
            // another in its place.
            EXPECT_EQ(app.Current()->Name(), "Form3") << at_rest << by_button;
            EXPECT_EQ(platform.time.Next_Due(), -1) << "the start screen's timers stopped";
        }
    }
}

}  // namespace
}  // namespace kolt
