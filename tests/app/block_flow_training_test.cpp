// The training option in the running program: setup and START with "Present Training Block",
// the instruction screen, then training blocks through the practise-again screen until one
// meets the criteria or the last allowed block ends, the lock screen, and one complete
// training section per block in the data file.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/app_run.h"

namespace kolt {
namespace {

struct Training_App : test::App_Run {
    explicit Training_App(const char* max_exposures) {
        outside.time.Set_Day_Start(0);
        Start({.N = 6, .Order = nullptr, .Test_Blocks = nullptr, .Max_Exposures = max_exposures},
              [](Setup_Screen& setup) { setup.Click("Check1"); });  // "Present Training Block"
        EXPECT_EQ(app.Run().Settings.Training_Block, 1);
    }

    void Run_Block(int wrong) {
        ASSERT_NE(app.Current(), nullptr);
        ASSERT_EQ(app.Current()->Name(), "Form15");
        EXPECT_EQ(App_Run::Run_Block(wrong, Answer_Rule::Consistent), 24u);
    }

    std::size_t Sections() {
        const std::string data = outside.files.Content(Data_File_Name);
        std::size_t count = 0;
        const std::string title = "\"TRAINING BLOCK -- CONSISTENT RELATIONAL RESPONSES\"\r\n";
        for (auto at = data.find(title); at != std::string::npos; at = data.find(title, at + 1))
            ++count;
        return count;
    }
};

TEST(Training, AFailedBlockThePractiseAgainScreenAndAPassingBlock) {
    Training_App run("3");
    ASSERT_EQ(run.screens, (std::vector<std::string>{"Form3", "Form1", "Form15"}));
    const Practice_State& practice = run.app.Run().Practice;

    // 16 of 24 (67 %) misses the 80 %: the practise-again screen, with the section written.
    run.Run_Block(8);
    ASSERT_EQ(run.screens.back(), "Form16");
    EXPECT_EQ(practice.Exposure_Count, 1);
    EXPECT_EQ(run.Sections(), 1u);
    const Screen& again = *run.app.Current();
    EXPECT_EQ(again["Label2"].Text,
              "Your percentage accuracy correct scores must above 80% correct.");
    EXPECT_EQ(again["Label3"].Text,
              "Your median response times must less than: 2000 milliseconds.");
    // Only the consistent results exist in a training run.
    EXPECT_EQ(again["Label5"].Text, "Your two accuracy scores were: 67 and ");
    EXPECT_EQ(again["Label6"].Text, "Your two median response times were: 600 and ");
    EXPECT_FALSE(again["IT_Warning"].Visible);

    // Its button (the space bar) gives the training block again, as a new block.
    run.app.Current()->Key_Press({' ', false});
    EXPECT_EQ(run.screens.back(), "Form15");
    EXPECT_EQ(practice.Exposure_Count, 2);
    EXPECT_EQ(practice.Consistent_Practice_Percent, 0);
    run.Run_Block(1);

    // 23 of 24 meets the criteria: the lock screen, and no test block.
    EXPECT_EQ(run.screens,
              (std::vector<std::string>{"Form3", "Form1", "Form15", "Form16", "Form15", "Form4"}));
    EXPECT_EQ(practice.Exposure_Count, 2);
    EXPECT_EQ(run.Sections(), 2u);
    const std::string data = run.outside.files.Content(Data_File_Name);
    EXPECT_TRUE(data.ends_with("\"Overall Raw Mean Latency: \",600\r\n\"\"\r\n"));
    EXPECT_EQ(data.find("Trials listed in order of presentation"), std::string::npos);
    EXPECT_FALSE(run.app.Run().Files.Has_Unwritten(Data_File_Name));
    for (const std::size_t block : {2u, 4u})
        EXPECT_EQ(run.Type_Marker_Counts_Of(block),
                  (std::map<int, int>{{33, 6}, {34, 6}, {35, 6}, {36, 6}}))
            << "screen " << block;

    // The researcher's code ends the program.
    run.app.Current()->Key_Press({'q', false});
    run.app.Current()->Edit_Text("Password_Box", "QOTB");
    run.app.Current()->Click("Enter_Password");
    EXPECT_TRUE(run.app.Quitting());
}

TEST(Training, TheLastAllowedBlockEndsAtTheLockScreen) {
    for (const char* max_exposures : {"1", "2"}) {
        SCOPED_TRACE(std::string("at most ") + max_exposures);
        Training_App run(max_exposures);
        const int blocks = std::stoi(max_exposures);
        for (int block = 1; block <= blocks; ++block) {
            run.Run_Block(8);
            if (block < blocks) run.app.Current()->Click("Command1");
        }
        std::vector<std::string> expected = {"Form3", "Form1"};
        for (int block = 1; block <= blocks; ++block) {
            expected.push_back("Form15");
            expected.push_back(block < blocks ? "Form16" : "Form4");
        }
        EXPECT_EQ(run.screens, expected);
        EXPECT_EQ(run.app.Run().Practice.Exposure_Count, blocks);
        EXPECT_EQ(run.Sections(), static_cast<std::size_t>(blocks));
        EXPECT_FALSE(run.app.Quitting());
    }
}

}  // namespace
}  // namespace kolt
