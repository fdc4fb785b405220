// The block engine on the practice screens, run by a scripted participant on virtual time: a
// whole block with its markers, records and scores, the judging of keys in every phase, the
// key boxes, the too-slow message, the feedback screen and the hand-over.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "block/trial_order.h"
#include "support/block_run.h"

namespace kolt {
namespace {

using test::Block_Run;
using test::Block_Settings;
using test::Choice;
using test::Mixed;
using test::Trial_Script;
using test::Type_Seen;
using Codes = std::vector<std::uint8_t>;

bool Visible(Block_Run& run, const char* name) {
    return run.Screen()[name].Visible;
}

const std::string& Text(Block_Run& run, const char* name) {
    return run.Screen()[name].Text;
}

TEST(Block_Screen, AWholeBlockMarkersRecordsAndScores) {
    const struct {
        Block_Key key;
        int n;
        const char* form;
        int first_marker;  // of Sample1_Target1; the other types follow
        const char* rule_text;
        const char* heading;
        const char* percent;  // of the Mixed script
    } cases[] = {
        {Block_Key::Con_Prac, 6, "Form6", 25, "Choose similar for a pleasant word",
         "Your scores on the previous block are shown below:", "71%."},
        {Block_Key::Con_Prac, 12, "Form6", 25, "Choose similar for a pleasant word",
         "Your scores on the previous block are shown below:", "71%."},
        // The inconsistent practice block shares its markers with the last inconsistent test
        // block; its heading has no colon.
        {Block_Key::Incon_Prac, 6, "Form7", 29, "Choose opposite for a pleasant word",
         "Your scores on the previous block are shown below", "71%."},
        {Block_Key::Incon_Prac, 10, "Form7", 29, "Choose opposite for a pleasant word",
         "Your scores on the previous block are shown below", "70%."},
    };
    for (const auto& c : cases) {
        const int n = c.n;
        SCOPED_TRACE(std::string(c.form) + " N " + std::to_string(n));
        Block_Run run(Block_Settings(n), c.key);
        const std::int64_t loaded = run.outside.time.Now_Ms();
        run.Open();
        EXPECT_EQ(run.Screen().Name(), c.form);
        EXPECT_EQ(Text(run, "Instruct1"),
                  "This is just practice. Try to avoid the red X on every question.");
        EXPECT_EQ(Text(run, "Instruct3"), c.rule_text);
        run.participant.Start_Block(1500);
        const std::vector<test::Seen_Trial> seen = run.participant.Answer_Block(Mixed);
        ASSERT_EQ(seen.size(), static_cast<std::size_t>(4 * n));

        // The first trial shows 500 + 1500 + 100 + 400 ms after loading; each next one 400 ms
        // after the key that ended the trial before.
        EXPECT_EQ(seen[0].Onset_Ms, loaded + 2500);
        Codes expected = {0, 0};  // the load, the space bar
        std::vector<std::int64_t> latencies;
        int correct = 0;
        for (int i = 1; i <= 4 * n; ++i) {
            const test::Seen_Trial& s = seen[static_cast<std::size_t>(i - 1)];
            const Trial_Script script = Mixed(i);
            if (i > 1) {
                EXPECT_EQ(s.Onset_Ms, seen[static_cast<std::size_t>(i - 2)].Onset_Ms +
                                          Mixed(i - 1).back().At_Ms + 400);
            }
            expected.push_back(0);
            expected.push_back(static_cast<std::uint8_t>(c.first_marker - 1 + Type_Seen(s)));
            const bool first_right = script.front().What == Choice::Right;
            expected.push_back(0);
            if (script.front().What != Choice::Key) expected.push_back(first_right ? 88 : 99);
            if (!first_right) expected.push_back(0);
            correct += first_right;
            latencies.push_back(script.back().At_Ms);

            const Trial_Record& r = run.State().Trials[static_cast<std::size_t>(i)];
            SCOPED_TRACE("trial " + std::to_string(i));
            EXPECT_EQ(r.Trial_Type, Type_Seen(s));
            EXPECT_EQ(r.Target, s.Target);
            EXPECT_EQ(r.Sample_Shown, s.Sample);
            EXPECT_EQ(r.Sample_Set_Text, r.Trial_Type <= 2 ? "s1_1" : "s2_1");
            EXPECT_EQ(r.Response_Layout, "Left: " + s.Left + "  Right: " + s.Right);
            EXPECT_EQ(r.Accuracy, first_right ? "Correct" : "Wrong");
            EXPECT_EQ(r.Latency_Ms, script.back().At_Ms);
        }
        expected.push_back(0);  // the onset that finds the block over
        EXPECT_EQ(run.Codes_Since_Open(), expected);

        // Each trial code once; each exemplar of each sample set twice.
        std::set<int> codes;
        std::map<std::string, int> samples;
        for (int i = 1; i <= 4 * n; ++i) {
            codes.insert(run.State().Trials[static_cast<std::size_t>(i)].Trial_Code);
            ++samples[seen[static_cast<std::size_t>(i - 1)].Sample];
        }
        EXPECT_EQ(codes.size(), static_cast<std::size_t>(4 * n));
        EXPECT_EQ(samples.size(), static_cast<std::size_t>(2 * n));
        for (const auto& [sample, times] : samples) EXPECT_EQ(times, 2) << sample;
        EXPECT_EQ(run.State().Trials.size(), static_cast<std::size_t>(4 * n) + 2);
        EXPECT_FALSE(run.State().Trials.back().Latency_Ms.has_value());

        // The feedback shows the percent correct and the median, in whole milliseconds.
        ASSERT_TRUE(run.participant.Showing_Feedback());
        EXPECT_EQ(run.State().Correct_Count, correct);
        EXPECT_EQ(Text(run, "Percent"), c.percent);
        std::sort(latencies.begin(), latencies.end());
        const std::int64_t middle_sum = latencies[static_cast<std::size_t>(2 * n - 1)] +
                                        latencies[static_cast<std::size_t>(2 * n)];
        ASSERT_EQ(middle_sum % 2, 0);
        EXPECT_EQ(Text(run, "Median_Label"), std::to_string(middle_sum / 2) + " milliseconds.");
        for (const char* shown : {"Final_Instruct", "Label3", "Percent", "Label4", "Median_Label",
                                  "Shape1", "Command1"})
            EXPECT_TRUE(Visible(run, shown)) << shown;
        for (const char* hidden :
             {"Label1", "Label2", "Left_Res", "Right_Res", "Sample", "Sample_Box", "Target",
              "Target_Box", "Instruct1", "Error_X", "Latency_Feedback_For_Experimenter"})
            EXPECT_FALSE(Visible(run, hidden)) << hidden;
        EXPECT_FALSE(run.Screen()["Command1"].Enabled);
        EXPECT_EQ(Text(run, "Final_Instruct"), c.heading);
    }
}

TEST(Block_Screen, ScreensAndTimesOfTheBlocksStart) {
    Block_Run run(Block_Settings(6));
    run.Open();
    EXPECT_EQ(run.Screen().Name(), "Form6");
    EXPECT_EQ(run.Codes_Since_Open(), Codes{0});
    EXPECT_EQ(run.Screen().Phase(), Block_Phase::Loading);
    EXPECT_FALSE(run.Screen()["Yes_No_Response"].Enabled);
    run.outside.time.Advance(499);
    EXPECT_FALSE(Visible(run, "Instruct1"));
    run.outside.time.Advance(1);
    EXPECT_EQ(run.Screen().Phase(), Block_Phase::Instructions);
    for (const char* name : {"Instruct1", "Instruct2", "Instruct3"})
        EXPECT_TRUE(Visible(run, name));
    EXPECT_EQ(Text(run, "Instruct1"),
              "This is just practice. Try to avoid the red X on every question.");
    EXPECT_EQ(Text(run, "Instruct3"), "Choose similar for a pleasant word");
    EXPECT_TRUE(run.Screen()["Yes_No_Response"].Enabled);

    run.outside.time.Advance(1234);
    run.participant.Press(' ');
    EXPECT_DOUBLE_EQ(run.State().Instruction_Read_Time, 1.234);
    EXPECT_EQ(run.Screen().Phase(), Block_Phase::Starting);
    EXPECT_TRUE(Visible(run, "Instruct1"));
    run.outside.time.Advance(100);
    EXPECT_EQ(run.Screen().Phase(), Block_Phase::Between_Trials);
    EXPECT_FALSE(Visible(run, "Instruct1"));
    EXPECT_FALSE(Visible(run, "Label1"));
    run.outside.time.Advance(400);
    EXPECT_EQ(run.Screen().Phase(), Block_Phase::Trial);
    for (const char* name : {"Label1", "Label2"}) EXPECT_TRUE(Visible(run, name));
    EXPECT_FALSE(Text(run, "Sample").empty());
    EXPECT_FALSE(Text(run, "Target").empty());

    // Between trials the prompts and the last options stay; sample and target go.
    const std::string left = Text(run, "Left_Res");
    run.participant.Press(run.participant.Right_Key_For_Shown_Trial());
    EXPECT_EQ(run.Screen().Phase(), Block_Phase::Between_Trials);
    EXPECT_TRUE(Visible(run, "Label1"));
    EXPECT_EQ(Text(run, "Left_Res"), left);
    EXPECT_EQ(Text(run, "Sample"), "");
    EXPECT_EQ(Text(run, "Target"), "");
}

// Keys where the key sink is disabled reach no handler: no marker, no change.
TEST(Block_Screen, KeysWhileNoKeyIsExpectedAreIgnored) {
    Block_Run run(Block_Settings(6));
    run.Open();
    const auto press_ignored = [&](const char* when, int key, bool auto_repeat = false) {
        const std::size_t markers = run.outside.port.markers.size();
        const Block_Phase phase = run.Screen().Phase();
        const int trial = run.State().Trial_Number;
        run.participant.Press(key, auto_repeat);
        EXPECT_EQ(run.outside.port.markers.size(), markers) << when;
        EXPECT_EQ(run.Screen().Phase(), phase) << when;
        EXPECT_EQ(run.State().Trial_Number, trial) << when;
    };
    press_ignored("loading", ' ');
    run.outside.time.Advance(500);
    run.participant.Press(' ');
    press_ignored("starting", ' ');
    press_ignored("starting", 'd');
    run.outside.time.Advance(100);
    press_ignored("before the first trial", 'k');
    run.outside.time.Advance(400);
    press_ignored("a held key in a trial", 'd', true);
    press_ignored("a held key in a trial", 'k', true);
    run.participant.Press(run.participant.Right_Key_For_Shown_Trial());
    press_ignored("between trials", 'd');
    press_ignored("between trials", ' ');
}

TEST(Block_Screen, InstructionAndFeedbackTakeOnlyTheSpaceBar) {
    Block_Run run(Block_Settings(6));
    run.Open();
    run.outside.time.Advance(500);
    for (int key : {'d', 'k', 'x'}) {
        const std::size_t markers = run.outside.port.markers.size();
        run.participant.Press(key);
        EXPECT_EQ(run.outside.port.Codes().size(), markers + 1);
        EXPECT_EQ(run.outside.port.Codes().back(), 0);
        EXPECT_EQ(run.Screen().Phase(), Block_Phase::Instructions);
    }
    run.participant.Press(' ');
    run.participant.Answer_Block([](int) { return test::Right_After(500); });
    for (int key : {'d', 'k', 'q'}) {
        run.participant.Press(key);
        EXPECT_EQ(run.outside.port.Codes().back(), 0);
        EXPECT_EQ(run.Screen().Phase(), Block_Phase::Feedback);
    }
    EXPECT_TRUE(run.opened.empty());
}

TEST(Block_Screen, WrongKeysStrayKeysAndCorrections) {
    struct Case {
        const char* what;
        Trial_Script script;
        Codes codes_after_onset;  // 0 and the type code first, then these
        const char* accuracy;
        std::int64_t latency;
    } cases[] = {
        {"right at once", test::Right_After(640), {0, 88}, "Correct", 640},
        {"right in capitals", {{Choice::Right, 555, 0, true}}, {0, 88}, "Correct", 555},
        {"wrong then right", test::Wrong_Then_Right(300, 980), {0, 99, 0}, "Wrong", 980},
        {"wrong in capitals then right",
         {{Choice::Wrong, 300, 0, true}, {Choice::Right, 700}},
         {0, 99, 0},
         "Wrong",
         700},
        {"two wrong keys then right",
         {{Choice::Wrong, 300}, {Choice::Wrong, 500}, {Choice::Right, 1200}},
         {0, 99, 0, 0},
         "Wrong",
         1200},
        {"the space bar then right", test::Stray_Then_Right(' ', 200, 610), {0, 0}, "Wrong", 610},
        {"a stray key, a wrong key, then right",
         {{Choice::Key, 200, 'j'}, {Choice::Wrong, 400}, {Choice::Right, 900}},
         {0, 0, 0},
         "Wrong",
         900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Block_Run run(Block_Settings(6));
        run.Open();
        run.participant.Start_Block();
        const bool error_first = c.script.front().What != Choice::Right;
        run.participant.Answer_Trial({c.script.front()});
        EXPECT_EQ(Visible(run, "Error_X"), error_first);
        EXPECT_EQ(run.Screen().Phase(),
                  error_first ? Block_Phase::Trial_With_Error : Block_Phase::Between_Trials);
        if (error_first)
            run.participant.Answer_Trial(Trial_Script(c.script.begin() + 1, c.script.end()));
        const Codes codes = run.Codes_Since_Open();
        // Load, space bar, onset, type code.
        const Codes after_onset(codes.begin() + 4, codes.end());
        EXPECT_EQ(after_onset, c.codes_after_onset);
        const Trial_Record& trial = run.State().Trials[1];
        EXPECT_EQ(trial.Accuracy, c.accuracy);
        EXPECT_EQ(trial.Latency_Ms, c.latency);
        EXPECT_EQ(run.State().Correct_Count, error_first ? 0 : 1);
        EXPECT_EQ(run.State().Trial_Number, 2);
        // After a correction the X stays up 200 ms, with the key sink disabled.
        EXPECT_EQ(Visible(run, "Error_X"), error_first);
        EXPECT_FALSE(run.Screen().Key_Sink_Enabled());
        run.outside.time.Advance(199);
        EXPECT_EQ(Visible(run, "Error_X"), error_first);
        run.outside.time.Advance(1);
        EXPECT_FALSE(Visible(run, "Error_X"));
    }
}

struct Too_Slow_Case {
    const char* what;
    int mode;
    std::int16_t exposures_before;  // practice pairs begun before this one
    const char* delay;
    bool shown;
};

TEST(Block_Screen, TooSlowMessage) {
    const Too_Slow_Case cases[] = {
        {"mode 0", 0, 0, "1500", false},
        {"mode 1", 1, 0, "1500", true},
        {"mode 2 on the first pair", 2, 0, "1500", false},
        {"mode 2 from the second pair", 2, 1, "1500", true},
        {"a delay of 1499.5 ms goes to 1500", 1, 0, "1499.5", true},
        {"no number", 1, 0, "soon", false},
        {"empty", 1, 0, "", false},
        {"zero", 1, 0, "0", false},
        {"negative", 1, 0, "-300", false},
        {"beyond any timer", 1, 0, "1e12", false},
    };
    for (const Too_Slow_Case& c : cases) {
        SCOPED_TRACE(c.what);
        Experiment_Settings settings = Block_Settings(6);
        settings.Latency_Feedback_Mode = c.mode;
        settings.Latency_Feedback_Delay = c.delay;
        Block_Run run(settings);
        run.experiment.Practice.Exposure_Count = c.exposures_before;
        run.Open();
        run.participant.Start_Block();
        // First trial: nothing pressed for a while, then a stray key, then the right one.
        const test::Seen_Trial first = run.participant.Answer_Trial({});
        run.outside.time.Advance(1499);
        EXPECT_FALSE(Visible(run, "Too_Slow"));
        run.outside.time.Advance(1);
        EXPECT_EQ(Visible(run, "Too_Slow"), c.shown);
        if (c.shown) {
            EXPECT_EQ(Text(run, "Too_Slow"), "Too Slow!");
        }
        run.outside.time.Advance(3000);  // it stays, and never hides by itself
        EXPECT_EQ(Visible(run, "Too_Slow"), c.shown);
        run.participant.Press('x');
        EXPECT_FALSE(Visible(run, "Too_Slow"));
        // A key stops it for the rest of the trial.
        run.outside.time.Advance(5000);
        EXPECT_FALSE(Visible(run, "Too_Slow"));
        run.participant.Press(first.Right_Key);
        // The next trial counts its delay from its own onset.
        run.participant.Answer_Trial({});
        run.outside.time.Advance(1500);
        EXPECT_EQ(Visible(run, "Too_Slow"), c.shown);
        // The block goes on to its end whatever the delay.
        run.participant.Press(run.participant.Right_Key_For_Shown_Trial());
        run.participant.Answer_Block([](int) { return test::Right_After(300); });
        EXPECT_TRUE(run.participant.Showing_Feedback());
        EXPECT_FALSE(Visible(run, "Too_Slow"));
    }
}

// Only a key that the block takes replaces the too-slow frame while it waits for its refresh: a
// Shift, or a repeat of a key held since before the trial, leaves the message to be seen; a
// letter pressed 10 ms before its moment keeps it off the screen.
TEST(Block_Screen, OnlyAKeyThatCountsReplacesThePendingTooSlowFrame) {
    constexpr std::uint32_t Shift = 50, D = 40;
    struct Stroke {
        bool press;
        std::uint32_t code;
        std::int64_t from_onset_ms;  // before 0: handled as the trial appears
    };
    struct Case {
        const char* what;
        std::vector<Stroke> strokes;
        bool replaced;
    } cases[] = {
        {"a Shift", {{true, Shift, 1480}, {false, Shift, 1490}}, false},
        {"a repeat of 'd'", {{true, D, -100}, {false, D, 1490}, {true, D, 1490}}, false},
        {"a 'd'", {{true, D, 1490}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Experiment_Settings settings = Block_Settings(6);
        settings.Latency_Feedback_Mode = 1;  // too slow after 1500 ms
        Block_Run run(settings);
        test::Virtual_Display& display = run.outside.display;
        display.refresh_us = 16'667;
        display.present_ms = 2;  // the message's frame misses the refresh at its moment
        Key_Rule keys;
        const auto deliver = [&](const Stroke& s, std::int64_t onset_ms) {
            Key_Event key{s.code == Shift ? 0x01000020 : 'd', false,
                          static_cast<std::uint32_t>(onset_ms + s.from_onset_ms), s.code};
            key.Has_Text = s.code != Shift;
            if (s.press)
                Hand_Key_Press(run.Screen(), keys, key);
            else
                Hand_Key_Release(run.Screen(), keys, key);
        };
        run.Open();
        run.participant.Start_Block();
        run.participant.Answer_Trial({});
        const std::int64_t onset_us = display.frames.back().Onset_Us;
        const std::int64_t onset_ms = onset_us / 1000;
        for (const Stroke& s : c.strokes)
            if (s.from_onset_ms < 0) deliver(s, onset_ms);
        ASSERT_TRUE(run.participant.Wait_For([&] { return Visible(run, "Too_Slow"); }));
        ASSERT_TRUE(display.Pending());
        for (const Stroke& s : c.strokes)
            if (s.from_onset_ms >= 0) deliver(s, onset_ms);
        run.outside.time.Advance(20);
        EXPECT_FALSE(display.Pending());
        EXPECT_EQ(display.replaced.size(), c.replaced ? 1u : 0u);
        EXPECT_EQ(display.frames.back().Replacement, c.replaced);
        EXPECT_EQ(display.frames.back().Due_Ms, (onset_us + 1'500'000 + 999) / 1000);
        EXPECT_EQ(Visible(run, "Too_Slow"), !c.replaced);
        EXPECT_EQ(run.State().Trials[1].Accuracy, c.replaced ? "Correct" : "");
    }
}

// A key held for 1.5 s with key repeat on answers its trial once: its repeats, however the X
// server sends them, answer neither that trial nor the next, which comes while it is held.
TEST(Block_Screen, AHeldKeyAnswersOnce) {
    using Repeats = test::Scripted_Participant::Repeats;
    for (const Repeats repeats : {Repeats::Release_And_Press, Repeats::Press_Only}) {
        SCOPED_TRACE(repeats == Repeats::Press_Only ? "presses alone" : "release and press");
        Block_Run run(Block_Settings(6));
        run.Open();
        run.participant.Start_Block();
        run.participant.Answer_Trial({});
        run.outside.time.Advance(500);
        const std::size_t before = run.outside.port.markers.size();
        run.participant.Hold(run.participant.Right_Key_For_Shown_Trial(), 1500, repeats);
        EXPECT_EQ(run.State().Trials[1].Accuracy, "Correct");
        EXPECT_EQ(run.State().Trials[1].Latency_Ms, 500);
        // The key's 0 and 88, then the next trial's onset (0 and its type), and nothing more.
        const Codes codes = run.outside.port.Codes();
        ASSERT_EQ(codes.size(), before + 4);
        EXPECT_EQ(Codes(codes.begin() + static_cast<std::ptrdiff_t>(before), codes.end() - 1),
                  (Codes{0, 88, 0}));
        EXPECT_EQ(run.State().Trial_Number, 2);
        EXPECT_TRUE(run.participant.Showing_Trial());
        // Released, the key answers again.
        run.participant.Press(run.participant.Right_Key_For_Shown_Trial());
        EXPECT_EQ(run.State().Trials[2].Accuracy, "Correct");
    }
}

// A latency runs from the trial's frame on the screen to the key's own time, and each wait
// before a frame runs from what it counts from to that frame. Here presenting a frame takes
// 7 ms, and a key may wait in the queues before its handler gets it.
TEST(Block_Screen, TimesRunFromTheFrameOnTheScreenToTheKeysOwnTime) {
    Experiment_Settings settings = Block_Settings(6);
    settings.Latency_Feedback_Mode = 1;  // too slow after 1500 ms
    Block_Run run(settings);
    test::Virtual_Time& time = run.outside.time;
    const auto& frames = run.outside.display.frames;
    run.outside.display.present_ms = 7;
    // A key delivered now, whose own time is `queued_ms` earlier.
    const auto key = [&](int k, std::int64_t queued_ms) {
        run.Screen().Key_Press({k, false, static_cast<std::uint32_t>(time.Now_Ms() - queued_ms)});
    };
    const std::int64_t loaded = time.Now_Ms();
    run.Open();

    ASSERT_TRUE(run.participant.Wait_For([&] { return run.participant.Showing_Instructions(); }));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].Due_Ms, loaded + 500);
    const std::int64_t instructions = frames[0].Taken_Ms;
    time.Advance(1500);
    key(' ', 0);
    EXPECT_EQ(run.State().Instruction_Read_Time, 1.5);
    const std::int64_t space = time.Now_Ms();
    // The instructions go 100 ms after the space bar, the first trial comes 500 ms after it.
    ASSERT_TRUE(run.participant.Wait_For([&] { return run.participant.Showing_Trial(); }));
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[1].Due_Ms, space + 100);
    EXPECT_EQ(frames[2].Due_Ms, space + 500);
    const std::int64_t onset = frames[2].Taken_Ms;
    EXPECT_EQ(onset, instructions + 1500 + 500 + 7);

    // The too-slow delay runs from the onset as stamped, once the trial was presented.
    time.Advance(1499);
    EXPECT_FALSE(Visible(run, "Too_Slow"));
    time.Advance(1);
    EXPECT_TRUE(Visible(run, "Too_Slow"));
    EXPECT_EQ(frames.back().Due_Ms, onset + 1500);

    // Pressed 1808 ms after the onset, handled 12 ms later: the key's own millisecond counts
    // (1808.5 ms, rounded to the even 1808).
    const int right = run.participant.Right_Key_For_Shown_Trial();
    time.Advance(onset + 1820 - time.Now_Ms());
    key(right, 12);
    EXPECT_EQ(run.State().Trials[1].Latency_Ms, 1808);
    EXPECT_EQ(run.State().Trials[1].Latency_Seconds, 1.808);
    // The next trial is due 400 ms after that key (in virtual time's next whole millisecond).
    ASSERT_TRUE(run.participant.Wait_For([&] { return run.participant.Showing_Trial(); }));
    EXPECT_EQ(frames.back().Due_Ms, onset + 1808 + 400 + 1);

    // A key time later than its delivery is on no clock of ours: the delivery counts.
    const std::int64_t second_onset = frames.back().Taken_Ms;
    time.Advance(600);
    key(run.participant.Right_Key_For_Shown_Trial(), -5);
    EXPECT_EQ(run.State().Trials[2].Latency_Ms, time.Now_Ms() - second_onset);
    EXPECT_EQ(run.State().Trials[2].Latency_Ms, 600);
}

// On a display with a 60 Hz refresh every timed frame comes at the first refresh at or after
// both its moment and the end of its drawing, and is stamped with it; keys are judged against
// that stamp by their own time, whenever they are handled.
TEST(Block_Screen, FramesAtTheRefreshAndKeysAgainstTheirStamps) {
    constexpr std::int64_t Refresh_Us = 16'667;
    Experiment_Settings settings = Block_Settings(6);
    settings.Latency_Feedback_Mode = 1;  // too slow after 1500 ms
    Block_Run run(settings);
    test::Virtual_Time& time = run.outside.time;
    test::Virtual_Display& display = run.outside.display;
    display.refresh_us = Refresh_Us;
    display.present_ms = 2;
    // A key whose own time is `at_us` (whole milliseconds), handled now.
    const auto key = [&](int k, std::int64_t at_us) {
        run.Screen().Key_Press({k, false, static_cast<std::uint32_t>(at_us / 1000)});
    };
    const auto rows = [&] {
        const auto& trials = run.State().Trials;
        return std::count_if(trials.begin(), trials.end(),
                             [](const Trial_Record& t) { return !t.Accuracy.empty(); });
    };
    run.Open();

    // A space bar pressed before the instructions' refresh, handled after it, does not end them.
    ASSERT_TRUE(run.participant.Wait_For([&] { return run.participant.Showing_Instructions(); }));
    const auto instructions = display.frames.back();
    EXPECT_EQ(instructions.Onset_Us % Refresh_Us, 0);
    EXPECT_GE(instructions.Onset_Us, instructions.Due_Ms * 1000 + 2000);
    EXPECT_LT(instructions.Onset_Us, instructions.Due_Ms * 1000 + 2000 + Refresh_Us);
    key(' ', instructions.Onset_Us - 1000);
    EXPECT_EQ(run.Screen().Phase(), Block_Phase::Instructions);
    time.Advance(1000);
    key(' ', time.Now_Us());
    EXPECT_EQ(run.Screen().Phase(), Block_Phase::Starting);

    // A key pressed before the trial's refresh makes no row and writes only its 0; the trial
    // waits on for its answer, timed from the refresh that showed it.
    ASSERT_TRUE(run.participant.Wait_For([&] { return run.participant.Showing_Trial(); }));
    const std::int64_t onset_us = display.frames.back().Onset_Us;
    ASSERT_GT(onset_us, display.frames.back().Due_Ms * 1000);
    // The onset's codes (0, then the trial type) go out as its frame is seen, not while it was
    // made ready a refresh or more before.
    const auto& written = run.outside.port.markers;
    ASSERT_GE(written.size(), 2u);
    for (const auto& marker : {written.end()[-2], written.end()[-1]})
        EXPECT_EQ(marker.Time_Ms, (onset_us + 999) / 1000);
    EXPECT_EQ(written.end()[-2].Code, 0);
    EXPECT_GE(written.end()[-1].Code, 25);
    const std::size_t markers = run.outside.port.markers.size();
    key(run.participant.Right_Key_For_Shown_Trial(), onset_us - 1000);
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(run.Screen().Phase(), Block_Phase::Trial);
    ASSERT_EQ(run.outside.port.markers.size(), markers + 1);
    EXPECT_EQ(run.outside.port.markers.back(), (test::Marker{time.Now_Ms(), 0}));

    // A key pressed before the too-slow moment and handled while the message's frame waits
    // for its refresh (its drawing missed the refresh at the moment) keeps the message from
    // being seen, and answers the trial in time.
    ASSERT_TRUE(run.participant.Wait_For([&] { return Visible(run, "Too_Slow"); }));
    ASSERT_TRUE(display.Pending());
    const std::int64_t pressed_us = onset_us + 1'499'000;
    key(run.participant.Right_Key_For_Shown_Trial(), pressed_us);
    ASSERT_EQ(display.replaced.size(), 1u);
    EXPECT_GE(display.replaced[0].Due_Ms * 1000, onset_us + 1'500'000);
    EXPECT_LT(display.replaced[0].Due_Ms * 1000, onset_us + 1'501'000);
    EXPECT_TRUE(display.frames.back().Replacement);
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(run.State().Trials[1].Latency_Ms, 1499);
    EXPECT_FALSE(Visible(run, "Too_Slow"));

    // A frame whose drawing outlasts its refresh is stamped with the refresh it came at.
    display.present_ms = 20;
    ASSERT_TRUE(run.participant.Wait_For([&] { return run.participant.Showing_Trial(); }));
    const auto late = display.frames.back();
    EXPECT_EQ(late.Onset_Us % Refresh_Us, 0);
    EXPECT_GE(late.Onset_Us, late.Due_Ms * 1000 + 20'000);
    EXPECT_LT(late.Onset_Us, late.Due_Ms * 1000 + 20'000 + Refresh_Us);
    time.Advance(700);
    key(run.participant.Right_Key_For_Shown_Trial(), late.Onset_Us + 600'000);
    EXPECT_EQ(run.State().Trials[2].Latency_Ms, 600);
}

// The too-slow delay runs from the trial's onset in whole refreshes of the display: 500 ms on a
// display whose 30 refreshes take 499.98 ms is those 30, not a 31st for the 20 us left over.
TEST(Block_Screen, TooSlowComesTheDelaysRefreshesAfterTheOnsetsRefresh) {
    constexpr std::int64_t Refresh_Us = 16'666;
    Experiment_Settings settings = Block_Settings(6);
    settings.Latency_Feedback_Mode = 1;
    settings.Latency_Feedback_Delay = "500";
    Block_Run run(settings);
    test::Virtual_Display& display = run.outside.display;
    display.refresh_us = Refresh_Us;
    display.present_ms = 2;
    run.outside.time.frame_lead_ms = 5;
    run.Open();
    run.participant.Start_Block();
    ASSERT_TRUE(run.participant.Wait_For([&] { return run.participant.Showing_Trial(); }));
    const std::int64_t onset_us = display.frames.back().Onset_Us;
    ASSERT_TRUE(run.participant.Wait_For([&] { return Visible(run, "Too_Slow"); }));
    const auto too_slow = display.frames.back();
    EXPECT_EQ(too_slow.From_Onset_Us, onset_us);
    EXPECT_EQ(too_slow.Onset_Us, onset_us + 30 * Refresh_Us);
}

// The picture boxes learn at the block's load every picture its trials may show, so that the
// view reads and decodes them before the first trial and no onset waits for a file.
TEST(Block_Screen, PicturesAreNamedAheadAtTheLoad) {
    Experiment_Settings settings = Block_Settings(6);
    settings.Word_Samples = 0;
    settings.Picture_Samples = 1;
    Block_Run run(settings);
    run.Open();
    const auto ahead = run.Screen()["Sample_Box"].Pictures_Ahead;
    EXPECT_EQ(ahead.size(), 12u);
    EXPECT_TRUE(run.Screen()["Target_Box"].Pictures_Ahead.empty());  // words
    run.participant.Start_Block();
    std::set<std::string> shown;
    while (run.participant.Wait_For([&] {
        return run.participant.Showing_Trial() || run.participant.Showing_Feedback();
    }) && run.participant.Showing_Trial()) {
        shown.insert(run.Screen()["Sample_Box"].Picture_Path);
        run.participant.Press(run.participant.Right_Key_For_Shown_Trial());
    }
    EXPECT_EQ(shown, std::set<std::string>(ahead.begin(), ahead.end()));
}

TEST(Block_Screen, FeedbackByLatencyFeedbackMode) {
    struct Case {
        int mode;
        std::int16_t exposures_before;
        const char* heading;
        bool median_shown;
    } cases[] = {
        {0, 0, "Your scores on the previous block are shown below:", true},
        {1, 2, "Your scores on the previous block are shown below:", true},
        {2, 0, "Your score on the previous block is shown below:", false},
        {2, 1, "Your scores on the previous block are shown below:", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " after " +
                     std::to_string(c.exposures_before) + " pairs");
        Experiment_Settings settings = Block_Settings(6);
        settings.Latency_Feedback_Mode = c.mode;
        Block_Run run(settings);
        run.experiment.Practice.Exposure_Count = c.exposures_before;
        run.Open();
        run.participant.Start_Block();
        // Latencies 300, 310, ..., 530 ms in a scrambled order: the median is 415 ms.
        run.participant.Answer_Block(
            [](int trial) { return test::Right_After(300 + 10 * ((trial * 7) % 24)); });
        EXPECT_EQ(Text(run, "Final_Instruct"), c.heading);
        EXPECT_EQ(Visible(run, "Median_Label"), c.median_shown);
        EXPECT_EQ(Visible(run, "Label4"), c.median_shown);
        EXPECT_EQ(Text(run, "Median_Label"), "415 milliseconds.");
        EXPECT_EQ(Visible(run, "Latency_Feedback_For_Experimenter"), !c.median_shown);
        EXPECT_EQ(Text(run, "Latency_Feedback_For_Experimenter"), "L = 415");
        EXPECT_EQ(Text(run, "Percent"), "100%.");
        EXPECT_EQ(run.State().Median_Latency, 0.415);
    }
}

// Each practice block keeps its own two results; the block that begins the pair by the order
// setting counts the pair.
TEST(Block_Screen, PracticeResultsAndExposures) {
    using Percent = std::optional<std::int16_t> Practice_State::*;
    using Median = std::optional<std::int32_t> Practice_State::*;
    const struct {
        Block_Key key;
        int consistent_first;  // the order in which this block begins the pair
        Percent own_percent, other_percent;
        Median own_median, other_median;
    } cases[] = {
        {Block_Key::Con_Prac, 1, &Practice_State::Consistent_Practice_Percent,
         &Practice_State::Inconsistent_Practice_Percent,
         &Practice_State::Consistent_Practice_Median,
         &Practice_State::Inconsistent_Practice_Median},
        {Block_Key::Incon_Prac, 0, &Practice_State::Inconsistent_Practice_Percent,
         &Practice_State::Consistent_Practice_Percent,
         &Practice_State::Inconsistent_Practice_Median,
         &Practice_State::Consistent_Practice_Median},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Parameters_Of(c.key).Form_Name);
        Experiment_Settings settings = Block_Settings(6);
        settings.Consistent_First = c.consistent_first;
        settings.Inconsistent_First = 1 - c.consistent_first;
        Block_Run run(settings, c.key);
        Practice_State& practice = run.experiment.Practice;
        practice.*c.other_percent = 45;
        practice.*c.other_median = 1234;
        run.Open();
        EXPECT_EQ(practice.Exposure_Count, 1);
        EXPECT_EQ(practice.*c.own_percent, 0);
        EXPECT_EQ(practice.*c.own_median, 0);
        run.participant.Start_Block();
        run.participant.Answer_Block([](int trial) {
            return trial <= 3 ? test::Wrong_Then_Right(100, 700) : test::Right_After(600);
        });
        EXPECT_EQ(practice.*c.own_percent, 88);  // 21 of 24
        EXPECT_EQ(practice.*c.own_median, 600);
        // The other block's results are left alone.
        EXPECT_EQ(practice.*c.other_percent, 45);
        EXPECT_EQ(practice.*c.other_median, 1234);

        // The block given again starts afresh on the same state, with a new order.
        const Trial_Order first_order = run.State().Trial_Order;
        run.Open();
        EXPECT_EQ(practice.Exposure_Count, 2);
        EXPECT_EQ(practice.*c.own_percent, 0);
        EXPECT_EQ(run.State().Trial_Number, 1);
        EXPECT_EQ(run.State().Correct_Count, 0);
        EXPECT_NE(run.State().Trial_Order, first_order);

        // As the second block of the pair it counts no pair.
        settings.Consistent_First = 1 - c.consistent_first;
        settings.Inconsistent_First = c.consistent_first;
        Block_Run second(settings, c.key);
        second.Open();
        EXPECT_EQ(second.experiment.Practice.Exposure_Count, 0);
    }
}

// The space bar on the feedback hands the block over by the order setting and, when the block
// ends the pair, by the practice criteria (80 % and 2000 ms here). The data section is written
// exactly once: after the next screen opens on the criteria's failure paths, before it on
// every other path.
TEST(Block_Screen, TheSpaceBarOnTheFeedbackHandsTheBlockOver) {
    using enum Block_Key;
    using Steps = std::vector<std::string>;
    const Steps data_first = {"data", "open"};
    const Steps open_first = {"open", "data"};
    const Next_Screen practise_again{Screen_Id::Practise_Again_Practice};
    const Next_Screen lock{Screen_Id::Lock};
    const auto to = [](Block_Key key) { return Next_Screen{Screen_Id::Block, key}; };
    constexpr const char* con_heading = "Your scores on the previous block are shown below:";
    constexpr const char* incon_heading = "Your scores on the previous block are shown below";
    struct Case {
        const char* what;
        Block_Key key;
        int consistent_first;
        std::int16_t exposures_before;  // pairs counted before the block loads
        std::int16_t max_exposures;
        int test_blocks;
        // The pair's other block.
        std::int16_t other_percent;
        std::int32_t other_median;
        // This block: its first `own_wrong` trials wrong first, every trial ended after
        // `own_latency` ms.
        int own_wrong;
        std::int64_t own_latency;
        int incompatible_task;
        Next_Screen next;
        Steps steps;
        const char* heading_after;  // set on the hidden heading as the block ends
    };
    const Case cases[] = {
        {"begins the pair", Con_Prac, 1, 0, 3, 6, 0, 0, 0, 650, 0, to(Incon_Prac), data_first,
         con_heading},
        {"the pair passes", Con_Prac, 0, 1, 3, 6, 90, 700, 0, 650, 0, to(Incon_Test1), data_first,
         con_heading},
        {"the pair fails", Con_Prac, 0, 1, 3, 6, 50, 700, 0, 650, 0, practise_again, open_first,
         con_heading},
        {"the last allowed pair fails", Con_Prac, 0, 3, 3, 6, 50, 700, 0, 650, 0, lock, open_first,
         con_heading},
        // The warning before the incompatible task is set and hidden at once, never seen.
        {"incompatible task, begins the pair", Con_Prac, 1, 0, 3, 6, 0, 0, 0, 650, 1,
         to(Incon_Prac), data_first, Block_Screen::Incompatible_Task_Message},
        {"incompatible task, the pair fails", Con_Prac, 0, 1, 3, 6, 50, 700, 0, 650, 1,
         practise_again, open_first, con_heading},

        // The inconsistent practice block: far below the criteria as the first of the pair, it
        // leaves them to the consistent block.
        {"inconsistent begins the pair", Incon_Prac, 0, 0, 3, 6, 0, 0, 12, 2500, 0, to(Con_Prac),
         data_first, incon_heading},
        {"6 test blocks", Incon_Prac, 1, 1, 3, 6, 90, 700, 0, 650, 0, to(Con_Test1), data_first,
         incon_heading},
        {"4 test blocks", Incon_Prac, 1, 1, 3, 4, 90, 700, 0, 650, 0, to(Con_Test2), data_first,
         incon_heading},
        {"2 test blocks", Incon_Prac, 1, 1, 3, 2, 90, 700, 0, 650, 0, to(Con_Test3), data_first,
         incon_heading},
        {"exactly at the criteria", Incon_Prac, 1, 1, 3, 6, 80, 2000, 0, 2000, 0, to(Con_Test1),
         data_first, incon_heading},
        {"passes on the last allowed pair", Incon_Prac, 1, 3, 3, 6, 80, 2000, 0, 650, 0,
         to(Con_Test1), data_first, incon_heading},
        {"own median 2001 ms", Incon_Prac, 1, 1, 3, 6, 80, 2000, 0, 2001, 0, practise_again,
         open_first, incon_heading},
        {"own 79 %", Incon_Prac, 1, 1, 3, 6, 90, 700, 5, 650, 0, practise_again, open_first,
         incon_heading},
        {"consistent 79 %", Incon_Prac, 1, 1, 3, 6, 79, 700, 0, 650, 0, practise_again, open_first,
         incon_heading},
        {"consistent median 2001 ms", Incon_Prac, 1, 1, 3, 6, 90, 2001, 0, 650, 0, practise_again,
         open_first, incon_heading},
        {"the last allowed pair fails", Incon_Prac, 1, 3, 3, 6, 90, 700, 5, 650, 0, lock,
         open_first, incon_heading},
        {"only one pair allowed", Incon_Prac, 1, 1, 1, 6, 90, 2001, 0, 650, 0, lock, open_first,
         incon_heading},
        {"no maximum of pairs", Incon_Prac, 1, 7, 0, 6, 90, 2001, 0, 650, 0, practise_again,
         open_first, incon_heading},
        // Its hand-over never sets the incompatible task's warning.
        {"incompatible task, inconsistent begins the pair", Incon_Prac, 0, 0, 3, 6, 0, 0, 0, 650, 1,
         to(Con_Prac), data_first, incon_heading},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(Parameters_Of(c.key).Form_Name) + ": " + c.what);
        Experiment_Settings settings = Block_Settings(6);
        settings.Consistent_First = c.consistent_first;
        settings.Inconsistent_First = 1 - c.consistent_first;
        settings.Incompatible_Task = c.incompatible_task;
        settings.Max_Exposures = c.max_exposures;
        settings.Number_Of_Test_Blocks = c.test_blocks;
        Block_Run run(settings, c.key);
        Practice_State& practice = run.experiment.Practice;
        practice.Exposure_Count = c.exposures_before;
        const bool consistent = c.key == Con_Prac;
        (consistent ? practice.Inconsistent_Practice_Percent
                    : practice.Consistent_Practice_Percent) = c.other_percent;
        (consistent ? practice.Inconsistent_Practice_Median : practice.Consistent_Practice_Median) =
            c.other_median;
        run.Open();
        run.participant.Start_Block();
        run.participant.Answer_Block([&c](int trial) {
            return trial <= c.own_wrong ? test::Wrong_Then_Right(100, c.own_latency)
                                        : test::Right_After(c.own_latency);
        });
        EXPECT_TRUE(run.opened.empty());
        EXPECT_TRUE(run.end_steps.empty());
        run.participant.Leave_Feedback();
        EXPECT_EQ(run.opened, std::vector<Next_Screen>{c.next});
        EXPECT_EQ(run.end_steps, c.steps);
        EXPECT_EQ(run.Screen().Phase(), Block_Phase::Ended);
        EXPECT_FALSE(run.Screen().Key_Sink_Enabled());
        EXPECT_FALSE(Visible(run, "Percent"));
        EXPECT_FALSE(Visible(run, "Final_Instruct"));
        EXPECT_EQ(Text(run, "Final_Instruct"), c.heading_after);
        EXPECT_EQ(run.outside.time.Next_Due(), -1);  // every timer stopped
        EXPECT_FALSE(run.Screen().Close_Requested());
        // The closed block takes no more keys: nothing is written twice.
        run.participant.Press(' ');
        EXPECT_EQ(run.end_steps, c.steps);
    }
}

// Equal texts change only what is shown: every trial keeps its own sample set and target.
TEST(Block_Screen, EqualTextsDoNotBreakTheBlock) {
    Experiment_Settings settings = Block_Settings(6);
    settings.Sample2_Stimuli[1] = "s1_1";  // both sets begin with the same word
    settings.Target2_Stimuli[3] = "t1_3";  // one target in both lists
    Block_Run run(settings);
    run.Open();
    run.participant.Start_Block();
    std::vector<int> right_keys;
    for (int trial = 1; trial <= 24; ++trial) {
        ASSERT_TRUE(run.participant.Wait_For([&] { return run.participant.Showing_Trial(); }));
        const Trial_Record& record = run.State().Trials[static_cast<std::size_t>(trial)];
        // The right side by what the trial is: Response1_Option for types 1 and 4.
        const int option = record.Trial_Type == 1 || record.Trial_Type == 4 ? 1 : 2;
        right_keys.push_back(option == record.Layout ? 'd' : 'k');
        run.participant.Answer_Trial({{Choice::Key, 500, right_keys.back()}});
    }
    ASSERT_TRUE(run.participant.Wait_For([&] { return run.participant.Showing_Feedback(); }));
    EXPECT_EQ(Text(run, "Percent"), "100%.");
    std::map<std::string, int> set1, set2;
    for (int trial = 1; trial <= 24; ++trial) {
        const Trial_Record& record = run.State().Trials[static_cast<std::size_t>(trial)];
        EXPECT_EQ(record.Sample_Set_Text, "s1_1");
        auto& shown = record.Sample_Set == 1 ? set1 : set2;
        ++shown[record.Sample_Shown];
    }
    // Set 2's own exemplars are shown, each twice, "s1_1" standing for its first.
    EXPECT_EQ(set1.size(), 6u);
    EXPECT_EQ(set2.size(), 6u);
    for (const auto* set : {&set1, &set2})
        for (const auto& [sample, times] : *set) EXPECT_EQ(times, 2) << sample;
    EXPECT_EQ(set2.count("s2_2"), 1u);
    EXPECT_EQ(run.State().Sample_Pick_Count, 24);

    // Two equal options: the trial's layout still decides the right side.
    Experiment_Settings same = Block_Settings(6);
    same.Response2_Option = "similar";
    Block_Run twins(same);
    twins.Open();
    twins.participant.Start_Block();
    ASSERT_TRUE(twins.participant.Wait_For([&] { return twins.participant.Showing_Trial(); }));
    const Trial_Record& first = twins.State().Trials[1];
    const int option = first.Trial_Type == 1 || first.Trial_Type == 4 ? 1 : 2;
    const int wrong = option == first.Layout ? 'k' : 'd';
    twins.participant.Press(wrong);
    EXPECT_EQ(twins.Codes_Since_Open().back(), 99);
}

}  // namespace
}  // namespace kolt
