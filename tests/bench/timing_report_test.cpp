// The timing bench pairs each trial it ran with the row the program wrote for it, each frame
// the program logged with the refresh the server reported, and clicks and looks where the
// program draws: a row read from the wrong item, a frame paired with the wrong refresh, or a
// control placed otherwise than the view places it would make every figure wrong.
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <sstream>

#include "report.h"
#include "screen_places.h"
#include "x_messages.h"

namespace kolt::timing_bench {
namespace {

std::string Golden(const char* name) {
    std::ifstream file(std::string(KOLT_GOLDEN_DIR) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(Timing_Report, Reads_Each_Blocks_Trial_Rows_And_Nothing_Else) {
    const std::string block = Golden("con_prac_n12.csv");
    ASSERT_FALSE(block.empty());
    // The section lists the adjusted latencies by trial number too; those rows are no trials.
    const auto blocks = Read_Trial_Rows(block + block);
    ASSERT_EQ(blocks.size(), 2u);
    for (const auto& rows : blocks) {
        ASSERT_EQ(rows.size(), 48u);
        EXPECT_EQ(rows.front().Trial_Number, 1);
        EXPECT_EQ(rows.back().Trial_Number, 48);
        EXPECT_EQ(rows.back().Latency_Ms, 1104);
    }
    const Trial_Row& first = blocks[0][0];
    EXPECT_EQ(first.Sample, "s2_6");
    EXPECT_EQ(first.Target, "t1_11");
    EXPECT_EQ(first.Latency_Ms, 493);
    EXPECT_TRUE(first.Correct);
    const Trial_Row& fifth = blocks[0][4];
    EXPECT_EQ(fifth.Latency_Ms, 1250);
    EXPECT_FALSE(fifth.Correct);
}

TEST(Timing_Report, Summarises_With_The_Sample_SD_And_The_Middle_Median) {
    struct Case {
        std::vector<double> values;
        double mean, sd, median, min, max;
    };
    const Case cases[] = {
        {{3.0}, 3.0, 0.0, 3.0, 3.0, 3.0},
        {{4.0, 1.0, 2.0}, 7.0 / 3, 1.5275252316519468, 2.0, 1.0, 4.0},
        {{402.0, 400.0, 401.0, 409.0}, 403.0, 4.0824829046386304, 401.5, 400.0, 409.0},
    };
    for (const Case& c : cases) {
        const auto s = Summarise(c.values);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->N, static_cast<int>(c.values.size()));
        EXPECT_DOUBLE_EQ(s->Mean, c.mean);
        EXPECT_NEAR(s->SD, c.sd, 1e-12);
        EXPECT_DOUBLE_EQ(s->Median, c.median);
        EXPECT_DOUBLE_EQ(s->Min, c.min);
        EXPECT_DOUBLE_EQ(s->Max, c.max);
    }
    EXPECT_FALSE(Summarise({}));
}

TEST(Timing_Report, Reads_The_Frame_Log_And_Leaves_Out_Lines_That_Do_Not_Read) {
    const std::string log =
        "1000000 1000400 61 present\n"
        "2000000 2000100 0 fallback\n"
        "3000000 3000000 180\n"            // no path
        "4000000 4000000 240 present x\n"  // no mode of a completion
        "5000000 5000000 300 flip\n"
        "abc 5000000 300 present\n"
        "marker 0 5990000\n"
        "marker 29 5990010 x\n"  // an item too many
        "6000000 6016000 361 present\n"
        "marker 29 6016700\n"
        "7000000 7016000 420 present flip\n"
        "7500000 7500000 450 present copy after 420 30\n"
        "8000000 8000000 480 present copy after 450\n"  // a count without its refreshes
        "8100000 0 486 present skip\n"
        "8200000 8190000 492 present copy after 450 45 replacing\n"
        "8200000 8223000 494 present copy again\n"
        "8300000 8300000 498 present copy replacing newer 3\n"  // a newer program's mark
        "8400000 8400000 504 present copy replacing replacing\n"
        "8500000 8700000 522 present flip late\n";
    const auto frames = Read_Frame_Log(log);
    ASSERT_EQ(frames.size(), 10u);
    EXPECT_EQ(frames[0].Due_Us, 1000000);
    EXPECT_EQ(frames[0].Onset_Us, 1000400);
    EXPECT_EQ(frames[0].Msc, 61u);
    EXPECT_TRUE(frames[0].At_Refresh);
    EXPECT_FALSE(frames[1].At_Refresh);
    EXPECT_EQ(frames[2].Msc, 361u);
    EXPECT_EQ(frames[2].Mode, "");
    EXPECT_EQ(frames[3].Mode, "flip");
    EXPECT_FALSE(frames[3].Counted);
    ASSERT_TRUE(frames[4].Counted);
    EXPECT_EQ(frames[4].Counted->first, 420u);
    EXPECT_EQ(frames[4].Counted->second, 30);
    EXPECT_EQ(frames[5].Mode, "skip");
    EXPECT_FALSE(frames[5].Replacing);
    EXPECT_TRUE(frames[6].Replacing);
    ASSERT_TRUE(frames[6].Counted);
    EXPECT_TRUE(frames[6].Other_Marks.empty());
    EXPECT_TRUE(frames[7].Again);
    EXPECT_FALSE(frames[7].Replacing);
    EXPECT_TRUE(frames[8].Replacing);
    EXPECT_EQ(frames[8].Other_Marks, (std::vector<std::string>{"newer", "3"}));
    EXPECT_FALSE(frames[8].Late);
    EXPECT_TRUE(frames[9].Late);
    EXPECT_TRUE(frames[9].Other_Marks.empty());
    const auto markers = Read_Marker_Log(log);
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0].Code, 0u);
    EXPECT_EQ(markers[1].Code, 29u);
    EXPECT_EQ(markers[1].Written_Us, 6016700);
}

// A trial's own code is the one nearest its onset: the 0 before it, a key's 88 or 99 and the
// next trial's code are not.
TEST(Timing_Report, Pairs_Each_Onset_With_Its_Trial_Type_Code) {
    std::vector<std::vector<Trial_Run>> runs(1);
    runs[0].resize(3);
    runs[0][0].Onset_Ms = 1000;
    runs[0][1].Onset_Ms = 1600;
    runs[0][2].Onset_Ms = 2500;  // no code within 100 ms
    const std::vector<Logged_Marker> markers = {
        {0, 1000'100}, {29, 1000'900}, {0, 1300'000},  {88, 1300'050},
        {0, 1599'000}, {30, 1590'000}, {99, 1600'200}, {31, 2700'000},
    };
    const auto offsets = Onset_Marker_Offsets(markers, runs);
    ASSERT_TRUE(offsets);
    EXPECT_EQ(offsets->N, 2);
    EXPECT_NEAR(offsets->Max, 0.9, 1e-9);
    EXPECT_NEAR(offsets->Min, -10, 1e-9);
}

// A 0 that a key (or click) sent just before explains, that opens a trial's onset codes or that
// ends a block (its feedback's, from 50 ms before its moment to 50 ms after) is no repeat taken as
// a press; one written 440 ms after any press is.
TEST(Timing_Report, Finds_The_Zeros_That_No_Press_Explains) {
    const std::vector<double> presses = {1000.0, 2000.0, 3000.0, 4000.0};
    const std::vector<Logged_Marker> markers = {
        {0, 1000'800}, {88, 1000'900},  // a key's 0 and answer
        {0, 1400'000}, {27, 1400'050},  // an onset's codes
        {0, 1440'000},                  // a repeat taken as a press
        {0, 2004'900}, {0, 2005'100},   // within 5 ms of a press, and just past it
        {0, 999'000},                   // before any press
        {0, 3002'000}, {99, 3002'100},
        {0, 3380'000},  // the block's end, its next trial due at 3400 ms
        {0, 4001'000}, {88, 4001'100},
        {0, 4430'000},  // the block's end, its feedback's refresh reported after its moment
        {0, 4460'000},  // past that
    };
    const auto zeros = Zeros_Without_A_Press(markers, presses, {3400.0, 4400.0}, 5);
    ASSERT_EQ(zeros.size(), 4u);
    EXPECT_EQ(zeros[3].Written_Us, 4460'000);
    EXPECT_EQ(zeros[0].Written_Us, 1440'000);
    EXPECT_NEAR(*zeros[0].After_Press_Ms, 440, 1e-9);
    EXPECT_EQ(zeros[1].Written_Us, 2005'100);
    EXPECT_NEAR(*zeros[1].After_Press_Ms, 5.1, 1e-9);
    EXPECT_EQ(zeros[2].Written_Us, 999'000);
    EXPECT_FALSE(zeros[2].After_Press_Ms);
}

// Each block's feedback against its last key: its first showing, and its 0, the first written
// after the key's 88 or 99 (the key's own 0 and the next block's codes are not it).
TEST(Timing_Report, Times_Each_Feedback_And_Its_Zero_From_The_Blocks_Last_Key) {
    const std::vector<Feedback_Seen> feedbacks = {
        {1000, 1405}, {3000, 3388}, {5000, std::nullopt}, {7000, 7401}};
    const std::vector<Logged_Marker> markers = {
        {0, 1000'300}, {88, 1000'400}, {0, 1405'900},  // shown at its moment, its 0 then
        {0, 1500'000}, {31, 1500'050},                 // the next block's codes
        {0, 3000'200}, {99, 3000'300}, {0, 3385'000},  // its 0, then the feedback, both early
        {0, 5000'500}, {88, 5000'600}, {0, 5402'000},  // a feedback the bench did not see
        {0, 7000'500}, {88, 7000'600},                 // no 0 after the key's
    };
    const Feedback_Figures f = Figure_Feedbacks(feedbacks, markers, 400);
    ASSERT_TRUE(f.Shown_After_Key);
    EXPECT_EQ(f.Shown_After_Key->N, 3);
    EXPECT_NEAR(f.Shown_After_Key->Min, 388, 1e-9);
    EXPECT_NEAR(f.Shown_After_Key->Max, 405, 1e-9);
    EXPECT_EQ(f.Shown_Sooner, 1);
    ASSERT_TRUE(f.Zero_After_Key);
    EXPECT_EQ(f.Zero_After_Key->N, 3);
    EXPECT_NEAR(f.Zero_After_Key->Min, 385, 1e-9);
    EXPECT_NEAR(f.Zero_After_Key->Max, 405.9, 1e-9);
    EXPECT_EQ(f.Zero_Sooner, 1);
    EXPECT_EQ(f.Zero_Before_Shown, 1);
    EXPECT_EQ(f.Without_Zero, 1);
}

// Refreshes as a server that reports them on a millisecond timer does: each up to 2 ms after
// the earliest it can come, most of them more than 1 ms; one much later (a server held up), one
// a count rounded to the next refresh (its timer fired more than half a period late).
std::vector<Refresh_Report> Jittered_Refreshes(std::uint64_t first, int count) {
    std::vector<Refresh_Report> reports;
    for (int i = 0; i < count; ++i) {
        const std::uint64_t msc = first + static_cast<std::uint64_t>(i) * 7;
        const double earliest = 5000.0 + static_cast<double>(msc) * (50000.0 / 3.0);
        const double late = i % 3 == 0 ? 0 : i % 3 == 1 ? 2100 : 1200;
        const double off = i == 5 ? 8000 : i == 11 ? -6000 : 0;
        reports.push_back({msc, static_cast<std::int64_t>(earliest + late + off)});
    }
    return reports;
}

TEST(Timing_Report, Fits_The_Refreshes_Along_The_Earliest_Reports) {
    const auto grid = Fit_Refresh_Grid(Jittered_Refreshes(600, 42));
    ASSERT_TRUE(grid);
    // Each slope spans 147 refreshes between reports alike in lateness: the period whole.
    EXPECT_NEAR(grid->Period_Us, 50000.0 / 3.0, 10.0);
    // Along the earliest, not through the middle, and not through the rounded count below them.
    EXPECT_NEAR(grid->At(700), 5000.0 + 700 * (50000.0 / 3.0), 50);
    EXPECT_FALSE(Fit_Refresh_Grid({}));
    EXPECT_FALSE(Fit_Refresh_Grid({{600, 10000000}}));
}

TEST(Timing_Report, Checks_Each_Frame_Against_The_Refresh_Reported_For_It) {
    const Refresh_Grid grid{10000, 0};  // refresh m at m * 10 ms
    const std::vector<Refresh_Report> reports = {{10, 100000}, {20, 200050}, {30, 299900},
                                                 {40, 400000}, {50, 500000}, {60, 600000}};
    const std::vector<Logged_Frame> frames = {
        {95000, 100000, 10, true, "", std::nullopt},   // the stamp is the refresh
        {195000, 200300, 20, true, "", std::nullopt},  // stamped 0.25 ms after its refresh
        {299950, 299900, 30, true, "", std::nullopt},  // came before it was due
        {375000, 400000, 40, true, "",
         std::nullopt},  // 38 was the first refresh after its due moment
        {399800, 400000, 40, true, "", std::nullopt},  // no second report of refresh 40
        {495000, 500000, 50, true, "",
         std::nullopt},  // 50 is the first at or after 49.5 ms: not missed
        {589950, 600000, 60, true, "",
         std::nullopt},  // 59 came 0.05 ms after it was due: within the edge's own error
        {700000, 699000, 0, false, "", std::nullopt},  // without a refresh, stamped before due
        {800000, 800000, 0, false, "", std::nullopt},
        // Counted from the onset at refresh 60: refresh 70 is the count, though its report
        // came before the moment; refresh 80 is one more; a skipped frame was never shown.
        {700100, 700000, 70, true, "copy", std::pair<std::uint64_t, std::int64_t>{60, 10}},
        {790000, 800000, 80, true, "copy", std::pair<std::uint64_t, std::int64_t>{60, 19}},
        {895000, 0, 90, true, "skip", std::nullopt},
        // Failed and painted (the fallback line before it), shown by the server after all: no
        // timed frame, though its refresh was reported.
        {800000, 800000, 0, false, "none", std::nullopt},
        {800000, 900000, 90, true, "flip", std::nullopt, false, false, true},
    };
    const std::vector<Refresh_Report> reported = [&] {
        auto r = reports;
        r.push_back({70, 700000});
        r.push_back({80, 800000});
        r.push_back({90, 900000});
        return r;
    }();
    const Frame_Check check = Check_Frames(frames, reported, grid);
    EXPECT_EQ(check.Logged, 14);
    EXPECT_EQ(check.Modes.at("skip"), 1);
    EXPECT_EQ(check.Modes.at("copy"), 2);
    EXPECT_EQ(check.Without_Refresh, 3);
    EXPECT_EQ(check.Late, 1);
    EXPECT_EQ(check.Matched, 8);
    EXPECT_EQ(check.Stamp_Equal, 7);
    EXPECT_DOUBLE_EQ(check.Worst_Stamp_Ms, 0.25);
    EXPECT_EQ(check.Before_Due, 2);
    EXPECT_EQ(check.Missed, 2);
    EXPECT_EQ(check.Missed_Refreshes, 3);

    // Without a grid nothing counts as missed, the rest stands.
    const Frame_Check no_grid = Check_Frames(frames, reported, std::nullopt);
    EXPECT_EQ(no_grid.Missed, 1);  // the count needs no grid
    EXPECT_EQ(no_grid.Before_Due, 2);
}

TEST(Timing_Report, Works_Out_A_Runs_Figures_From_Its_Trials_And_Rows) {
    const auto trial = [](double onset, double response) {
        Trial_Run run;
        run.Onset_Ms = onset;
        run.Response_Ms = response;
        return run;
    };
    // Keys end trials; each next onset comes a set time later (400 ms, a refresh 17.5 ms).
    std::vector<std::vector<Trial_Run>> runs(2);
    runs[0] = {trial(1000, 1500), trial(1899, 2300), trial(2718.5, 3000), trial(3398.9, 3900)};
    runs[0][1].Refresh_Ms = 1899;
    runs[0][1].Damage_Ms = 1900.5;
    // 28 refreshes: one fewer than the 29 that 500 ms counts to.
    runs[0][3].Too_Slow_Ms = 3398.9 + 490;
    runs[0][3].Wrong_First = true;
    runs[1] = {trial(10000, 10400)};
    runs[1][0].Too_Slow_Ms = 10000 + 510;
    // The server's times of two keys: one in the millisecond it was sent, one 4 ms later.
    runs[0][0].Key_Stamp_Ms = 1499;
    runs[1][0].Key_Stamp_Ms = 10404;
    std::vector<std::vector<Trial_Row>> rows(2);
    rows[0] = {{1, "", "", 500, true},
               {2, "", "", 404, true},
               {3, "", "", 285, true},
               {4, "", "", 0, true}};
    rows[1] = {{1, "", "", 400, true}, {2, "", "", 380, true}};  // a row more than was run

    const Run_Figures f = Figure_Run(runs, rows, 400, 500, 17.5);
    EXPECT_EQ(f.Trials, 5);
    ASSERT_TRUE(f.Error);
    EXPECT_EQ(f.Error->N, 5);
    EXPECT_NEAR(f.Error->Worst(), -501.1, 1e-9);  // the latency of 0
    EXPECT_DOUBLE_EQ(f.Error_Within_3_Ms, 0.6);   // +3.0 is within, -501.1 and +3.5 are not
    ASSERT_TRUE(f.Key_To_Onset);
    EXPECT_EQ(f.Key_To_Onset->N, 3);  // within a block only
    // 399 and 418.5 are the window's ends; 398.9 falls out of it and comes too soon.
    EXPECT_NEAR(f.Key_To_Onset_In_Window, 2.0 / 3, 1e-12);
    EXPECT_EQ(f.Onsets_Before_Interval, 2);
    ASSERT_TRUE(f.Too_Slow);
    EXPECT_EQ(f.Too_Slow->N, 2);
    EXPECT_EQ(f.Too_Slow_Before_Delay, 1);
    ASSERT_TRUE(f.Damage_Minus_Refresh);
    EXPECT_DOUBLE_EQ(f.Damage_Minus_Refresh->Median, 1.5);
    ASSERT_TRUE(f.Key_Stamp_Delay && f.Error_Against_Stamp);
    EXPECT_EQ(f.Key_Stamp_Delay->N, 2);
    EXPECT_DOUBLE_EQ(f.Key_Stamp_Delay->Max, 4.5);      // from the middle of its millisecond
    EXPECT_DOUBLE_EQ(f.Error_Against_Stamp->Max, 0.5);  // 500 recorded, 499.5 by the server
    EXPECT_DOUBLE_EQ(f.Error_Against_Stamp->Min, -4.5);
    EXPECT_DOUBLE_EQ(f.Error_Against_Stamp_Within_1_Ms, 0.5);
    EXPECT_EQ(f.Latency_Zero, 1);
    EXPECT_EQ(f.Planned_Wrong, 1);
    EXPECT_EQ(f.Disagreements, 1);  // the wrong key first, yet the row says Correct
}

// The screen's first showing is its refresh or the first drawing of its stimulus, whichever
// came first: a program that painted a frame itself while the server held back its report, and
// stamped the onset then, recorded a latency from a later moment than the screen came.
TEST(Timing_Report, Counts_Latencies_Counted_From_Later_Than_The_Screens_First_Showing) {
    struct Case {
        double Onset_Ms;  // the bench's onset: the refresh reported, or the drawing alone
        bool By_Refresh;
        std::optional<double> Damage_Ms;
        std::optional<double> Key_Stamp_Ms;
        int Recorded_Ms;
    };
    const std::vector<Case> cases = {
        // The refresh first, its drawing after it: 499.5 ms by the server, 500 recorded.
        {1000, true, 1000.4, 1499, 500},
        // Drawn by the program at 2000, the refresh reported at 2012, the onset stamped at
        // 2009: 600.5 ms from the first showing, 591 recorded.
        {2012, true, 2000, 2600, 591},
        // Short by 1.5 ms, the data file's and the key's whole milliseconds: not counted.
        {3000, false, 3000, 3401, 400},
        // Short by 2 ms: counted.
        {3999.5, false, 3999.5, 4401, 400},
        // No server time for the key: left out.
        {5000, true, std::nullopt, std::nullopt, 100},
    };
    std::vector<std::vector<Trial_Run>> runs(1);
    std::vector<std::vector<Trial_Row>> rows(1);
    for (const Case& c : cases) {
        Trial_Run run;
        run.Onset_Ms = c.Onset_Ms;
        if (c.By_Refresh) run.Refresh_Ms = c.Onset_Ms;
        run.Damage_Ms = c.Damage_Ms;
        run.Key_Stamp_Ms = c.Key_Stamp_Ms;
        runs[0].push_back(run);
        rows[0].push_back({static_cast<int>(rows[0].size()) + 1, "", "", c.Recorded_Ms, true});
    }
    EXPECT_DOUBLE_EQ(First_Shown_Ms(runs[0][0]), 1000);
    EXPECT_DOUBLE_EQ(First_Shown_Ms(runs[0][1]), 2000);

    const Latencies_From_First_Showing f = Figure_Latencies_From_First_Showing(runs, rows, 1.5);
    EXPECT_EQ(f.Trials, 4);
    EXPECT_EQ(f.Counted_Later, 2);
    EXPECT_DOUBLE_EQ(f.Worst_Ms, 9.5);
    EXPECT_EQ(f.Drawn_Before_Refresh, 1);
}

TEST(Timing_Report, Counts_Frames_Of_A_Trial_Shown_Only_After_Its_Key) {
    Trial_Run run;
    run.Onset_Ms = 1000;
    run.Response_Ms = 1600;
    const std::vector<std::vector<Trial_Run>> runs = {{run}};
    const std::vector<Logged_Frame> frames = {
        {1000000, 1000000, 60, true, "", std::nullopt},   // the onset
        {1500000, 1510000, 90, true, "", std::nullopt},   // the too-slow message, before the key
        {1590000, 1612000, 96, true, "", std::nullopt},   // due before the key, shown after it
        {1590000, 1700000, 0, false, "", std::nullopt},   // so, without a refresh report
        {2000000, 2010000, 120, true, "", std::nullopt},  // the next onset
    };
    const Frames_After_Key late = Shown_After_Key(frames, runs);
    EXPECT_EQ(late.Count, 2);
    EXPECT_DOUBLE_EQ(late.Latest_Ms, 100);
}

// Late answers: only keys 440 to 499 ms after the onset count; the too-slow message is the
// frame due 500 ms after the onset, shown unless skipped; a fault is a message shown for a key
// 3 ms or more before its moment, counted from the end of the key's millisecond, and apart from
// that, one shown for a key 3 ms or more before the message's completion (a late one).
TEST(Timing_Report, Counts_Too_Slow_Messages_Shown_For_Keys_Before_Their_Moment) {
    const auto frame = [](double due_ms, const char* mode, double late_ms = 0.3) {
        return Logged_Frame{static_cast<std::int64_t>(due_ms * 1000),
                            static_cast<std::int64_t>((due_ms + late_ms) * 1000),
                            1,
                            true,
                            mode,
                            std::nullopt};
    };
    const std::vector<Late_Answer> answers = {
        {1000, 1450},          // message shown: 49 ms early, a fault
        {3000, 3496},          // message shown: 3 ms early, a fault
        {5000, 5497},          // message shown: 2 ms early, within a key's tolerance
        {7000, 7460},          // message skipped: kept off the screen
        {17000, 17470},        // message skipped, the screen as the key left it in its place
        {19000, 19498},        // message shown a refresh late: 1 ms early, 18 before it came
        {9000, 9470},          // no message logged
        {11000, 11430},        // too soon to count
        {13000, 13499.5},      // past the range (its millisecond's middle is 500 ms on)
        {15000, std::nullopt}  // no server time
    };
    std::vector<Logged_Frame> frames = {
        frame(1000, "copy"),      frame(1500, "copy"),  frame(3500, "flip"),  frame(5500, "copy"),
        frame(7000, "copy"),      frame(7500, "skip"),  frame(9460, "copy"),  // the key's own frame
        frame(11500, "copy"),     frame(13500, "copy"), frame(15500, "copy"), frame(17500, "skip"),
        frame(19500, "copy", 17),
    };
    frames.push_back(frame(17500, "copy"));
    frames.back().Replacing = true;
    const Late_Key_Figures f = Figure_Late_Keys(answers, frames, 500, 440, 499, 3);
    EXPECT_EQ(f.Trials, 7);
    EXPECT_EQ(f.Too_Slow_Shown, 4);
    EXPECT_EQ(f.Shown_Early, 2);
    EXPECT_DOUBLE_EQ(f.Worst_Early_Ms, 49);
    EXPECT_EQ(f.Shown_Before_Completion, 3);
    EXPECT_NEAR(f.Worst_Before_Completion_Ms, 49.3, 1e-9);
}

// Each key takes the first 0 at or after its time that opens no onset (a trial-type code
// follows an onset's 0), before the next key's time: a key whose 0 is missing leaves the
// next key its own.
TEST(Timing_Report, Pairs_Each_Key_With_Its_Own_Marker_Zero) {
    const std::vector<Logged_Marker> markers = {
        {0, 1'000'000}, {26, 1'000'050},  // an onset
        {0, 1'450'700}, {88, 1'450'720},  // the first key's, 0.7 ms after its time
        {0, 1'800'000}, {99, 1'800'010},  // the second key's, 2 ms after a wrong key
        {0, 2'100'000},                   // the right key after it: a 0 alone
        {0, 2'200'000}, {25, 2'200'050},  // the next onset
        {0, 2'712'000}, {88, 2'712'010},  // the fifth key's, 12 ms late: a frame held it
        {0, 3'300'000}, {88, 3'300'010},  // the last key's
    };
    const std::vector<Logged_Frame> frames = {
        {1'500'000, 1'500'100, 30, true, "copy", std::nullopt},  // due 50 ms after a key
        {2'710'000, 2'710'100, 75, true, "copy", std::nullopt},  // due 10 ms after a key
    };
    const auto keys = Key_Markers({1450, 1798, 2099, 2600, 2700, 3299}, markers, frames, 50);
    const std::optional<double> none;
    const std::vector<std::optional<double>> expected = {0.7, 2, 1, none, 12, 1};
    ASSERT_EQ(keys.size(), expected.size());
    for (std::size_t k = 0; k < keys.size(); ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(keys[k].Delay_Ms.has_value(), expected[k].has_value());
        if (expected[k]) {
            EXPECT_NEAR(*keys[k].Delay_Ms, *expected[k], 1e-6);
        }
    }
    EXPECT_TRUE(keys[0].Before_Frame);
    EXPECT_FALSE(keys[1].Before_Frame);
    EXPECT_TRUE(keys[4].Before_Frame);
}

// Each request is timed to the window's map again; onsets stamped between an unmap and the
// map again (or after an unmap never undone) are faults, and so is any fallback frame.
TEST(Timing_Report, Times_Each_Iconify_Request_To_The_Window_Viewable_Again) {
    const std::vector<Iconify_Episode> episodes = {
        {1000, 1002, 1180},                  // hidden, back 180 ms after the request
        {5000, std::nullopt, std::nullopt},  // the window manager did nothing
        {9000, 9001, 9090},                  // back 90 ms after
        // Mapped again only once the bench undid it (a desktop switch left as it was).
        {15000, 15002, 16003, 16000},
        {20000, 20003, std::nullopt},  // never back
    };
    const auto frame = [](double onset_ms, bool at_refresh, const char* mode) {
        return Logged_Frame{static_cast<std::int64_t>(onset_ms * 1000) - 100,
                            static_cast<std::int64_t>(onset_ms * 1000),
                            1,
                            at_refresh,
                            mode,
                            std::nullopt};
    };
    const std::vector<Logged_Frame> frames = {
        frame(1001, true, "copy"),   // before the unmap
        frame(1100, true, "copy"),   // while hidden: a fault
        frame(1150, true, "skip"),   // never shown: no onset
        frame(1200, true, "copy"),   // after the window came back
        frame(9050, false, "none"),  // while hidden, and a fallback
        frame(15500, true, "copy"),  // while hidden, before the bench undid it
        frame(16010, true, "copy"),  // after the bench undid it
        frame(25000, true, "copy"),  // after an unmap never undone
    };
    const Iconify_Figures f = Figure_Iconify(episodes, frames);
    EXPECT_EQ(f.Requests, 5);
    EXPECT_EQ(f.Hidden, 4);
    EXPECT_EQ(f.Back, 2);
    EXPECT_EQ(f.Undone_By_Bench, 1);
    ASSERT_TRUE(f.Hidden_For_Ms);
    EXPECT_DOUBLE_EQ(f.Hidden_For_Ms->Max, 180);
    EXPECT_DOUBLE_EQ(f.Hidden_For_Ms->Min, 90);
    EXPECT_EQ(f.Fallback_Frames, 1);
    EXPECT_EQ(f.Onsets_While_Hidden, 4);
}

// A request is paired with the unmapping that came at once after it and the mapping again before
// the next request: a desktop switch that left the window shown is not charged with what the next
// request did, nor with the window the program's next screen replaced.
TEST(Timing_Report, Pairs_A_Request_Only_With_What_Its_Window_Did_Before_The_Next) {
    const std::vector<Map_Seen> changes = {
        {false, 900},  {true, 910},   // before the request
        {false, 1002}, {true, 1180},  // the request's own
        {false, 6001}, {true, 6005},  // the next request's, sent at 6000
        {false, 9500},                // the window replaced by the next screen
    };
    constexpr double At_Once_Ms = 1000;
    const Iconify_Episode hid = Episode_Of(1000, std::nullopt, changes, 6000, At_Once_Ms);
    EXPECT_EQ(hid.Hidden_Ms, 1002);
    EXPECT_EQ(hid.Viewable_Again_Ms, 1180);
    const Iconify_Episode nothing = Episode_Of(2000, std::nullopt, changes, 6000, At_Once_Ms);
    EXPECT_FALSE(nothing.Hidden_Ms);
    EXPECT_FALSE(nothing.Viewable_Again_Ms);
    // Still hidden when the next request went out: never back, as far as this request goes.
    const Iconify_Episode stayed = Episode_Of(1000, std::nullopt, changes, 1100, At_Once_Ms);
    EXPECT_EQ(stayed.Hidden_Ms, 1002);
    EXPECT_FALSE(stayed.Viewable_Again_Ms);
    const Iconify_Episode last =
        Episode_Of(6000, 7000, changes, std::numeric_limits<double>::infinity(), At_Once_Ms);
    EXPECT_EQ(last.Hidden_Ms, 6001);
    EXPECT_EQ(last.Viewable_Again_Ms, 6005);
    EXPECT_EQ(last.Undone_By_Bench_Ms, 7000);
    const Iconify_Episode replaced = Episode_Of(
        8000, std::nullopt, changes, std::numeric_limits<double>::infinity(), At_Once_Ms);
    EXPECT_FALSE(replaced.Hidden_Ms);
}

// A key's replacement and the frame it replaced share their due moment; the replaced frame is
// shown late where it came at a later refresh than its replacement.
TEST(Timing_Report, Finds_Replaced_Frames_Shown_After_Their_Replacement) {
    const std::string log =
        "1500000 0 90 present skip\n"  // skipped for its replacement
        "1500000 1500000 90 present copy replacing\n"
        "2500000 2500000 150 present copy after 120 30\n"  // on the screen before the key
        "2500000 2500000 150 present copy after 120 30 replacing\n"
        "3500000 3500000 210 present copy replacing\n"
        "3500000 3516667 211 present copy after 180 30\n"  // over the cleared screen
        "3500000 3533333 212 present copy again\n"         // presented again
        "4500000 4500000 270 present copy replacing\n"
        "4500000 4550000 273 present copy after 240 30\n"  // three refreshes late
        "5500000 0 330 present skip replacing\n";          // a replacement itself replaced
    const Replaced_Shown_Late late = Find_Replaced_Shown_Late(Read_Frame_Log(log));
    EXPECT_EQ(late.Replacements, 4);
    EXPECT_EQ(late.Shown_Later, 2);
    EXPECT_EQ(late.Most_Refreshes_Later, 3);
}

// Trials are paired with the frame logged at their refresh: its due moment is their moment.
TEST(Timing_Report, Times_Each_Onset_And_The_Too_Slow_Message_Against_The_Trial) {
    const auto trial = [](double onset_ms, std::uint64_t msc) {
        Trial_Run run;
        run.Onset_Ms = onset_ms;
        run.Msc = msc;
        return run;
    };
    const double refresh = 50.0 / 3;
    // Refresh m at m * 50 / 3 ms.
    std::vector<std::vector<Trial_Run>> runs = {
        {trial(2000, 120), trial(3000, 180), trial(4000, 240)},
        {trial(6000, 360), trial(7000, 420)},
    };
    runs[0].push_back(trial(8000, 480));
    runs[0].back().Msc.reset();  // seen by damage only
    const std::string log =
        "1990000 2000000 120 present copy\n"               // 10 ms after its moment
        "2500000 2500000 150 present copy after 120 30\n"  // the 30th refresh
        "2983250 3000000 180 present copy\n"               // 16.75 ms: more than a refresh
        "3500000 3516667 211 present copy after 180 30\n"  // a refresh late: the 31st
        "3990000 4000000 240 present copy\n"
        "4500000 0 270 present skip\n"  // replaced: never shown
        "4500000 4500000 270 present copy replacing\n"
        "5900000 5950000 357 present copy\n"  // the instructions, then space at 5990 ms
        "5960000 6000000 360 present copy\n"  // 40 ms after its moment
        "6500000 6516667 391 present copy\n"  // a block's first trial, placed by the line: 31st
        "6990000 7000000 420 present copy\n"
        "7500000 7500000 450 present copy after 420 30\n";
    const auto frames = Read_Frame_Log(log);

    const Onset_Lateness late =
        Figure_Onset_Lateness(runs, frames, refresh, Refresh_Grid{refresh * 1000, 0});
    EXPECT_EQ(late.Trials, 5);
    EXPECT_EQ(late.Over_A_Refresh, 2);
    // 16.75 ms after its moment, but at the first refresh after it (the one before came 0.08 ms
    // after it, within the edge's own error, does not count); 40 ms after, two refreshes late.
    EXPECT_EQ(late.Later_Refresh, 1);
    EXPECT_DOUBLE_EQ(late.Worst_Ms, 40);

    const Too_Slow_Refreshes counts = Count_Too_Slow_Refreshes(runs, frames, 500);
    EXPECT_EQ(counts.All, (std::map<std::int64_t, int>{{30, 2}, {31, 2}}));
    EXPECT_EQ(counts.First_Trials, (std::map<std::int64_t, int>{{30, 1}, {31, 1}}));
}

// The instructions are the frame due last before the space bar that ends them.
TEST(Timing_Report, Finds_Each_Blocks_Instructions_Stamped_Without_The_Refresh) {
    const std::string log =
        "990000 1000000 60 present copy\n"     // a block's instructions, 10 ms after their moment
        "2400000 2400000 144 present copy\n"   // its last trial
        "3000000 3001000 0 fallback none\n"    // the next block's, without the refresh
        "4880000 5000000 300 present copy\n"   // 120 ms late
        "9000000 9000000 540 present copy\n";  // due after the last space bar
    const double refresh = 50.0 / 3;
    const auto f = Figure_Instruction_Frames({1600, 3600, 5400, 500}, Read_Frame_Log(log),
                                             Refresh_Grid{refresh * 1000, 0});
    EXPECT_EQ(f.Blocks, 3);  // nothing was due before the space bar at 500 ms
    EXPECT_EQ(f.Without_Refresh, 1);
    EXPECT_EQ(f.After_Moment_Ms, (std::vector<double>{10, 1, 120}));
    // 10 ms after its moment at the refresh after it; 120 ms, seven refreshes late; the fallback
    // has no refresh to count.
    EXPECT_EQ(f.Later_Refresh, 1);
}

// A request to the window manager is timed near an onset: the first onset from a little before
// it to a while after it is the one it may have cost a refresh.
TEST(Timing_Report, Pairs_Each_Window_Manager_Request_With_The_Onset_It_Came_Near) {
    const auto trial = [](double onset_ms) {
        Trial_Run run;
        run.Onset_Ms = onset_ms;
        return run;
    };
    const std::vector<std::vector<Trial_Run>> runs = {{trial(1000), trial(2000), trial(2030)},
                                                      {trial(5000)}};
    const auto near = Onsets_Near({995, 1985, 2032, 4000, 5009}, runs, 10, 60);
    ASSERT_EQ(near.size(), 1u);
    std::vector<double> onsets;
    for (const Trial_Run& run : near[0]) onsets.push_back(run.Onset_Ms);
    // 2032: the onset 2 ms before it (2030), not the earlier one of 2000; 4000 has none near.
    EXPECT_EQ(onsets, (std::vector<double>{1000, 2000, 2030, 5000}));
}

// What the proxy between the program and the server reads: a message cut at the wrong length
// would shift every later one, and the client's connection with it.
TEST(Timing_Report, Frames_What_The_X_Server_Sends_In_Either_Byte_Order) {
    using B = std::vector<unsigned char>;
    struct Case {
        B Bytes;
        Byte_Order Order;
        std::optional<std::size_t> Length;
    };
    const Case messages[] = {
        {{0, 3, 7, 0, 0, 0, 0, 0}, Byte_Order::Little, 32},         // an error
        {{1, 0, 5, 0, 2, 0, 0, 0}, Byte_Order::Little, 40},         // a reply, 2 words more
        {{1, 0, 0, 5, 0, 0, 1, 2}, Byte_Order::Big, 32 + 4 * 258},  // its length big-endian
        {{1, 0, 0, 5, 2, 0, 0, 0}, Byte_Order::Big, 32 + 4 * 0x02000000u},
        {{2, 40, 9, 0, 200, 0, 0, 0}, Byte_Order::Little, 32},      // KeyPress: no length field
        {{35, 148, 9, 0, 2, 0, 0, 0}, Byte_Order::Little, 40},      // a GenericEvent
        {{163, 148, 9, 0, 1, 0, 0, 0}, Byte_Order::Little, 36},     // sent by a client
        {{1, 0, 5, 0, 2, 0, 0}, Byte_Order::Little, std::nullopt},  // its length not in yet
    };
    for (const Case& c : messages)
        EXPECT_EQ(Message_Length(c.Bytes.data(), c.Bytes.size(), c.Order), c.Length)
            << int(c.Bytes[0]) << " " << c.Bytes.size();
    const Case setups[] = {
        {{1, 0, 11, 0, 0, 0, 0x10, 0x01}, Byte_Order::Little, 8 + 4 * 0x0110},  // accepted
        {{1, 0, 0, 11, 0, 0, 0x01, 0x10}, Byte_Order::Big, 8 + 4 * 0x0110},
        {{0, 5, 11, 0, 0, 0, 2, 0}, Byte_Order::Little, 16},  // refused: the reason follows
        {{2, 0, 0, 0, 0, 0, 3}, Byte_Order::Little, std::nullopt},
    };
    for (const Case& c : setups)
        EXPECT_EQ(Setup_Reply_Length(c.Bytes.data(), c.Bytes.size(), c.Order), c.Length);
    EXPECT_EQ(Byte_Order_Of_Setup('l'), Byte_Order::Little);
    EXPECT_EQ(Byte_Order_Of_Setup('B'), Byte_Order::Big);
    EXPECT_EQ(Byte_Order_Of_Setup(0), std::nullopt);

    B event = {28, 0, 0x34, 0x12, 0, 0, 0, 0};
    EXPECT_EQ(Sequence_Of(event.data(), Byte_Order::Little), 0x1234);
    Set_Sequence(event.data(), 0xABCD, Byte_Order::Big);
    EXPECT_EQ(event[2], 0xAB);
    EXPECT_EQ(event[3], 0xCD);
    EXPECT_EQ(Sequence_Of(event.data(), Byte_Order::Big), 0xABCD);
    const B keymap = {11, 1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(Sequence_Of(keymap.data(), Byte_Order::Little), std::nullopt);
}

TEST(Timing_Report, Reads_A_Present_Complete_Notify_And_No_Other_Event) {
    // Little-endian: the event type 1, a pixmap (kind 0) copied (mode 0), window 0x400005,
    // serial 7, ust 0x123456789, msc 0x1000000002.
    std::vector<unsigned char> e = {35, 148, 9, 0, 2,    0, 0, 0, 1,    0, 0,    0,    1,    0,
                                    0,  0,   5, 0, 0x40, 0, 7, 0, 0,    0, 0x89, 0x67, 0x45, 0x23,
                                    1,  0,   0, 0, 2,    0, 0, 0, 0x10, 0, 0,    0};
    const auto n = Read_Complete_Notify(e.data(), e.size(), 148, Byte_Order::Little);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->Kind, 0u);
    EXPECT_EQ(n->Mode, 0u);
    EXPECT_EQ(n->Window, 0x400005u);
    EXPECT_EQ(n->Serial, 7u);
    EXPECT_EQ(n->Ust_Us, 0x123456789u);
    EXPECT_EQ(n->Msc, 0x1000000002u);
    EXPECT_FALSE(Read_Complete_Notify(e.data(), e.size(), 149, Byte_Order::Little));  // another
    EXPECT_FALSE(Read_Complete_Notify(e.data(), 32, 148, Byte_Order::Little));        // cut short
    e[8] = 2;  // an IdleNotify
    EXPECT_FALSE(Read_Complete_Notify(e.data(), e.size(), 148, Byte_Order::Little));
    // Big-endian: the same event, a skipped frame.
    const std::vector<unsigned char> big = {35,   148,  0,    9,    0, 0, 0, 2,    0, 1, 0, 2, 0, 0,
                                            0,    1,    0,    0x40, 0, 5, 0, 0,    0, 7, 0, 0, 0, 1,
                                            0x23, 0x45, 0x67, 0x89, 0, 0, 0, 0x10, 0, 0, 0, 2};
    const auto b = Read_Complete_Notify(big.data(), big.size(), 148, Byte_Order::Big);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Mode, 2u);
    EXPECT_EQ(b->Window, 0x400005u);
    EXPECT_EQ(b->Ust_Us, 0x123456789u);
    EXPECT_EQ(b->Msc, 0x1000000002u);
}

// With the onset's report held, each row must still come from the first right key and the
// screen's first showing; a trial the first key did not end needed the key again.
TEST(Timing_Report, Judges_Each_Row_By_The_First_Right_Key_When_Reports_Are_Held) {
    struct Case {
        double First_Key_Stamp_Ms;
        std::optional<double> Second_Key_Ms;
        int Recorded_Ms;
        bool Correct;
    };
    // Every onset at 1000 ms a block's trial apart, shown at its refresh; the first key's
    // server time 150 ms on, the middle of its millisecond 150.5.
    const std::vector<Case> cases = {
        {1150, std::nullopt, 151, true},   // 0.5 ms: from the first key
        {2150, std::nullopt, 148, true},   // 2.5 ms short: not within 2
        {3150, 3800, 800, true},           // the second key's latency: 649.5 ms off
        {4150, std::nullopt, 150, false},  // the right key recorded wrong
    };
    std::vector<std::vector<Trial_Run>> runs(1);
    std::vector<std::vector<Trial_Row>> rows(1);
    for (const Case& c : cases) {
        Trial_Run run;
        run.Onset_Ms = run.First_Key_Ms = 1000.0 * static_cast<double>(runs[0].size() + 1);
        run.Refresh_Ms = run.Onset_Ms;
        run.Msc = static_cast<std::uint64_t>(60 * (runs[0].size() + 1));
        run.First_Key_Stamp_Ms = c.First_Key_Stamp_Ms;
        run.Second_Key_Ms = c.Second_Key_Ms;
        runs[0].push_back(run);
        rows[0].push_back({static_cast<int>(rows[0].size()) + 1, "", "", c.Recorded_Ms, c.Correct});
    }
    runs[0].push_back(runs[0].back());  // no server time for its key
    runs[0].back().First_Key_Stamp_Ms.reset();
    runs[0].back().Msc = 300;
    rows[0].push_back({5, "", "", 150, true});

    const auto held = Read_Held_Reports(
        "held 60 1000000 1000.9 1300.9\n"
        "held 180 3000000 3000.8 3300.8\n"
        "held 200 3333333 3334.1 3634.1\n"  // the too-slow message's report, no trial's onset
        "held 240 4000000 4000.8\n");       // cut short: left out
    ASSERT_EQ(held.size(), 3u);
    EXPECT_DOUBLE_EQ(held[1].Released_Ms - held[1].Received_Ms, 300);

    const Held_Report_Figures f = Figure_Held_Reports(runs, rows, held, 2);
    EXPECT_EQ(f.Trials, 5);
    EXPECT_EQ(f.Second_Key, 1);
    EXPECT_EQ(f.Accuracy_Not_First_Key, 1);
    EXPECT_EQ(f.Timed, 4);
    EXPECT_EQ(f.Within, 2);  // the first and the fourth (0.5 ms short)
    EXPECT_DOUBLE_EQ(f.Worst_Ms, 649.5);
    EXPECT_EQ(f.Onsets_Held, 2);
    EXPECT_EQ(f.Held_Not_Onsets, 1);
}

// A screen of a frame and a control inside it, placed as the view places them.
class Framed_Screen : public Screen {
  public:
    Framed_Screen() : Screen("Framed", -1) {
        Add(Make_Control("Frame", Control_Kind::Frame, {1500, 1500, 3000, 1500}));
        Add(Make_Control("Inside", Control_Kind::Button, {150, 300, 1500, 7}, "", "Frame"));
    }
};

TEST(Timing_Places, Scales_The_Layout_Whole_Into_The_Window_And_Centres_It) {
    struct Case {
        int width, height;
        Pixel_Rect frame, inside;
    };
    const Case cases[] = {
        {1024, 768, {100, 100, 200, 100}, {110, 120, 100, 1}},
        // 0.09375 pixels a twip, 240 pixels each side.
        {1920, 1080, {381, 141, 281, 141}, {395, 169, 141, 1}},
        // 1/12 pixel a twip, 32 pixels above and below.
        {1280, 1024, {125, 157, 250, 125}, {138, 182, 125, 1}},
    };
    const Framed_Screen screen;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_EQ(Place_Of(screen, "Frame", c.width, c.height), c.frame);
        EXPECT_EQ(Place_Of(screen, "Inside", c.width, c.height), c.inside);
    }
}

TEST(Timing_Places, Finds_Every_Control_The_Bench_Uses_On_The_Programs_Own_Screens) {
    struct Case {
        int test_blocks;
        std::vector<Block_Key> order;
    };
    using K = Block_Key;
    const Case cases[] = {
        {2, {K::Con_Prac, K::Incon_Prac, K::Con_Test3, K::Incon_Test3}},
        {6,
         {K::Con_Prac, K::Incon_Prac, K::Con_Test1, K::Incon_Test1, K::Con_Test2, K::Incon_Test2,
          K::Con_Test3, K::Incon_Test3}},
    };
    const Pixel_Rect window{0, 0, 1024, 768};
    const auto on_screen = [&](const Pixel_Rect& r) {
        return r.Width > 0 && r.Height > 0 && r.X >= 0 && r.Y >= 0 &&
               r.X + r.Width <= window.Width && r.Y + r.Height <= window.Height;
    };
    for (const Case& c : cases) {
        const Screen_Places places(window.Width, window.Height, 12, c.test_blocks);
        EXPECT_EQ(places.Block_Order(), c.order);
        const Setup_Places setup = places.Setup();
        // The file name box lies in the loading frame, below its top.
        EXPECT_EQ(setup.File_Name, (Pixel_Rect{16, 64, 145, 19}));
        for (const Pixel_Rect& r : {setup.Load_File, setup.Start_Experiment})
            EXPECT_TRUE(on_screen(r));
        const Instruction_Places instructions = places.Instructions();
        EXPECT_EQ(instructions.Start_Task, (Pixel_Rect{664, 632, 345, 113}));
        for (const Block_Key key : c.order) {
            SCOPED_TRACE(static_cast<int>(key));
            const Block_Places b = places.Block(key);
            for (const Pixel_Rect& r : {b.Sample, b.Target, b.Left_Option, b.Space_Prompt,
                                        b.Percent_Caption, b.Too_Slow, b.Red_X})
                EXPECT_TRUE(on_screen(r));
            EXPECT_FALSE(b.Red_X.Meets(b.Too_Slow));
            EXPECT_FALSE(b.Sample.Meets(b.Target));
        }
    }
}

}  // namespace
}  // namespace kolt::timing_bench
