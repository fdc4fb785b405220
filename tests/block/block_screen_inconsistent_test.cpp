// What sets the inconsistent practice block apart from the consistent one beyond its row's
// texts and codes: the key boxes of the incompatible task's trials with 10 and 12 exemplars,
// and a trial order that follows the eighth pre-built sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "block/trial_order.h"
#include "support/block_run.h"

namespace kolt {
namespace {

using test::Block_Run;
using test::Block_Settings;
using Names = std::vector<std::string>;

Names Enabled_Key_Boxes(Block_Run& run) {
    Names names;
    for (const Control& c : run.Screen().Controls())
        if (c.Takes_Keys && c.Enabled) names.push_back(c.Name);
    return names;
}

int Count(const std::vector<std::uint8_t>& codes, std::uint8_t code) {
    return static_cast<int>(std::count(codes.begin(), codes.end(), code));
}

// With the incompatible task and 10 or 12 exemplars, each trial takes its keys in a key box of
// its own; the instructions and the feedback keep the main one, and between trials none takes
// keys. The trials are judged by the incompatible-task rule whichever box takes them.
TEST(Inconsistent_Block, IncompatibleTaskTrialsTakeTheirKeysInTheirOwnKeyBox) {
    const struct {
        Block_Key key;
        int n;
        int incompatible_task;
        const char* trial_box;
    } cases[] = {
        {Block_Key::Incon_Prac, 6, 1, "Yes_No_Response"},
        {Block_Key::Incon_Prac, 8, 1, "Yes_No_Response"},
        {Block_Key::Incon_Prac, 10, 1, "Yes_No_Response10"},
        {Block_Key::Incon_Prac, 12, 1, "Yes_No_Response12"},
        {Block_Key::Incon_Prac, 10, 0, "Yes_No_Response"},
        {Block_Key::Incon_Prac, 12, 0, "Yes_No_Response"},
        // The consistent block has no other key box and keeps the consistent rule.
        {Block_Key::Con_Prac, 12, 1, "Yes_No_Response"},
    };
    const Names main = {"Yes_No_Response"};
    const Names none;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(Parameters_Of(c.key).Form_Name) + " N " + std::to_string(c.n) +
                     " incompatible task " + std::to_string(c.incompatible_task));
        Experiment_Settings settings = Block_Settings(c.n);
        settings.Incompatible_Task = c.incompatible_task;
        Block_Run run(settings, c.key);
        run.Open();
        const bool inconsistent = c.key == Block_Key::Incon_Prac;
        EXPECT_EQ(run.Screen().Has("Yes_No_Response10"), inconsistent);
        EXPECT_EQ(run.Screen().Has("Yes_No_Response12"), inconsistent);
        EXPECT_EQ(Enabled_Key_Boxes(run), none);
        ASSERT_TRUE(run.participant.Wait_For([&] { return run.Screen()["Instruct1"].Visible; }));
        EXPECT_EQ(Enabled_Key_Boxes(run), main);
        run.participant.Press(' ');
        EXPECT_EQ(Enabled_Key_Boxes(run), none);

        // The first trial: a wrong key, then the right one.
        ASSERT_TRUE(run.participant.Wait_For([&] { return run.participant.Showing_Trial(); }));
        EXPECT_EQ(Enabled_Key_Boxes(run), Names{c.trial_box});
        run.participant.Answer_Trial({{test::Choice::Wrong, 300}});
        EXPECT_EQ(run.Codes_Since_Open().back(), 99);
        EXPECT_TRUE(run.Screen()["Error_X"].Visible);
        EXPECT_EQ(Enabled_Key_Boxes(run), Names{c.trial_box});
        run.participant.Answer_Trial(test::Right_After(900));
        EXPECT_EQ(Enabled_Key_Boxes(run), none);
        EXPECT_EQ(run.State().Trials[1].Accuracy, "Wrong");

        // Every other trial right at once, each in the trials' key box.
        for (int trial = 2; trial <= 4 * c.n; ++trial) {
            ASSERT_TRUE(run.participant.Wait_For([&] { return run.participant.Showing_Trial(); }))
                << trial;
            EXPECT_EQ(Enabled_Key_Boxes(run), Names{c.trial_box}) << trial;
            run.participant.Answer_Trial(test::Right_After(500));
            EXPECT_EQ(Enabled_Key_Boxes(run), none) << trial;
        }
        // The feedback takes its space bar in the main box only.
        ASSERT_TRUE(run.participant.Wait_For([&] { return run.participant.Showing_Feedback(); }));
        EXPECT_EQ(Enabled_Key_Boxes(run), main);
        EXPECT_EQ(run.State().Correct_Count, 4 * c.n - 1);
        const auto codes = run.Codes_Since_Open();
        EXPECT_EQ(Count(codes, 88), 4 * c.n - 1);
        EXPECT_EQ(Count(codes, 99), 1);
        run.participant.Leave_Feedback();
        EXPECT_EQ(run.opened.size(), 1u);
        EXPECT_EQ(Enabled_Key_Boxes(run), none);
    }
}

// The block lays its shuffle over the eighth sequence, the one it shares with the last
// inconsistent test block, each time it opens: the same groups position by position, the
// codes within a group in a new order.
TEST(Inconsistent_Block, TrialOrderFollowsTheEighthSequence) {
    const struct {
        const char* what;
        int n;
        int incompatible_task_sequence;
        int group_size;  // codes per entry of the sequence
    } cases[] = {
        {"trial types", 6, 0, 6},
        {"incompatible-task codes", 10, 1, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Experiment_Settings settings = Block_Settings(c.n);
        const int groups = 4 * c.n / c.group_size;
        if (c.incompatible_task_sequence == 1) {
            settings.Incompatible_Task_Sequence = 1;
        } else {
            settings.Max_Run_Setting = 2;
            settings.Max_Run_Trial_Types_Option = 1;
        }
        Block_Run run(settings, Block_Key::Incon_Prac);
        run.experiment.Block_Sequences_Built = true;
        for (int p = 1; p <= 4 * c.n; ++p) {
            const auto at = static_cast<std::size_t>(p);
            run.experiment.Block_Sequences[8][at] = (p - 1) % groups + 1;
            // The consistent practice block's sequence, which this block must not follow.
            run.experiment.Block_Sequences[7][at] = (p - 1) / c.group_size + 1;
        }
        std::vector<Trial_Order> orders;
        for (int opening = 1; opening <= 2; ++opening) {
            run.Open();
            const Trial_Order& order = run.State().Trial_Order;
            for (int p = 1; p <= 4 * c.n; ++p) {
                const int code = order[static_cast<std::size_t>(p)];
                EXPECT_EQ((code - 1) / c.group_size + 1, (p - 1) % groups + 1) << "position " << p;
            }
            orders.push_back(order);
        }
        EXPECT_NE(orders[0], orders[1]);

        // The trials follow the order, each with its type's marker 29 to 32.
        run.participant.Start_Block();
        run.participant.Answer_Block([](int) { return test::Right_After(500); });
        std::vector<int> type_markers;
        for (std::uint8_t code : run.Codes_Since_Open())
            if (code >= 25 && code <= 36) type_markers.push_back(code);
        ASSERT_EQ(type_markers.size(), static_cast<std::size_t>(4 * c.n));
        for (int p = 1; p <= 4 * c.n; ++p) {
            const int code = orders[1][static_cast<std::size_t>(p)];
            EXPECT_EQ(type_markers[static_cast<std::size_t>(p - 1)], 29 + (code - 1) / c.n);
            EXPECT_EQ(run.State().Trials[static_cast<std::size_t>(p)].Trial_Code, code);
        }
    }
}

}  // namespace
}  // namespace kolt
