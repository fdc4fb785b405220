// Onsets the display could only stamp late, through the block engine: a key between the frame's
// moment and the stamp waits for the display's report on the onset, every key's 0 goes out as it
// comes, and the server's report of the true showing, however late, puts the block's records
// right until its feedback shows them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/block_run.h"

namespace kolt {
namespace {

using test::Block_Run;
using test::Marker;

// A practice block of 24 trials (4 times its 6 exemplars) whose too-slow message comes 1500 ms
// after the onset.
Experiment_Settings Settings() {
    Experiment_Settings settings = test::Block_Settings(6);
    settings.Latency_Feedback_Mode = 1;
    return settings;
}

// The onset stamped late: the block's first trial's, or its instructions'.
enum class Onset_Of { First_Trial, Instructions };

// Opens the block on a 60 Hz display whose reports come 1 ms after the refresh, and waits until
// the frame of its first trial (or of its instructions), to be stamped late as `late` says,
// waits for its refresh.
void Until_A_Late_Onset_Waits(Block_Run& run, test::Virtual_Display::Late_Stamp late,
                              Onset_Of onset = Onset_Of::First_Trial) {
    const bool instructions = onset == Onset_Of::Instructions;
    test::Virtual_Display& display = run.outside.display;
    display.refresh_us = 16'667;
    display.report_ms = 1;
    run.Open();
    if (!instructions) {
        run.participant.Start_Block();
        ASSERT_TRUE(run.participant.Wait_For(
            [&run] { return run.Screen().Phase() == Block_Phase::Between_Trials; }));
    }
    display.late.push_back(late);
    const Block_Phase phase = instructions ? Block_Phase::Instructions : Block_Phase::Trial;
    ASSERT_TRUE(run.participant.Wait_For(
        [&] { return run.Screen().Phase() == phase && run.outside.display.Pending(); }));
}

// The trials of the block.
constexpr int Block_Trials = 4 * 6;

// Runs the block on a 60 Hz display whose reports come 1 ms after the refresh, every trial
// answered right 300 ms after the participant saw it (after its stamp, so that no key waits),
// trial `late_trial`'s onset stamped late as `late` says; returns as the last key is pressed.
void Answer_A_Block_With_A_Late_Onset(Block_Run& run, int late_trial,
                                      test::Virtual_Display::Late_Stamp late) {
    test::Virtual_Display& display = run.outside.display;
    display.refresh_us = 16'667;
    display.report_ms = 1;
    run.Open();
    run.participant.Start_Block();
    for (int trial = 1; trial <= Block_Trials; ++trial) {
        ASSERT_TRUE(run.participant.Wait_For(
            [&] { return run.Screen().Phase() == Block_Phase::Between_Trials; }));
        if (trial == late_trial) display.late.push_back(late);
        run.participant.Answer_Trial(test::Right_After(300));
    }
}

// Presses `key` at the millisecond `at_ms`, time run on to it.
void Press_At(Block_Run& run, int key, std::int64_t at_ms) {
    run.outside.time.Advance(at_ms - run.outside.time.Now_Ms());
    run.Screen().Key_Press({key, false, static_cast<std::uint32_t>(at_ms)});
}

// The rest of the block answered right, through its feedback: the researcher's lines then.
std::vector<std::string> Lines_After_The_Block(Block_Run& run) {
    run.participant.Answer_Block([](int) { return test::Right_After(300); });
    EXPECT_TRUE(run.participant.Showing_Feedback());
    const auto& trials = run.State().Trials;
    EXPECT_EQ(run.State().Correct_Count,
              std::count_if(trials.begin(), trials.end(),
                            [](const Trial_Record& t) { return t.Accuracy == "Correct"; }));
    return run.outside.log.lines;
}

// Keys between an onset's moment and its stamp, 150 ms after the refresh that showed it, with
// the server's report 5 ms after the stamp or none (the stamp stands 500 ms after it): each key
// writes its 0 as it comes; a trial's response keys write their 88 or 99 as they are judged, at
// the report, and nothing more where the stamp stands, since they came before it. In the
// instructions a key but the space bar does not wait. The screen a key ended at the report was up
// until then: the wait for the next one runs from the report.
TEST(Late_Onsets, EveryKeyWritesItsZeroAsItComes) {
    enum class Key { Right, Wrong, Stray, Space };
    struct Case {
        const char* what;
        bool instructions;
        std::vector<std::pair<Key, std::int64_t>> keys;  // after the refresh
        std::vector<std::uint8_t> judged;                // the codes at the report
        Block_Phase reported;                            // the phase after the report
    };
    const Case cases[] = {
        {"a right key", false, {{Key::Right, 60}}, {88}, Block_Phase::Between_Trials},
        {"a wrong key, then a right one",
         false,
         {{Key::Wrong, 60}, {Key::Right, 120}},
         {99},
         Block_Phase::Between_Trials},
        {"a stray key, then a right one",
         false,
         {{Key::Stray, 60}, {Key::Right, 120}},
         {},
         Block_Phase::Between_Trials},
        {"the space bar", true, {{Key::Space, 60}}, {}, Block_Phase::Starting},
        {"a stray key in the instructions",
         true,
         {{Key::Stray, 60}},
         {},
         Block_Phase::Instructions},
    };
    for (const bool reported : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (reported ? ", reported" : ", not reported"));
            Block_Run run{Settings()};
            const std::optional<std::int64_t> report_ms =
                reported ? std::optional<std::int64_t>(5) : std::nullopt;
            ASSERT_NO_FATAL_FAILURE(Until_A_Late_Onset_Waits(
                run, {150'000, report_ms},
                c.instructions ? Onset_Of::Instructions : Onset_Of::First_Trial));
            const std::size_t before = run.outside.port.markers.size();
            const std::int64_t refresh_us = run.outside.display.frames.back().Onset_Us;
            const std::int64_t stamp_ms = (refresh_us + 150'000 + 999) / 1000;
            const int right = c.instructions ? 'd' : run.participant.Right_Key_For_Shown_Trial();
            std::vector<Marker> expected;
            for (const auto& [key, after_ms] : c.keys) {
                const int code = key == Key::Right   ? right
                                 : key == Key::Wrong ? 'd' + 'k' - right
                                 : key == Key::Space ? ' '
                                                     : 'x';
                const std::int64_t at_ms = refresh_us / 1000 + after_ms;
                Press_At(run, code, at_ms);
                expected.push_back({at_ms, 0});
            }
            // Past the report, or past the display's wait for one, before the next trial.
            run.outside.time.Advance(stamp_ms + (reported ? 100 : 550) - run.outside.time.Now_Ms());
            const std::vector<Marker> markers(
                run.outside.port.markers.begin() + static_cast<std::ptrdiff_t>(before),
                run.outside.port.markers.end());
            // A trial's onset writes its codes, 0 and its type, as its frame is stamped.
            if (!c.instructions) {
                ASSERT_GE(markers.size(), expected.size() + 2);
                expected.push_back({stamp_ms, 0});
                expected.push_back({stamp_ms, markers[expected.size()].Code});
                EXPECT_GE(expected.back().Code, 25);
                EXPECT_LE(expected.back().Code, 28);
            }
            if (reported)
                for (const std::uint8_t code : c.judged) expected.push_back({stamp_ms + 5, code});
            EXPECT_EQ(markers, expected);
            const Block_Phase not_reported =
                c.instructions ? Block_Phase::Instructions : Block_Phase::Trial;
            EXPECT_EQ(run.Screen().Phase(), reported ? c.reported : not_reported);
            // The trial's screen was up until the report: the next one comes 400 ms after it.
            if (!reported || c.reported != Block_Phase::Between_Trials) continue;
            ASSERT_TRUE(run.participant.Wait_For(
                [&] { return run.Screen().Phase() == Block_Phase::Trial; }));
            EXPECT_EQ(run.outside.display.frames.back().Due_Ms, stamp_ms + 5 + 400);
        }
}

// A trial's onset frame that the display could only stamp late, 300 ms after its refresh (its
// server silent): the server's report of the refresh that showed it, coming while the trial is
// open, is the onset for the latency and the too-slow message, and coming after the key that
// ended it, puts its record right; where none comes, the record keeps the stamp and the
// researcher is told which record.
TEST(Late_Onsets, TheServersEarlierReportIsTheOnset) {
    struct Case {
        const char* what;
        std::optional<std::int64_t> report_after_ms;  // the server's report, after the stamp
        std::optional<std::int64_t> key_after_ms;     // the answer, after the stamp (none: none)
        bool from_refresh;  // the latency counts from the refresh, not the stamp
        // A right key 100 ms after the refresh, before the stamp: held, the stamp standing, it
        // did nothing, and the message still comes.
        bool key_before_stamp = false;
    };
    const Case cases[] = {
        {"the report before the key", 5, 200, true},
        {"the report before the message", 5, std::nullopt, true},
        {"no report", std::nullopt, 200, false},
        {"the report after the key", 400, 200, true},
        {"a key before the stamp, no report", std::nullopt, std::nullopt, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Block_Run run{Settings()};
        test::Virtual_Display& display = run.outside.display;
        ASSERT_NO_FATAL_FAILURE(Until_A_Late_Onset_Waits(run, {300'000, c.report_after_ms}));
        const std::int64_t refresh_us = display.frames.back().Onset_Us;
        const std::int64_t stamp_us = refresh_us + 300'000;
        if (c.key_before_stamp)
            Press_At(run, run.participant.Right_Key_For_Shown_Trial(), refresh_us / 1000 + 100);
        ASSERT_TRUE(run.participant.Wait_For([&] { return !display.Pending(); }));
        EXPECT_EQ(run.State().Onset_Time.Tick_Us, stamp_us);
        const std::int64_t onset_us = c.from_refresh ? refresh_us : stamp_us;
        if (!c.key_after_ms) {
            // The message comes its 1500 ms after the onset, wherever that was.
            ASSERT_TRUE(run.participant.Wait_For([&] { return run.Screen()["Too_Slow"].Visible; }));
            EXPECT_EQ(display.frames.back().Due_Ms, (onset_us + 1'500'000 + 999) / 1000);
            EXPECT_EQ(run.State().Trials[1].Accuracy, "");
            continue;
        }
        const std::int64_t pressed_ms = stamp_us / 1000 + *c.key_after_ms;
        Press_At(run, run.participant.Right_Key_For_Shown_Trial(), pressed_ms);
        run.outside.time.Advance(600);
        const Trial_Record& trial = run.State().Trials[1];
        EXPECT_EQ(trial.Latency_Ms, Interval_Ms({onset_us}, {pressed_ms * 1000 + 500}));
        const std::vector<std::string> lines = Lines_After_The_Block(run);
        if (c.from_refresh) {
            EXPECT_TRUE(lines.empty());
        } else {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_NE(lines[0].find("trial 1 of \"Final Prac BLOCK -- CONSISTENT RELATIONAL "
                                    "RESPONSES\" could only be stamped late: the X server did "
                                    "not report the refresh that showed it in time"),
                      std::string::npos)
                << lines[0];
        }
    }
}

// A trial's onset frame stamped late, 150 ms after the refresh that showed it (the display gave
// up waiting for its server's report), with the server's report of that refresh 5 ms after the
// stamp, 300 ms after the showing (within the display's wait), 700 or 1500 ms after it (after the
// stamp stood), or never. The keys come before the stamp or after it; a trial still open 850 ms
// after the refresh is ended by a right key then. Wherever a report came before the feedback,
// the record is the first key's after the showing and counts from the showing to the first right
// key after it; where none came, from the stamp: a key before it does nothing, and the
// researcher is told which record kept the stamp, or which a late report put right.
TEST(Late_Onsets, ARecordIsTheFirstKeysAfterTheShowingHoweverLateTheReport) {
    constexpr std::int64_t Stamp_After_Ms = 150;
    constexpr std::int64_t Closing_Key_Ms = 850;
    struct Key_At {
        bool right;
        std::int64_t after_refresh_ms;
    };
    struct Outcome {
        const char* accuracy;
        std::int64_t ended_after_refresh_ms;  // the key that ended the trial
    };
    struct Case {
        std::vector<Key_At> keys;
        Outcome reported;    // the showing reported
        Outcome unreported;  // the stamp stood
    };
    // Keys 60, 100, 120 and 299 ms after the refresh, and after the stamp (250, 449).
    const Case cases[] = {
        {{{true, 100}}, {"Correct", 100}, {"Correct", Closing_Key_Ms}},
        {{{true, 299}}, {"Correct", 299}, {"Correct", 299}},
        {{{false, 100}, {true, 299}}, {"Wrong", 299}, {"Correct", 299}},
        {{{false, 60}, {true, 120}}, {"Wrong", 120}, {"Correct", Closing_Key_Ms}},
        {{{true, 250}}, {"Correct", 250}, {"Correct", 250}},
        {{{true, 449}}, {"Correct", 449}, {"Correct", 449}},
        {{{false, 250}, {true, 449}}, {"Wrong", 449}, {"Wrong", 449}},
        // The right key before the stamp, a wrong one after it: where the stamp stands, the wrong
        // key is the first after the onset.
        {{{true, 100}, {false, 250}}, {"Correct", 100}, {"Wrong", Closing_Key_Ms}},
    };
    struct Report {
        const char* what;
        std::optional<std::int64_t> after_stamp_ms;
        bool after_the_stamp_stood = false;
    };
    const Report reports[] = {{"the report 5 ms after the stamp", 5},
                              {"the report 300 ms after the showing", 300 - Stamp_After_Ms},
                              {"the report 700 ms after the showing", 700 - Stamp_After_Ms, true},
                              {"the report 1500 ms after the showing", 1500 - Stamp_After_Ms, true},
                              {"no report", std::nullopt}};
    // Each case on its own: one that stops short leaves the others to run.
    const auto run_case = [&](const Report& report, const Case& c) {
        Block_Run run{Settings()};
        test::Virtual_Time& time = run.outside.time;
        ASSERT_NO_FATAL_FAILURE(
            Until_A_Late_Onset_Waits(run, {Stamp_After_Ms * 1000, report.after_stamp_ms}));
        const std::int64_t refresh_us = run.outside.display.frames.back().Onset_Us;
        const std::int64_t stamp_us = refresh_us + Stamp_After_Ms * 1000;
        const int right = run.participant.Right_Key_For_Shown_Trial();
        for (const Key_At& key : c.keys)
            Press_At(run, key.right ? right : 'd' + 'k' - right,
                     refresh_us / 1000 + key.after_refresh_ms);
        const Outcome& expected = report.after_stamp_ms ? c.reported : c.unreported;
        const std::int64_t closing_ms = refresh_us / 1000 + Closing_Key_Ms;
        time.Advance(closing_ms - 1 - time.Now_Ms());
        if (run.State().Trial_Number == 1) Press_At(run, right, closing_ms);
        time.Advance(refresh_us / 1000 + 1600 - time.Now_Ms());

        const Trial_Record& trial = run.State().Trials[1];
        const std::int64_t onset_us = report.after_stamp_ms ? refresh_us : stamp_us;
        const Block_Stamp ended{(refresh_us / 1000 + expected.ended_after_refresh_ms) * 1000 + 500};
        EXPECT_EQ(trial.Accuracy, expected.accuracy);
        EXPECT_EQ(trial.Latency_Ms, Interval_Ms({onset_us}, ended));
        EXPECT_DOUBLE_EQ(trial.Latency_Seconds,
                         Interval_Seconds(run.Screen().Row().Clock, {onset_us}, ended));
        const std::vector<std::string> lines = Lines_After_The_Block(run);
        if (report.after_stamp_ms && !report.after_the_stamp_stood) {
            EXPECT_TRUE(lines.empty());
            return;
        }
        ASSERT_EQ(lines.size(), 1u);
        const char* said = report.after_stamp_ms ? "The onset of trial 1 of \"Final Prac BLOCK -- "
                                                   "CONSISTENT RELATIONAL RESPONSES\" was put right"
                                                 : "The onset of trial 1 of \"Final Prac BLOCK -- "
                                                   "CONSISTENT RELATIONAL RESPONSES\" could only "
                                                   "be stamped late";
        EXPECT_EQ(lines[0].rfind(said, 0), 0u) << lines[0];
        // The record as the report left it, for the marker codes sent before it to be mended.
        if (!report.after_stamp_ms) return;
        const std::string after = ", " + std::string(expected.accuracy) + ", " +
                                  std::to_string(Interval_Ms({onset_us}, ended)) + " ms after";
        EXPECT_NE(lines[0].find(after), std::string::npos) << lines[0];
    };
    for (const Report& report : reports)
        for (const Case& c : cases) {
            std::string keys;
            for (const Key_At& key : c.keys)
                keys += (key.right ? " right at " : " wrong at ") +
                        std::to_string(key.after_refresh_ms);
            SCOPED_TRACE(std::string(report.what) + ", keys:" + keys);
            run_case(report, c);
        }
}

// Keys held for the display's report on a trial's onset, stamped late 150 ms after its refresh: a
// wrong key 60 ms after the refresh and the right one at 120, both before the stamp. The server's
// report comes 5 ms after the stamp, 300 ms after the showing (within the display's wait), or
// 700 ms after it (after the stamp stood): the held keys are judged then, and the red X goes up
// as the trial ends. Where the report comes 1500 ms after the showing, a wrong key 1000 ms after
// it, judged against the stamp, had put the X up, and the report ends the trial. Wherever the X
// went up, it stays 200 ms after it is up and its trial over, as after the same keys on a screen
// reported in time.
TEST(Late_Onsets, TheRedXStays200MsAfterItIsUpAndItsTrialOver) {
    struct Case {
        std::int64_t report_after_refresh_ms;
        std::optional<std::int64_t> wrong_key_after_refresh_ms;  // after the stamp stood
    };
    for (const Case& c : {Case{155, std::nullopt}, Case{300, std::nullopt}, Case{700, std::nullopt},
                          Case{1500, 1000}}) {
        SCOPED_TRACE(c.report_after_refresh_ms);
        Block_Run run{Settings()};
        test::Virtual_Time& time = run.outside.time;
        ASSERT_NO_FATAL_FAILURE(
            Until_A_Late_Onset_Waits(run, {150'000, c.report_after_refresh_ms - 150}));
        const std::int64_t refresh_ms = run.outside.display.frames.back().Onset_Us / 1000;
        const int right = run.participant.Right_Key_For_Shown_Trial();
        Press_At(run, 'd' + 'k' - right, refresh_ms + 60);
        Press_At(run, right, refresh_ms + 120);
        const auto x_up = [&run] { return run.Screen()["Error_X"].Visible; };
        const std::int64_t stamp_ms =
            (run.outside.display.frames.back().Onset_Us + 150'000 + 999) / 1000;
        const std::int64_t reported_ms = stamp_ms + c.report_after_refresh_ms - 150;
        if (c.wrong_key_after_refresh_ms) {
            time.Advance(refresh_ms + *c.wrong_key_after_refresh_ms - time.Now_Ms());
            EXPECT_FALSE(x_up());
            Press_At(run, 'd' + 'k' - right, time.Now_Ms());
            EXPECT_TRUE(x_up());
            time.Advance(reported_ms - time.Now_Ms());
        } else {
            ASSERT_TRUE(run.participant.Wait_For(x_up, 2000));
            EXPECT_EQ(time.Now_Ms(), reported_ms);
        }
        EXPECT_EQ(run.Screen().Phase(), Block_Phase::Between_Trials);
        EXPECT_EQ(run.State().Trials[1].Accuracy, "Wrong");
        ASSERT_TRUE(run.participant.Wait_For([&] { return !x_up(); }));
        EXPECT_EQ(time.Now_Ms(), reported_ms + 200);
        EXPECT_EQ(run.outside.display.frames.back().Due_Ms, reported_ms + 200);
    }
}

// Where a trial of the block was stamped late and its stamp stood long before the block's end
// (trial 1, with no report, or with one after the stamp stood), the feedback shows its 400 ms
// after the last key, as with no late stamp; where the last trial's stamp stood, a report may
// still come, and the feedback waits for it 500 ms. Its timer fires a frame's lead ahead, as the
// program's do, but the feedback is shown as an onset is: at the first refresh at or after its
// moment, its marker 0 written as the display reports that refresh, and drawn ahead at the last
// key.
TEST(Late_Onsets, TheFeedbackWaitsOnlyForAReportThatMayStillCome) {
    struct Case {
        const char* what;
        bool last_trial;
        std::optional<std::int64_t> report_after_stamp_ms;
        std::int64_t feedback_after_last_key_ms;
    };
    const Case cases[] = {{"trial 1, no report", false, std::nullopt, 400},
                          {"trial 1, reported after the stamp stood", false, 1350, 400},
                          {"the last trial, no report", true, std::nullopt, 900}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Block_Run run{Settings()};
        run.outside.time.frame_lead_ms = 15;
        test::Virtual_Display& display = run.outside.display;
        ASSERT_NO_FATAL_FAILURE(Answer_A_Block_With_A_Late_Onset(
            run, c.last_trial ? Block_Trials : 1, {150'000, c.report_after_stamp_ms}));
        const std::int64_t last_key_ms = run.outside.time.Now_Ms();
        std::optional<Screen_State> presented;
        display.on_present = [&] { presented = run.Screen().Snapshot(); };
        const std::size_t frames = display.frames.size();
        const std::vector<Marker>& markers = run.outside.port.markers;
        const std::size_t written = markers.size();
        ASSERT_TRUE(run.participant.Wait_For(
            [&] { return run.participant.Showing_Feedback() && !display.Pending(); }));
        ASSERT_EQ(display.frames.size(), frames + 1);
        const std::int64_t onset_us = display.frames.back().Onset_Us;
        const std::int64_t moment_us = (last_key_ms + c.feedback_after_last_key_ms) * 1000;
        EXPECT_GE(onset_us, moment_us);
        EXPECT_LT(onset_us, moment_us + display.refresh_us);
        EXPECT_EQ(std::vector<Marker>(markers.begin() + static_cast<std::ptrdiff_t>(written),
                                      markers.end()),
                  (std::vector<Marker>{{(onset_us + 999) / 1000 + display.report_ms, 0}}));
        // Drawn ahead at the last key, so that its frame is ready for that refresh.
        ASSERT_FALSE(display.ahead.empty());
        EXPECT_EQ(display.ahead.back().At_Us, last_key_ms * 1000);
        EXPECT_EQ(display.ahead.back().States, std::vector<Screen_State>{*presented});
    }
}

// The instructions' onset stamped late, 150 ms after its refresh, with the space bar 300 ms after
// the refresh: the read time runs from the stamp until a report of the true showing comes, and
// from the showing once it has, however late, until the block's feedback.
TEST(Late_Onsets, AReportPutsTheInstructionsReadTimeRight) {
    for (const std::optional<std::int64_t> report_after_stamp_ms :
         {std::optional<std::int64_t>{}, std::optional<std::int64_t>{550},
          std::optional<std::int64_t>{1350}}) {
        SCOPED_TRACE(report_after_stamp_ms.value_or(-1));
        Block_Run run{Settings()};
        ASSERT_NO_FATAL_FAILURE(Until_A_Late_Onset_Waits(run, {150'000, report_after_stamp_ms},
                                                         Onset_Of::Instructions));
        const std::int64_t refresh_us = run.outside.display.frames.back().Onset_Us;
        const std::int64_t space_ms = refresh_us / 1000 + 300;
        Press_At(run, ' ', space_ms);
        EXPECT_EQ(run.Screen().Phase(), Block_Phase::Starting);
        run.outside.time.Advance(2000);
        const Block_Stamp pressed{space_ms * 1000 + 500};
        const Block_Stamp onset{report_after_stamp_ms ? refresh_us : refresh_us + 150'000};
        EXPECT_DOUBLE_EQ(run.State().Instruction_Read_Time,
                         Interval_Seconds(run.Screen().Row().Clock, onset, pressed));
    }
}

// The block's records are closed as its feedback shows them. The last trial's onset stamped late,
// 150 ms after its refresh, is answered after the stamp, 300 ms after the participant saw the
// screen: the feedback waits up to 500 ms for the server's report of the true showing, so that a
// report 1000 ms after the stamp still puts the last record right; one that comes 2000 ms after
// it, past that wait, changes nothing shown or recorded, and the researcher is told the record
// kept the stamp, whose time may be off either way; or the record as it was and as it is, so
// that the marker codes sent for it can be mended.
TEST(Late_Onsets, TheRecordsStayAsTheFeedbackShowedThem) {
    struct Case {
        std::int64_t report_after_stamp_ms;
        std::int32_t latency_ms;  // the last trial's, as the feedback shows it
        const char* said;         // the line for the researcher
        const char* details;      // what it says of the record
    };
    const Case cases[] = {{1000, 450, "was put right: ",
                           "against that refresh: Correct, 300 ms before, Correct, 450 ms after"},
                          {2000, 300, "could only be stamped late: ", "may be off either way"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report_after_stamp_ms);
        Block_Run run{Settings()};
        ASSERT_NO_FATAL_FAILURE(Answer_A_Block_With_A_Late_Onset(
            run, Block_Trials, {150'000, c.report_after_stamp_ms}));
        ASSERT_TRUE(run.participant.Wait_For([&] { return run.participant.Showing_Feedback(); }));
        const Block_State shown = run.State();
        const auto last = static_cast<std::size_t>(Block_Trials);
        EXPECT_EQ(shown.Trials.at(last).Latency_Ms, c.latency_ms);
        run.outside.time.Advance(3000);
        const Block_State after = run.State();
        for (std::size_t trial = 1; trial <= last; ++trial) {
            EXPECT_EQ(after.Trials.at(trial).Accuracy, shown.Trials.at(trial).Accuracy);
            EXPECT_EQ(after.Trials.at(trial).Latency_Ms, shown.Trials.at(trial).Latency_Ms);
            EXPECT_EQ(after.Trials.at(trial).Latency_Seconds,
                      shown.Trials.at(trial).Latency_Seconds);
        }
        EXPECT_EQ(after.Correct_Count, shown.Correct_Count);
        const std::vector<std::string>& lines = run.outside.log.lines;
        EXPECT_EQ(lines.size(), 1u);
        if (lines.size() != 1) continue;
        EXPECT_EQ(lines[0].rfind("The onset of trial " + std::to_string(Block_Trials) + " of", 0),
                  0u)
            << lines[0];
        EXPECT_NE(lines[0].find(c.said), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(c.details), std::string::npos) << lines[0];
    }
}

}  // namespace
}  // namespace kolt
