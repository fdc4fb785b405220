// Setting up a trial: what its code makes of it, its marker, and the left/right layout under
// fixed positions and the maximum run.
#include <gtest/gtest.h>

#include <deque>

#include "block/trial_setup.h"
#include "support/block_run.h"

namespace kolt {
namespace {

// Hands out the given draws and counts them.
class Given_Draws final : public Random_Source {
  public:
    // Tests list their draws in the order they are to be used, which fixes the layout each trial
    // asks for.
    explicit Given_Draws(std::deque<double> draws) : draws_(std::move(draws)) {}
    double Next() override {
        ++drawn;
        // A test that runs out of draws still gets a value below one half, and the call is counted
        // all the same, so a surplus draw shows up in `drawn`.
        if (draws_.empty()) return 0.25;
        const double d = draws_.front();
        draws_.pop_front();
        return d;
    }
    void Reseed_From_Clock() override { ++reseeds; }
    int drawn = 0;
    int reseeds = 0;

  private:
    std::deque<double> draws_;
};

// Keeps one Block_State across calls of Set_Up, so what one trial leaves behind, such as the
// current run of a layout, reaches the next.
struct Set_Up_Block {
    // Settings whose Number_Of_Samples is 0 count as not given and are replaced by Block_Settings
    // for this N. A test that changes an option must start from settings where that field is not
    // 0, or its change is lost.
    explicit Set_Up_Block(int n_, Experiment_Settings s = {})
        : n(n_), settings(s.Number_Of_Samples ? s : test::Block_Settings(n_)) {}
    // Sets up the trial of `code` as trial `trial`.
    Trial_Set_Up Set_Up(int code, int trial, Random_Source& random) {
        state.Trial_Number = trial;
        state.Order_Position = trial;
        state.Trial_Order[static_cast<std::size_t>(trial)] = code;
        // Trials count from 1, so trial 3 needs four records. Growing the vector keeps the records
        // of earlier trials.
        state.Trials.resize(static_cast<std::size_t>(trial) + 1);
        return Prepare_Trial(state, Parameters_Of(Block_Key::Con_Prac), settings, n, random, port);
    }
    int n;
    Experiment_Settings settings;
    Block_State state;
    test::Virtual_Time time;
    // Built from `time`, so it has to be declared after it: members are initialised in order of
    // declaration.
    test::Recording_Marker_Port port{time};
};

// Codes run in blocks of N per trial type. With N 6, code 24 is the sixth of type 4, giving target
// t2_6; types 1 and 2 use sample set 1, types 3 and 4 set 2. The marker is 24 plus the type. Cases
// on both sides of a boundary, such as 12 and 13 with N 12, catch a block size that ignores N.
TEST(Trial_Setup, WhatTheCodeMakesOfTheTrial) {
    struct Case {
        int n, code;
        int type;
        const char* sample_set;
        const char* target;
        int marker;
    } cases[] = {
        {6, 1, 1, "s1_1", "t1_1", 25},    {6, 7, 2, "s1_1", "t2_1", 26},
        {6, 13, 3, "s2_1", "t1_1", 27},   {6, 24, 4, "s2_1", "t2_6", 28},
        {8, 17, 3, "s2_1", "t1_1", 27},   {10, 10, 1, "s1_1", "t1_10", 25},
        {10, 11, 2, "s1_1", "t2_1", 26},  {10, 21, 3, "s2_1", "t1_1", 27},
        {10, 40, 4, "s2_1", "t2_10", 28}, {12, 12, 1, "s1_1", "t1_12", 25},
        {12, 13, 2, "s1_1", "t2_1", 26},  {12, 25, 3, "s2_1", "t1_1", 27},
        {12, 48, 4, "s2_1", "t2_12", 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("N " + std::to_string(c.n) + " code " + std::to_string(c.code));
        Set_Up_Block block(c.n);
        Given_Draws random({0.1});
        // Stops the test if no trial was set up, since the checks below would then read a record
        // that was not filled in.
        ASSERT_EQ(block.Set_Up(c.code, 3, random), Trial_Set_Up::Trial);
        const Trial_Record& trial = block.state.Trials[3];
        EXPECT_EQ(trial.Trial_Type, c.type);
        EXPECT_EQ(trial.Sample_Set, c.type <= 2 ? 1 : 2);
        EXPECT_EQ(trial.Sample_Set_Text, c.sample_set);
        EXPECT_EQ(block.state.Current_Sample_Set, c.sample_set);
        EXPECT_EQ(trial.Target, c.target);
        EXPECT_EQ(block.state.Current_Target, c.target);
        EXPECT_EQ(block.port.Codes(),
                  std::vector<std::uint8_t>{static_cast<std::uint8_t>(c.marker)});
        EXPECT_EQ(random.drawn, 1);
    }
}

TEST(Trial_Setup, AfterTheLastTrialNothingIsSetUp) {
    for (int n : {6, 10, 12}) {
        Set_Up_Block block(n);
        // The first trial uses 0.1 and gets layout 1. Were the call past the end to draw, it would
        // take 0.9 and ask for layout 2, which would change Left_Option as well as the count.
        Given_Draws random({0.1, 0.9});
        ASSERT_EQ(block.Set_Up(4, 1, random), Trial_Set_Up::Trial);
        const Block_State before = block.state;
        // Drops the first trial's marker, so that any marker found later comes from the call past
        // the end.
        block.port.markers.clear();
        block.state.Trial_Number = 4 * n + 1;
        block.state.Order_Position = 4 * n + 1;
        block.state.Trials.resize(static_cast<std::size_t>(4 * n) + 2);
        // Called directly because Set_Up would first write a code into the order at position 4N +
        // 1, and this test needs that position left alone.
        EXPECT_EQ(Prepare_Trial(block.state, Parameters_Of(Block_Key::Con_Prac), block.settings, n,
                                random, block.port),
                  Trial_Set_Up::End_Of_Block);
        EXPECT_TRUE(block.port.markers.empty());
        EXPECT_EQ(random.drawn, 1);
        EXPECT_EQ(block.state.Position1_Run, before.Position1_Run);
        EXPECT_EQ(block.state.Left_Option, before.Left_Option);
        EXPECT_EQ(block.state.Current_Target, before.Current_Target);
    }
}

TEST(Trial_Setup, AnOrderEntryThatIsNoCodeSetsUpNothing) {
    Set_Up_Block block(6);
    Given_Draws random({});
    // With N 6 the valid codes are 1 to 24, so 0 and 25 are the nearest values outside on either
    // side.
    EXPECT_EQ(block.Set_Up(0, 1, random), Trial_Set_Up::No_Trial);
    EXPECT_EQ(block.Set_Up(25, 2, random), Trial_Set_Up::No_Trial);
    EXPECT_TRUE(block.port.markers.empty());
    EXPECT_EQ(random.drawn, 0);
    EXPECT_EQ(block.state.Trials[2].Trial_Code, 0);
}

// A draw below one half asks for layout 1, any other for layout 2, and a full run forces the other
// layout. With maximum run 2, draws 0.1 and 0.2 give 1, 1; then 0.3 asks for 1 again but gets 2.
// Fixed positions give layout 1 whatever the draw and the maximum run.
TEST(Trial_Setup, LayoutOfTheOptions) {
    struct Case {
        const char* what;
        int fixed;
        int max_position_run;  // a maximum run r is kept as r + 1; 0 is none
        std::deque<double> draws;
        std::vector<int> layouts;
    } cases[] = {
        {"moving, no maximum", 0, 0, {0.7, 0.9, 0.6, 0.5, 0.1}, {2, 2, 2, 2, 1}},
        {"a draw of one half is layout 2", 0, 0, {0.5, 0.4999}, {2, 1}},
        {"maximum run 1 alternates", 0, 2, {0.1, 0.1, 0.1, 0.9, 0.9}, {1, 2, 1, 2, 1}},
        {"maximum run 2", 0, 3, {0.1, 0.2, 0.3, 0.4, 0.9, 0.9, 0.9}, {1, 1, 2, 1, 2, 2, 1}},
        {"fixed positions", 1, 3, {0.9, 0.9, 0.9, 0.1}, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Experiment_Settings settings = test::Block_Settings(6);
        settings.Fixed_Positions = c.fixed;
        settings.Max_Position_Run = c.max_position_run;
        Set_Up_Block block(6, settings);
        Given_Draws random(c.draws);
        std::vector<int> layouts;
        for (int trial = 1; trial <= static_cast<int>(c.layouts.size()); ++trial) {
            // The trial number doubles as the code, which is valid here because the longest case
            // has 7 trials and N 6 has 24 codes.
            block.Set_Up(trial, trial, random);
            const Trial_Record& record = block.state.Trials[static_cast<std::size_t>(trial)];
            layouts.push_back(record.Layout);
            EXPECT_EQ(record.Response_Layout, record.Layout == 1
                                                  ? "Left: similar  Right: opposite"
                                                  : "Left: opposite  Right: similar");
            EXPECT_EQ(block.state.Left_Option, record.Layout == 1 ? "similar" : "opposite");
        }
        EXPECT_EQ(layouts, c.layouts);
        // Forced and fixed layouts use up a draw too, so the draws of later trials do not shift
        // when an option changes.
        EXPECT_EQ(random.drawn, static_cast<int>(c.layouts.size()));  // one draw a trial
        EXPECT_EQ(random.reseeds, 0);
    }
}

TEST(Trial_Setup, NoRunLongerThanTheMaximum) {
    for (int r = 1; r <= 12; ++r)
        for (std::uint64_t seed = 1; seed <= 20; ++seed) {
            Experiment_Settings settings = test::Block_Settings(12);
            // Stored as one more than the run allowed, so r 1 is kept as 2 and must alternate.
            settings.Max_Position_Run = r + 1;
            Set_Up_Block block(12, settings);
            test::Seeded_Random random(seed);
            // No layout is 0, so the first trial always starts a run of 1.
            int run = 0, longest = 0, last = 0;
            for (int trial = 1; trial <= 48; ++trial) {
                block.Set_Up(trial, trial, random);
                const int layout = block.state.Trials[static_cast<std::size_t>(trial)].Layout;
                run = layout == last ? run + 1 : 1;
                last = layout;
                longest = std::max(longest, run);
            }
            // Only the upper bound is checked, since with a large r the random draws need not
            // produce a run that long in 48 trials.
            EXPECT_LE(longest, r) << "maximum run " << r << " seed " << seed;
        }
}

}  // namespace
}  // namespace kolt
