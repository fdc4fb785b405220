// The consistent practice block in the running program: START, the instruction screen's
// sequence set-up and start button, then the block from its instructions through its trials
// to its feedback and the hand-over.
#include <gtest/gtest.h>

#include "app/app.h"
#include "block/block_screen.h"
#include "support/scripted_participant.h"
#include "support/setup_fill.h"
#include "support/virtual_platform.h"

namespace kolt {
namespace {

TEST(Block_In_App, ConsistentPracticeBlockFromTheInstructionScreen) {
    test::Virtual_Platform outside;
    App app(outside.platform, Program_Config{});
    app.Open(Screen_Id::Setup);
    auto* setup = dynamic_cast<Setup_Screen*>(app.Current());
    ASSERT_NE(setup, nullptr);
    test::Fill_Setup(*setup, {.N = 8});
    setup->Edit_Text("Combo1", "2");  // at most two trials of a type in a row
    ASSERT_TRUE(setup->Start_Experiment());
    const Experiment_Settings& settings = app.Run().Settings;
    ASSERT_EQ(settings.Number_Of_Samples, 8);

    ASSERT_NE(app.Current(), nullptr);
    for (const char* button : {"Command4", "Command2", "Command3"}) app.Current()->Click(button);
    ASSERT_TRUE(app.Run().Block_Sequences_Built);
    ASSERT_NE(app.Current(), nullptr);
    EXPECT_EQ(app.Current()->Name(), "Form6");
    EXPECT_FALSE(app.Current()->Close_Requested());

    test::Scripted_Participant participant(
        outside.time, [&app] { return app.Current(); }, settings, Answer_Rule::Consistent);
    participant.Start_Block(3000);
    const auto seen = participant.Answer_Block([](int trial) {
        return trial == 2 ? test::Wrong_Then_Right(400, 1100) : test::Right_After(700);
    });
    ASSERT_EQ(seen.size(), 32u);
    // The block follows the trial-type sequence that the set-up built for it.
    const Block_State& state = app.Run().Block(Block_Key::Con_Prac);
    for (int i = 1; i <= 32; ++i) {
        const bool sample1 = seen[static_cast<std::size_t>(i - 1)].Sample.rfind("s1_", 0) == 0;
        const bool target1 = seen[static_cast<std::size_t>(i - 1)].Target.rfind("t1_", 0) == 0;
        const int type = sample1 ? (target1 ? 1 : 2) : (target1 ? 3 : 4);
        EXPECT_EQ(type, app.Run().Block_Sequences[7][static_cast<std::size_t>(i)]) << i;
        EXPECT_EQ(state.Trials[static_cast<std::size_t>(i)].Trial_Type, type);
    }
    // Fixed positions: the first option always at the left.
    for (const auto& trial : seen) EXPECT_EQ(trial.Left, "similar");
    EXPECT_EQ((*app.Current())["Percent"].Text, "97%.");
    EXPECT_EQ((*app.Current())["Median_Label"].Text, "700 milliseconds.");
    EXPECT_EQ(app.Run().Practice.Exposure_Count, 1);
    EXPECT_EQ(app.Run().Practice.Consistent_Practice_Percent, 97);
    EXPECT_EQ(app.Run().Practice.Consistent_Practice_Median, 700);

    // The space bar hands over to the inconsistent practice block, which counts no new pair.
    participant.Leave_Feedback();
    ASSERT_NE(app.Current(), nullptr);
    EXPECT_EQ(app.Current()->Name(), "Form7");
    EXPECT_EQ(app.Run().Practice.Exposure_Count, 1);
}

}  // namespace
}  // namespace kolt
