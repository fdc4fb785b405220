// Frames that wait for their refresh while keys come: the display reports a frame after its
// refresh, and the block goes on taking keys meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "support/block_run.h"

namespace kolt {
namespace {

using test::Block_Run;
using test::Marker;

// The settings with the training block on, as START leaves them with it: neither order, no test
// blocks.
Experiment_Settings With_Training(Experiment_Settings s) {
    s.Training_Block = 1;
    s.Consistent_First = 0;
    s.Inconsistent_First = 0;
    s.Number_Of_Test_Blocks = 0;
    return s;
}

// A 60 Hz display whose reports come 40 ms after the refresh, as a busy display server's may.
void Report_Late(test::Virtual_Display& display) {
    display.refresh_us = 16'667;
    display.report_ms = 40;
}

const Control& Control_In(const Screen_State& s, const char* name) {
    const auto found = std::find_if(s.Controls.begin(), s.Controls.end(),
                                    [name](const Control& each) { return each.Name == name; });
    EXPECT_NE(found, s.Controls.end()) << name;
    return found != s.Controls.end() ? *found : s.Controls.front();
}

// A block on a display whose reports come late (Report_Late); the too-slow message comes
// 1500 ms after the onset.
struct Pending_Frames : ::testing::Test {
    static Experiment_Settings Settings() {
        Experiment_Settings settings = test::Block_Settings(6);
        settings.Latency_Feedback_Mode = 1;
        return settings;
    }
    Pending_Frames() { Report_Late(display); }
    bool Visible(const char* name) { return run.Screen()[name].Visible; }
    // Delivers, now, a key whose own time is the millisecond `at_ms`.
    void Key(int key, std::int64_t at_ms) {
        run.Screen().Key_Press({key, false, static_cast<std::uint32_t>(at_ms)});
    }
    std::vector<Marker> Markers_From(std::size_t first) const {
        const auto& all = run.outside.port.markers;
        return {all.begin() + static_cast<std::ptrdiff_t>(first), all.end()};
    }
    // Waits until the next trial's frame has been handed to the display.
    void Until_A_Trial_Waits() { Until_A_Trial_Waits_In(run); }
    static void Until_A_Trial_Waits_In(Block_Run& run) {
        ASSERT_TRUE(run.participant.Wait_For([&run] {
            return run.Screen().Phase() == Block_Phase::Trial && run.outside.display.Pending();
        }));
    }
    Block_Run run{Settings()};
    test::Virtual_Display& display = run.outside.display;
    test::Virtual_Time& time = run.outside.time;
};

// A key pressed 10 ms before the too-slow moment, handled while the message's frame waits for
// its refresh, answers the trial in time: the frame is replaced and never seen, the key's codes
// are written as it is handled, and its latency runs from the onset to the key's own time.
TEST_F(Pending_Frames, AKeyBeforeTheTooSlowMomentReplacesThePendingMessage) {
    run.Open();
    run.participant.Start_Block();
    run.participant.Answer_Trial({});
    const std::int64_t onset_us = display.frames.back().Onset_Us;
    ASSERT_EQ(run.State().Onset_Time.Tick_Us, onset_us);
    ASSERT_TRUE(run.participant.Wait_For([this] { return Visible("Too_Slow"); }));
    ASSERT_TRUE(display.Pending());
    const std::size_t before = run.outside.port.markers.size();
    const std::int64_t pressed_ms = (onset_us + 1'500'000) / 1000 - 10;
    const std::int64_t handled_ms = time.Now_Ms();
    Key(run.participant.Right_Key_For_Shown_Trial(), pressed_ms);

    EXPECT_FALSE(display.Pending());
    ASSERT_EQ(display.replaced.size(), 1u);
    EXPECT_EQ(display.replaced[0].Due_Ms, (onset_us + 1'500'000 + 999) / 1000);
    EXPECT_TRUE(display.frames.back().Replacement);
    EXPECT_FALSE(Visible("Too_Slow"));
    EXPECT_EQ(Markers_From(before), (std::vector<Marker>{{handled_ms, 0}, {handled_ms, 88}}));
    const Trial_Record& trial = run.State().Trials[1];
    EXPECT_EQ(trial.Accuracy, "Correct");
    // The key came within its millisecond: its middle, as the first keys are placed.
    EXPECT_EQ(trial.Latency_Ms, Interval_Ms({onset_us}, {pressed_ms * 1000 + 500}));
    EXPECT_GE(trial.Latency_Ms, 1489);
    EXPECT_LE(trial.Latency_Ms, 1491);
    // The replaced frame's refresh and report pass: nothing more is shown or written.
    time.Advance(100);
    EXPECT_EQ(display.replaced.size(), 1u);
    EXPECT_EQ(Markers_From(before).size(), 2u);
    EXPECT_FALSE(Visible("Too_Slow"));
}

// At a trial's onset the block asks the display to draw ahead the message's frame and the
// screens a key before its moment would leave: a right key, a wrong one, and any other key (the
// red X with no correct answer, which the training block shows after a wrong key). The frame
// then presented, or put in the message's place, stands as one drawn ahead, and asking changed
// nothing on the screen.
TEST_F(Pending_Frames, TheMessageAndWhatAKeyWouldLeaveAreDrawnAheadAtTheOnset) {
    enum class Then { No_Key, Right_Key, Wrong_Key, Other_Key };
    struct Case {
        Block_Key block;
        Then then;
    };
    for (const Case c :
         {Case{Block_Key::Con_Prac, Then::No_Key}, Case{Block_Key::Con_Prac, Then::Right_Key},
          Case{Block_Key::Con_Prac, Then::Wrong_Key}, Case{Block_Key::Con_Prac, Then::Other_Key},
          Case{Block_Key::Training, Then::Wrong_Key}, Case{Block_Key::Training, Then::Other_Key}}) {
        const bool trains = c.block == Block_Key::Training;
        SCOPED_TRACE(std::to_string(trains) + " " + std::to_string(static_cast<int>(c.then)));
        Block_Run own{trains ? With_Training(Settings()) : Settings(), c.block};
        // The training block's message comes at its median criterion.
        const std::int64_t delay_us =
            trains ? static_cast<std::int64_t>(own.experiment.Settings.Max_Median_Latency) * 1000
                   : 1'500'000;
        test::Virtual_Display& shown = own.outside.display;
        Report_Late(shown);
        std::vector<Screen_State> presented;
        shown.on_present = [&] { presented.push_back(own.Screen().Snapshot()); };
        own.Open();
        own.participant.Start_Block();
        Until_A_Trial_Waits_In(own);
        const std::int64_t onset_us = shown.frames.back().Onset_Us;
        const Screen_State onset_state = presented.back();
        const std::size_t asks = shown.ahead.size();
        ASSERT_TRUE(own.participant.Wait_For([&] { return !shown.Pending(); }));
        ASSERT_EQ(shown.ahead.size(), asks + 1);
        const auto& [asked_us, states] = shown.ahead.back();
        EXPECT_GE(asked_us, onset_us);
        EXPECT_EQ(own.Screen().Snapshot(), onset_state);
        // A screen drawn ahead once is never asked for twice.
        ASSERT_EQ(states.size(), trains ? 4u : 3u);
        const auto control = Control_In;
        const auto shows = [](const Screen_State& s, const char* name) {
            return Control_In(s, name).Visible;
        };
        EXPECT_TRUE(shows(states[0], "Too_Slow"));
        EXPECT_FALSE(shows(states[1], "Too_Slow") || shows(states[1], "Error_X"));
        EXPECT_TRUE(shows(states[2], "Error_X"));
        if (trains) {
            EXPECT_TRUE(shows(states[3], "Error_X"));
            EXPECT_FALSE(control(states[2], "Training_Feedback").Text.empty());
            EXPECT_TRUE(control(states[3], "Training_Feedback").Text.empty());
        }

        ASSERT_TRUE(own.participant.Wait_For([&] { return own.Screen()["Too_Slow"].Visible; }));
        EXPECT_EQ(presented.back(), states[0]);
        if (c.then == Then::No_Key) continue;
        const int right = own.participant.Right_Key_For_Shown_Trial();
        const int key = c.then == Then::Right_Key   ? right
                        : c.then == Then::Wrong_Key ? 'd' + 'k' - right
                                                    : 'x';
        own.Screen().Key_Press(
            {key, false, static_cast<std::uint32_t>((onset_us + delay_us) / 1000 - 10)});
        ASSERT_EQ(shown.replaced.size(), 1u);
        EXPECT_EQ(presented.back(), c.then == Then::Right_Key   ? states[1]
                                    : c.then == Then::Wrong_Key ? states[2]
                                                                : states.back());
    }
}

// Where no too-slow message is armed (no latency feedback, the first practice pair under
// feedback from the second pair, the training block under that mode), every trial's onset still
// asks the display to draw ahead the screens a key can leave: the trial ended, and the red X
// (with the correct answer where the block shows it, and without it for any other key). The
// screen a right or a wrong key then leaves stands as one drawn ahead.
TEST(Pending_Frames_Drawn_Ahead, WhatAKeyCanLeaveIsDrawnAheadInEveryTrial) {
    struct Case {
        const char* what;
        Block_Key block;
        int mode;
    };
    const Case cases[] = {{"No Feedback", Block_Key::Con_Prac, 0},
                          {"the first practice pair, from the 2nd pair", Block_Key::Con_Prac, 2},
                          {"the training block, from the 2nd pair", Block_Key::Training, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Experiment_Settings settings = test::Block_Settings(6);
        settings.Latency_Feedback_Mode = c.mode;
        const bool trains = c.block == Block_Key::Training;
        if (trains) settings = With_Training(settings);
        Block_Run run{settings, c.block};
        test::Virtual_Display& display = run.outside.display;
        Report_Late(display);
        run.Open();
        run.participant.Start_Block();
        for (const bool wrong_first : {false, true}) {
            SCOPED_TRACE(wrong_first ? "a wrong key" : "a right key");
            Pending_Frames::Until_A_Trial_Waits_In(run);
            const std::int64_t onset_us = display.frames.back().Onset_Us;
            const std::size_t asks = display.ahead.size();
            ASSERT_TRUE(run.participant.Wait_For([&] { return !display.Pending(); }));
            ASSERT_EQ(display.ahead.size(), asks + 1);
            const auto& [asked_us, states] = display.ahead.back();
            EXPECT_GE(asked_us, onset_us);
            ASSERT_EQ(states.size(), trains ? 3u : 2u);
            const auto shows = [](const Screen_State& s, const char* name) {
                return std::any_of(s.Controls.begin(), s.Controls.end(), [name](const Control& k) {
                    return k.Name == name && k.Visible;
                });
            };
            for (const Screen_State& state : states) EXPECT_FALSE(shows(state, "Too_Slow"));
            EXPECT_FALSE(shows(states[0], "Error_X"));
            EXPECT_TRUE(shows(states[1], "Error_X"));
            const int right = run.participant.Right_Key_For_Shown_Trial();
            const auto key = [&](int which) {
                run.Screen().Key_Press(
                    {which, false, static_cast<std::uint32_t>(run.outside.time.Now_Ms())});
            };
            if (wrong_first) {
                key('d' + 'k' - right);
                EXPECT_EQ(run.Screen().Snapshot(), states[1]);
                key(right);
            } else {
                key(right);
                EXPECT_EQ(run.Screen().Snapshot(), states[0]);
            }
            EXPECT_EQ(run.Screen().Phase(), Block_Phase::Between_Trials);
        }
    }
}

// Drawing ahead draws other screens from the screen's look and the block's state changed, and
// puts both back: at the last trial's onset (the screens a key can leave) and at the block's last
// key (the feedback, with the red X up or not), the screen stays as the block left it, every
// control's text and place with it, and stands so already as the display is asked (drawn again
// from the look put back, not left as the last screen drawn ahead); and the feedback shown is
// the one drawn ahead. The blocks
// differ in what the feedback changes: the first practice pair's own heading and the
// researcher's median, a test block's scores under an armed message, the training block's
// correct answer.
TEST(Pending_Frames_Drawn_Ahead, DrawingAheadLeavesTheScreenAsTheBlockLeftIt) {
    struct Case {
        const char* what;
        Block_Key block;
        int mode;
        bool wrong_first;
    };
    const Case cases[] = {{"the first practice pair, right", Block_Key::Con_Prac, 2, false},
                          {"the first practice pair, wrong first", Block_Key::Con_Prac, 2, true},
                          {"a test block, right", Block_Key::Incon_Test1, 1, false},
                          {"a test block, wrong first", Block_Key::Incon_Test1, 1, true},
                          {"the training block, right", Block_Key::Training, 1, false},
                          {"the training block, wrong first", Block_Key::Training, 1, true}};
    const auto shows = [](const Screen_State& s, const char* name) {
        return Control_In(s, name).Visible;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Experiment_Settings settings = test::Block_Settings(6);
        settings.Latency_Feedback_Mode = c.mode;
        if (c.block == Block_Key::Training) settings = With_Training(settings);
        Block_Run run{settings, c.block};
        test::Virtual_Display& display = run.outside.display;
        Report_Late(display);
        std::vector<Screen_State> presented;
        display.on_present = [&] { presented.push_back(run.Screen().Snapshot()); };
        std::vector<Screen_State> as_asked;
        display.on_draw_ahead = [&] { as_asked.push_back(run.Screen().Snapshot()); };
        run.Open();
        run.participant.Start_Block();
        for (int trial = 1; trial < 4 * 6; ++trial)
            run.participant.Answer_Trial(test::Right_After(500));

        Pending_Frames::Until_A_Trial_Waits_In(run);
        const Screen_State onset = presented.back();
        const std::size_t asks = display.ahead.size();
        ASSERT_TRUE(run.participant.Wait_For([&] { return !display.Pending(); }));
        ASSERT_EQ(display.ahead.size(), asks + 1);
        EXPECT_EQ(run.Screen().Snapshot(), onset);
        ASSERT_EQ(as_asked.size(), asks + 1);
        EXPECT_EQ(as_asked.back(), onset);
        const std::vector<Screen_State> key_leaves = display.ahead.back().States;
        const auto right_leaves = std::find_if(key_leaves.begin(), key_leaves.end(), [&](auto& s) {
            return !shows(s, "Too_Slow") && !shows(s, "Error_X");
        });
        ASSERT_NE(right_leaves, key_leaves.end());

        const int right = run.participant.Right_Key_For_Shown_Trial();
        const auto key = [&](int which) {
            run.Screen().Key_Press(
                {which, false, static_cast<std::uint32_t>(run.outside.time.Now_Ms())});
        };
        if (c.wrong_first) key('d' + 'k' - right);
        key(right);
        const std::size_t frames = presented.size();
        ASSERT_EQ(run.Screen().Phase(), Block_Phase::Between_Trials);
        ASSERT_EQ(display.ahead.size(), asks + 2);
        const std::vector<Screen_State> feedback = display.ahead.back().States;
        ASSERT_EQ(feedback.size(), 1u);
        // The screen as a right key leaves it, drawn ahead at the onset, with the red X up where
        // a wrong key came first; the frame that takes the X down changes nothing else.
        Screen_State left = *right_leaves;
        for (Control& each : left.Controls)
            if (each.Name == "Error_X") each.Visible = c.wrong_first;
        const Screen_State after_key = run.Screen().Snapshot();
        EXPECT_EQ(after_key, left);
        ASSERT_EQ(as_asked.size(), asks + 2);
        EXPECT_EQ(as_asked.back(), after_key);
        if (c.wrong_first) {
            ASSERT_TRUE(run.participant.Wait_For([&] { return presented.size() > frames; }));
            EXPECT_EQ(presented[frames], *right_leaves);
        }
        ASSERT_TRUE(run.participant.Wait_For(
            [&] { return run.participant.Showing_Feedback() && !display.Pending(); }));
        EXPECT_EQ(presented.back(), feedback[0]);
        EXPECT_NE(Control_In(feedback[0], "Percent").Text, Control_In(after_key, "Percent").Text);
    }
}

// Keys that come while a trial's frame waits for its report write their 0 as they come, and are
// judged once the onset is known, each by its own time: one pressed before the onset does
// nothing more; one pressed after it answers, its code after the onset's.
TEST_F(Pending_Frames, KeysWhileATrialsFrameWaitsAreJudgedAgainstItsOnset) {
    run.Open();
    run.participant.Start_Block();
    Until_A_Trial_Waits();
    const std::int64_t onset_us = display.frames.back().Onset_Us;
    const std::size_t before = run.outside.port.markers.size();
    const int right = run.participant.Right_Key_For_Shown_Trial();
    // The wrong key, pressed a millisecond before the presenting began.
    const std::int64_t wrong_ms = time.Now_Ms();
    Key('d' + 'k' - right, wrong_ms - 1);
    const std::int64_t pressed_ms = onset_us / 1000 + 25;
    time.Advance(pressed_ms + 2 - time.Now_Ms());
    ASSERT_TRUE(display.Pending());
    Key(right, pressed_ms);
    EXPECT_EQ(Markers_From(before), (std::vector<Marker>{{wrong_ms, 0}, {pressed_ms + 2, 0}}));
    EXPECT_EQ(run.State().Trials[1].Accuracy, "");

    ASSERT_TRUE(run.participant.Wait_For([this] { return !display.Pending(); }));
    const std::int64_t reported_ms = time.Now_Ms();
    EXPECT_EQ(reported_ms, (onset_us + 999) / 1000 + 40);
    EXPECT_EQ(run.State().Onset_Time.Tick_Us, onset_us);
    const std::vector<Marker> written = Markers_From(before + 2);
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[0], (Marker{reported_ms, 0}));
    EXPECT_GE(written[1].Code, 25);
    EXPECT_LE(written[1].Code, 28);
    EXPECT_EQ(written[2], (Marker{reported_ms, 88}));
    const Trial_Record& trial = run.State().Trials[1];
    EXPECT_EQ(trial.Accuracy, "Correct");
    EXPECT_EQ(trial.Latency_Ms, Interval_Ms({onset_us}, {pressed_ms * 1000 + 500}));
    EXPECT_EQ(run.Screen().Phase(), Block_Phase::Between_Trials);
    // The answer stopped the too-slow message, which was armed from the onset before it.
    time.Advance(onset_us / 1000 + 1600 - time.Now_Ms());
    EXPECT_FALSE(Visible("Too_Slow"));
}

// A wrong key while the trial's frame waits for its report is judged at the report, and the red X
// goes up then, later than the key's own time. It stays its 200 ms from the later of its going up
// and the trial's end: the right key kept with it ends the trial at its own, earlier time; one
// after the report ends it later than the X went up.
TEST_F(Pending_Frames, TheRedXOfAKeptKeyStaysFromTheLaterOfItsGoingUpAndTheTrialsEnd) {
    for (const bool right_kept : {true, false}) {
        SCOPED_TRACE(right_kept ? "the right key kept too" : "the right key after the report");
        Block_Run own{Settings()};
        own.outside.display.refresh_us = display.refresh_us;
        own.outside.display.report_ms = display.report_ms;
        test::Virtual_Time& clock = own.outside.time;
        own.Open();
        own.participant.Start_Block();
        Until_A_Trial_Waits_In(own);
        const std::int64_t onset_ms = own.outside.display.frames.back().Onset_Us / 1000;
        const int right = own.participant.Right_Key_For_Shown_Trial();
        const auto press = [&](int key, std::int64_t at_ms) {
            clock.Advance(at_ms + 1 - clock.Now_Ms());
            own.Screen().Key_Press({key, false, static_cast<std::uint32_t>(at_ms)});
        };
        press('d' + 'k' - right, onset_ms + 5);
        if (right_kept) press(right, onset_ms + 20);
        ASSERT_TRUE(own.participant.Wait_For([&] { return !own.outside.display.Pending(); }));
        const std::int64_t x_up_ms = clock.Now_Ms();
        ASSERT_GT(x_up_ms, onset_ms + 21);
        EXPECT_TRUE(own.Screen()["Error_X"].Visible);
        const std::int64_t ended_ms = right_kept ? onset_ms + 20 : x_up_ms + 30;
        if (!right_kept) press(right, ended_ms);
        EXPECT_EQ(own.Screen().Phase(), Block_Phase::Between_Trials);
        ASSERT_TRUE(own.participant.Wait_For([&] { return !own.Screen()["Error_X"].Visible; }));
        // A key's own time is the middle of its millisecond.
        const std::int64_t removed_ms = own.outside.display.frames.back().Due_Ms;
        EXPECT_GE(removed_ms, std::max(x_up_ms, ended_ms) + 200);
        EXPECT_LE(removed_ms, std::max(x_up_ms, ended_ms) + 201);
    }
}

// The feedback's onset is its frame's refresh, as a trial's is. A space bar pressed while the
// frame waits for that refresh, kept until the display reports it, came before the scores could
// be read: it does not end the block, and a later one still does. One pressed once the feedback
// is on the screen, before the report comes, ends the block as the report comes.
TEST_F(Pending_Frames, OnlyASpaceBarOnceTheFeedbackIsOnTheScreenEndsTheBlock) {
    for (const bool after_refresh : {false, true}) {
        SCOPED_TRACE(after_refresh ? "after the refresh" : "before the refresh");
        Block_Run own{Settings()};
        test::Virtual_Display& shown = own.outside.display;
        test::Virtual_Time& clock = own.outside.time;
        Report_Late(shown);
        own.Open();
        own.participant.Start_Block();
        for (int trial = 1; trial <= 4 * 6; ++trial)
            own.participant.Answer_Trial(test::Right_After(500));
        ASSERT_TRUE(own.participant.Wait_For(
            [&] { return own.Screen().Phase() == Block_Phase::Feedback && shown.Pending(); }));
        const std::int64_t refresh_us = shown.frames.back().Onset_Us;
        const std::int64_t pressed_ms =
            after_refresh ? (refresh_us + 999) / 1000 + 5 : (refresh_us - 1000) / 1000;
        ASSERT_GE(pressed_ms, clock.Now_Ms());
        clock.Advance(pressed_ms - clock.Now_Ms());
        ASSERT_TRUE(shown.Pending());
        own.Screen().Key_Press({' ', false, static_cast<std::uint32_t>(pressed_ms)});
        EXPECT_EQ(own.Screen().Phase(), Block_Phase::Feedback);
        ASSERT_TRUE(own.participant.Wait_For([&] { return !shown.Pending(); }));
        EXPECT_EQ(own.Screen().Phase(), after_refresh ? Block_Phase::Ended : Block_Phase::Feedback);
        if (after_refresh) continue;
        clock.Advance(500);
        EXPECT_EQ(own.Screen().Phase(), Block_Phase::Feedback);
        own.Screen().Key_Press({' ', false, static_cast<std::uint32_t>(clock.Now_Ms())});
        EXPECT_EQ(own.Screen().Phase(), Block_Phase::Ended);
    }
}

// A frame asked for while another waits for its report comes after it, and each frame's
// continuation gets its own report: the trial's onset is its own frame's refresh.
TEST_F(Pending_Frames, AFrameAskedForWhileAnotherWaitsFollowsIt) {
    display.report_ms = 450;  // the instructions' removal is reported after the trial is due
    run.Open();
    run.participant.Start_Block();
    Until_A_Trial_Waits();
    const auto& frames = display.frames;
    ASSERT_GE(frames.size(), 3u);
    const auto removal = frames.end()[-2];
    const auto trial = frames.back();
    EXPECT_LT(removal.Due_Ms, trial.Due_Ms);
    EXPECT_GE(trial.Onset_Us, removal.Onset_Us + display.refresh_us);
    ASSERT_TRUE(run.participant.Wait_For([this] { return !display.Pending(); }));
    EXPECT_EQ(run.State().Onset_Time.Tick_Us, trial.Onset_Us);
    EXPECT_EQ(run.outside.port.markers.back().Time_Ms, (trial.Onset_Us + 999) / 1000 + 450);
}

// A block screen that goes while its trial's frame waits is never called back, and the onset
// codes of a trial that was never seen are not written.
TEST_F(Pending_Frames, AScreenGoneWhileItsFrameWaitsIsNotCalledBack) {
    run.Open();
    run.participant.Start_Block();
    Until_A_Trial_Waits();
    const std::size_t before = run.outside.port.markers.size();
    run.screen.reset();
    time.Advance(1000);
    EXPECT_FALSE(display.Pending());
    EXPECT_EQ(run.outside.port.markers.size(), before);
}

}  // namespace
}  // namespace kolt
