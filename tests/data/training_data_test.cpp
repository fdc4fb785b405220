// The training block's data section: a seeded block against the expected section in golden/,
// byte for byte. The expected file was made by a separate walk of the training screen's
// timing and data section from the trials the participant saw: the latencies and the reading
// time as the day clock at ten o'clock gives them (steps of 1/256 s), wrong answers, latencies
// clipped at both ends, no per-type listings and nothing kept for later steps.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "data/block_data.h"
#include "support/block_run.h"

namespace kolt {
namespace {

std::string Golden(const std::string& name) {
    std::ifstream file(std::string(KOLT_GOLDEN_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(file) << name;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Trials 5 and 12 wrong first, trial 20 a space bar first; 250 ms, 3400 ms and 10500 ms to
// clip, and the two bounds.
test::Trial_Script Script(int trial) {
    switch (trial) {
        case 3:
            return test::Right_After(250);
        case 5:
            return test::Wrong_Then_Right(400, 1250);
        case 8:
            return test::Right_After(3400);
        case 12:
            return test::Wrong_Then_Right(700, 3001);
        case 15:
            return test::Right_After(300);
        case 18:
            return test::Right_After(3000);
        case 20:
            return test::Stray_Then_Right(' ', 350, 990);
        case 22:
            return test::Right_After(10500);
        default:
            return test::Right_After(480 + 13 * trial);
    }
}

TEST(Training_Data, SectionOfASeededBlock) {
    Experiment_Settings settings = test::Block_Settings(6);
    settings.Training_Block = 1;
    settings.Consistent_First = 0;
    settings.Inconsistent_First = 0;
    settings.Number_Of_Test_Blocks = 0;
    settings.Produce_Raw_Summary = 1;
    test::Block_Run run(settings, Block_Key::Training, 7);
    run.Open();
    run.participant.Start_Block(1537);
    run.participant.Answer_Block(Script);
    run.participant.Leave_Feedback();
    EXPECT_EQ(run.outside.files.Content(Data_File_Name), Golden("training_n6.csv"));
    EXPECT_EQ(run.experiment.Practice.Consistent_Practice_Percent, 88);
    EXPECT_EQ(run.experiment.Practice.Consistent_Practice_Median, 674);
    EXPECT_EQ(run.State().Adjusted_Latency_Sum, 25085);

    // Nothing is kept for later steps, the raw summary's cells included.
    for (const Block_Results& kept : run.experiment.Results) {
        EXPECT_FALSE(kept.Block_Median_Latency_Ms);
        EXPECT_FALSE(kept.Raw_By_Type[1]);
        EXPECT_FALSE(kept.Raw_Summary[1]);
    }
}

}  // namespace
}  // namespace kolt
