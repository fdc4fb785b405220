// Practice pairs in the running program, in either order: setup and START, the instruction
// screen, then pairs until one passes (the first test block follows) or the last allowed pair
// fails (the lock screen), with the practise-again screen between them, and every block's
// section in the data file.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/app_run.h"
#include "support/scripted_participant.h"

namespace kolt {
namespace {

struct Practice_Run : test::App_Run {
    Practice_Run(bool consistent_first, const char* max_exposures) {
        Start({.N = 6,
               .Order = consistent_first ? "Option1" : "Option2",
               .Max_Exposures = max_exposures});
    }

    // The block on the screen now, by a participant told its rule.
    void Run_Block(int wrong) {
        ASSERT_NE(app.Current(), nullptr);
        const Answer_Rule told =
            app.Current()->Name() == "Form7" ? Answer_Rule::Inconsistent : Answer_Rule::Consistent;
        EXPECT_EQ(App_Run::Run_Block(wrong, told), 24u);
    }

    // What the data file holds after its head, in order: "Con" and "Incon" for the practice
    // blocks' sections, "Pair" for a practice pair's listing, "Scoring" and "Scored" for the
    // first lines of its scoring and the last D score of its last step.
    std::vector<std::string> Data_File_Parts() {
        const std::string data = outside.files.Content(Data_File_Name);
        const std::pair<std::string, std::string> marks[] = {
            {"Con", "\"Final Prac BLOCK -- CONSISTENT RELATIONAL RESPONSES\""},
            {"Incon", "\"Final Practice BLOCK -- INCONSISTENT RELATIONAL RESPONSES\""},
            {"Pair", "\"Test Block Raw Latencies Arranged According to Trial-Type: \""},
            {"Scoring", "\"In the following data all D scores are calculated using Cohen's\""},
            {"Scored",
             "\"EVEN TRIALS\"\r\n\"Final Overall D-KOLT Score (should be same as above):\"\r\n"
             "\"The 4 D-KOLT scores for each trial-type per testing block are summed and "
             "divided by 4: \","}};
        std::vector<std::string> parts;
        // The head, written at START, stands before every section.
        std::size_t at = data.find("KOLT Data File");
        while (at != std::string::npos) {
            std::size_t next = std::string::npos;
            std::string name;
            for (const auto& [part, mark] : marks) {
                const std::size_t found = data.find(mark, at + 1);
                if (found < next) next = found, name = part;
            }
            if (next != std::string::npos) parts.push_back(name);
            at = next;
        }
        return parts;
    }
};

TEST(Practice_Pairs, AFailedPairThePractiseAgainScreenAndAPassingPair) {
    for (const bool consistent_first : {true, false}) {
        SCOPED_TRACE(consistent_first ? "consistent first" : "inconsistent first");
        Practice_Run run(consistent_first, "3");
        const std::string first = consistent_first ? "Form6" : "Form7";
        const std::string second = consistent_first ? "Form7" : "Form6";
        const Practice_State& practice = run.app.Run().Practice;
        ASSERT_EQ(run.screens, (std::vector<std::string>{"Form3", "Form1", first}));

        // The first pair: the block that ends it misses the criteria with 16 of 24 (67 %).
        run.Run_Block(0);
        EXPECT_EQ(run.screens.back(), second);
        run.Run_Block(8);
        ASSERT_EQ(run.screens.back(), "Form14");
        EXPECT_EQ(practice.Exposure_Count, 1);
        // The consistent block's results first, whichever block began the pair.
        EXPECT_EQ((*run.app.Current())["Label5"].Text,
                  consistent_first ? "Your two accuracy scores were: 100 and 67"
                                   : "Your two accuracy scores were: 67 and 100");
        EXPECT_EQ((*run.app.Current())["Label6"].Text,
                  "Your two median response times were: 600 and 600");

        // Its button (the space bar) begins the pair again with the same block.
        run.app.Current()->Key_Press({' ', false});
        EXPECT_EQ(run.screens.back(), first);
        EXPECT_EQ(practice.Exposure_Count, 2);
        run.Run_Block(0);
        run.Run_Block(0);

        // The pair passed: the first test block of six, in the order setting, follows.
        const std::string first_test = consistent_first ? "Form8" : "Form9";
        EXPECT_EQ(run.screens, (std::vector<std::string>{"Form3", "Form1", first, second, "Form14",
                                                         first, second, first_test}));
        EXPECT_EQ(practice.Exposure_Count, 2);

        // The data file: its head, then each block's section in the order the blocks ran, and
        // the pair's listing after the block that ends each pair, the failed one too.
        const std::string a = consistent_first ? "Con" : "Incon";
        const std::string b = consistent_first ? "Incon" : "Con";
        EXPECT_EQ(run.Data_File_Parts(),
                  (std::vector<std::string>{a, b, "Pair", "Scoring", "Scored", a, b, "Pair",
                                            "Scoring", "Scored"}));
        EXPECT_FALSE(run.app.Run().Files.Has_Unwritten(Data_File_Name));

        // Each practice block wrote its own four trial-type markers, six times each.
        for (std::size_t i = 2; i + 1 < run.screens.size(); ++i) {
            if (run.screens[i] == "Form14") continue;
            const int base = run.screens[i] == "Form6" ? 25 : 29;
            EXPECT_EQ(run.Type_Marker_Counts_Of(i),
                      (std::map<int, int>{{base, 6}, {base + 1, 6}, {base + 2, 6}, {base + 3, 6}}))
                << "screen " << i << " " << run.screens[i];
        }
    }
}

TEST(Practice_Pairs, TheLastAllowedPairFailsToTheLockScreen) {
    for (const bool consistent_first : {true, false}) {
        SCOPED_TRACE(consistent_first ? "consistent first" : "inconsistent first");
        Practice_Run run(consistent_first, "1");
        run.Run_Block(0);
        run.Run_Block(8);
        EXPECT_EQ(run.screens.back(), "Form4");
        EXPECT_EQ(run.app.Run().Practice.Exposure_Count, 1);
        EXPECT_EQ(run.Data_File_Parts(),
                  (std::vector<std::string>{consistent_first ? "Con" : "Incon",
                                            consistent_first ? "Incon" : "Con", "Pair", "Scoring",
                                            "Scored"}));
        EXPECT_FALSE(run.app.Quitting());
    }
}

}  // namespace
}  // namespace kolt
