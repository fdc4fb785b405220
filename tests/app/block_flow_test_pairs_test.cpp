// The test pairs in the running program: setup and START, the instruction screen, the practice
// pair or none, then the test pairs of 2, 4 or 6 test blocks in the order setting up to the
// lock screen; every block writes its trial-type markers over its own pre-built sequence and
// its section of the data file, in the order the blocks ran; and the scoring of a run whose
// every trial has a latency of its own, against an independent walk of that run.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/app_run.h"
#include "support/block_run.h"
#include "support/golden.h"
#include "support/scripted_participant.h"

namespace kolt {
namespace {

using enum Block_Key;

// What a block screen is known by from outside: its window, the first of its four trial-type
// markers, the pre-built sequence its trials follow and the title of its data section.
struct Known_Block {
    Block_Key Key;
    const char* Form;
    int Marker_Base;
    int Sequence;
    const char* Title;
};

const Known_Block Blocks[] = {
    {Con_Prac, "Form6", 25, 7, "Final Prac BLOCK -- CONSISTENT RELATIONAL RESPONSES"},
    {Incon_Prac, "Form7", 29, 8, "Final Practice BLOCK -- INCONSISTENT RELATIONAL RESPONSES"},
    {Con_Test1, "Form8", 9, 3, "FIRST TEST BLOCK -- CONSISTENT RELATIONAL RESPONSES"},
    {Incon_Test1, "Form9", 13, 4, "FIRST TEST BLOCK -- INCONSISTENT RELATIONAL RESPONSES"},
    {Con_Test2, "Form10", 17, 5, "SECOND TEST BLOCK -- CONSISTENT RELATIONAL RESPONSES"},
    {Incon_Test2, "Form11", 21, 6, "SECOND TEST BLOCK -- INCONSISTENT RELATIONAL RESPONSES"},
    {Con_Test3, "Form12", 25, 7, "THIRD TEST BLOCK -- CONSISTENT RELATIONAL RESPONSES"},
    {Incon_Test3, "Form13", 29, 8, "THIRD TEST BLOCK -- INCONSISTENT RELATIONAL RESPONSES"},
};

const Known_Block* Block_Of_Form(const std::string& form) {
    for (const Known_Block& block : Blocks)
        if (form == block.Form) return &block;
    return nullptr;
}

// How a participant answers a trial of a block from what the trial shows: `c` counts the trials
// of the shown type in the block so far, this one included.
using Answer = std::function<test::Trial_Script(Block_Key, const test::Seen_Trial&, int c)>;

struct Experiment_Run : test::App_Run {
    Experiment_Run(int test_blocks, bool consistent_first, bool practice, int n = 6,
                   bool incompatible_task = false, const std::string& min_percent = "80")
        : trials(4 * n) {
        const char* number = test_blocks == 2   ? "Option9"
                             : test_blocks == 4 ? "Option10"
                                                : "Option11";
        Start({.N = n,
               .Order = consistent_first ? "Option1" : "Option2",
               .Test_Blocks = number,
               .Positions = "Option8",  // moving positions
               .Min_Percent = min_percent},
              [&](Setup_Screen& setup) {
                  if (!practice) setup.Click("Option18");
                  if (incompatible_task) setup.Click("Check2");
              });
    }

    // Runs every block screen that comes until a screen that is no block screen, each trial
    // answered by `answer`, or right 600 ms after its onset. A message screen after the
    // feedback is read and left with the space bar too.
    void Run_Blocks(const Answer& answer = nullptr) {
        for (int blocks = 0; blocks < 10 && app.Current(); ++blocks) {
            const Known_Block* block = Block_Of_Form(app.Current()->Name());
            if (!block) return;
            test::Scripted_Participant participant(
                outside.time, [this] { return app.Current(); }, app.Run().Settings,
                test::Told_Rule(block->Key, app.Run().Settings));
            participant.Start_Block();
            if (answer) {
                std::array<int, 5> count{};
                for (int trial = 1; trial <= trials; ++trial) {
                    const test::Seen_Trial seen = participant.Answer_Trial({});
                    const int c = ++count[static_cast<std::size_t>(test::Type_Seen(seen))];
                    participant.Answer_Trial(answer(block->Key, seen, c));
                }
            } else {
                const auto seen =
                    participant.Answer_Block([](int) { return test::Right_After(600); });
                EXPECT_EQ(seen.size(), static_cast<std::size_t>(trials)) << block->Form;
            }
            ASSERT_TRUE(participant.Wait_For([&] { return participant.Showing_Feedback(); }));
            outside.time.Advance(1000);
            participant.Press(' ');
            if (participant.Showing_Message()) {
                for (const char* label : {"Final_Instruct", "Final_Instruct2"})
                    if (app.Current()->Has(label) && (*app.Current())[label].Visible)
                        messages.push_back(block->Form + std::string(": ") +
                                           (*app.Current())[label].Text);
                outside.time.Advance(1000);
                participant.Press(' ');
            }
        }
    }

    // The data section titles in the data file, in order.
    std::vector<std::string> Data_Sections() {
        const std::string data = outside.files.Content(Data_File_Name);
        std::map<std::size_t, std::string> at;
        for (const Known_Block& block : Blocks) {
            const std::string title = std::string("\"") + block.Title + "\"\r\n";
            for (auto p = data.find(title); p != std::string::npos; p = data.find(title, p + 1))
                at[p] = block.Form;
        }
        std::vector<std::string> forms;
        for (const auto& [position, form] : at) forms.push_back(form);
        return forms;
    }

    int trials;
    std::vector<std::string> messages;  // every message screen, with its block's form
    std::vector<std::size_t> markers_at_open;
};

TEST(Test_Pairs, EveryNumberOfTestBlocksInBothOrdersWithAndWithoutPractice) {
    for (const int test_blocks : {2, 4, 6}) {
        for (const bool consistent_first : {true, false}) {
            for (const bool practice : {true, false}) {
                SCOPED_TRACE(std::to_string(test_blocks) + " test blocks, " +
                             (consistent_first ? "consistent" : "inconsistent") + " first, " +
                             (practice ? "with" : "without") + " practice");
                Experiment_Run run(test_blocks, consistent_first, practice);
                run.Run_Blocks();

                // The pairs from the first that runs to the last, each in the order setting.
                std::vector<std::string> blocks;
                if (practice) {
                    blocks.push_back(consistent_first ? "Form6" : "Form7");
                    blocks.push_back(consistent_first ? "Form7" : "Form6");
                }
                const std::vector<std::pair<std::string, std::string>> pairs = {
                    {"Form8", "Form9"}, {"Form10", "Form11"}, {"Form12", "Form13"}};
                for (std::size_t p = 3 - static_cast<std::size_t>(test_blocks / 2); p < 3; ++p) {
                    blocks.push_back(consistent_first ? pairs[p].first : pairs[p].second);
                    blocks.push_back(consistent_first ? pairs[p].second : pairs[p].first);
                }
                std::vector<std::string> screens = {"Form3", "Form1"};
                screens.insert(screens.end(), blocks.begin(), blocks.end());
                screens.push_back("Form4");
                EXPECT_EQ(run.screens, screens);
                EXPECT_FALSE(run.app.Quitting());
                EXPECT_TRUE(run.messages.empty());

                // One section per block, in the order the blocks ran, all of it on disk.
                EXPECT_EQ(run.Data_Sections(), blocks);
                EXPECT_FALSE(run.app.Run().Files.Has_Unwritten(Data_File_Name));

                // The last test pair ends the data file with the six test blocks' raw latencies
                // and the test scoring chain, and one summary page follows. Every latency was
                // 600 ms: no SD is above 0, so every D score is 0, and nothing fails.
                const std::string data = run.outside.files.Content(Data_File_Name);
                const std::string summary = run.outside.files.Content(Summary_File_Name);
                const auto count = [](const std::string& text, const std::string& part) {
                    std::size_t n = 0;
                    for (auto at = text.find(part); at != std::string::npos;
                         at = text.find(part, at + 1))
                        ++n;
                    return n;
                };
                EXPECT_EQ(count(data, "\"Consistent Test Block 1:\"\r\n"), 1u);
                EXPECT_EQ(count(data, "\"EVEN TRIALS\"\r\n"), practice ? 2u : 1u);
                const int scores = 2 * test_blocks;
                EXPECT_TRUE(data.ends_with("The " + std::to_string(scores) +
                                           " D-KOLT scores for each trial-type per testing block "
                                           "are summed and divided by " +
                                           std::to_string(scores) + ": \",0\r\n"));
                EXPECT_EQ(count(summary, "KOLT Data Summary File"), 1u);
                EXPECT_EQ(count(summary, "\"Number of Test Blocks Selected was: \"," +
                                             std::to_string(test_blocks) + "\r\n"),
                          1u);
                EXPECT_EQ(count(summary, "\"Final consistent practice block: \",,\r\n"),
                          practice ? 0u : 1u);
                for (const std::string* file : {&data, &summary})
                    EXPECT_EQ(count(*file, "NaN") + count(*file, "Infinity"), 0u);

                // Each block's trials follow its own sequence, with its own four markers.
                ASSERT_TRUE(run.app.Run().Block_Sequences_Built);
                for (std::size_t i = 2; i + 1 < run.screens.size(); ++i) {
                    const Known_Block& block = *Block_Of_Form(run.screens[i]);
                    const auto& sequence =
                        run.app.Run().Block_Sequences[static_cast<std::size_t>(block.Sequence)];
                    std::vector<int> expected;
                    for (std::size_t p = 1; p <= static_cast<std::size_t>(run.trials); ++p)
                        expected.push_back(block.Marker_Base + sequence[p] - 1);
                    EXPECT_EQ(run.Type_Markers_Of(i), expected) << block.Form;
                }
            }
        }
    }
}

// The participant of the expected scoring sections: block b (1 to 8 in Block_Key order) ends
// the trial of type t with target exemplar k after Scored_Latency(b, t, k) ms, every block,
// type and target at a latency of its own, and answers the type's c-th trial wrong first where
// (b + t + c) mod 4 = 0. Every latency is even, so that no block's median falls on a half
// millisecond; a few lie below 300, above 3000 and above 10,000 ms.
std::int64_t Scored_Latency(int b, int t, int k) {
    const struct {
        int b, t, k;
        std::int64_t ms;
    } special[] = {
        {2, 4, 6, 10000}, {4, 3, 2, 12000}, {5, 1, 5, 250}, {6, 4, 1, 10002}, {8, 2, 3, 3400}};
    for (const auto& s : special)
        if (s.b == b && s.t == t && s.k == k) return s.ms;
    return 2 * (230 + 29 * b + 41 * t + 13 * k + (7 * b * t + 5 * k * k) % 23);
}

// Each block section's title and trial rows, in the order the blocks ran: what every trial
// showed and how long it took, the input of the expected scoring sections.
std::string Trial_Rows(const std::string& data) {
    const std::string heading =
        "\"Trial Number\",\"Sample\",\"Target Stimulus\",\"Response\",\"Latency\",\"Accuracy\"\r\n";
    std::string rows;
    for (auto at = data.find(heading); at != std::string::npos; at = data.find(heading, at + 1)) {
        const std::size_t reading = data.rfind("\r\n", at - 3) + 2;
        const std::size_t title = data.rfind("\r\n", reading - 3) + 2;
        rows += data.substr(title, reading - title);
        for (std::size_t line = at + heading.size();;) {
            const std::size_t end = data.find("\r\n", line);
            if (end == std::string::npos) break;
            const std::string row = data.substr(line, end + 2 - line);
            if (row == "\"\"\r\n") break;
            if (row != "\r\n") rows += row;
            line = end + 2;
        }
    }
    return rows;
}

// Six test blocks after a practice pair, each trial at a latency of its own: the six-block
// listing, the test scoring chain and the summary page against the expected files that
// tests/scoring/test_pairs_golden.py writes from the trials the run showed. A latency, mean or D
// score taken from the wrong block, pair, trial type or trial shows there.
TEST(Test_Pairs, ScoringOfSixTestBlocksAgainstAnIndependentWalk) {
    Experiment_Run run(6, true, true, 6, false, "50");
    run.Run_Blocks([](Block_Key key, const test::Seen_Trial& seen, int c) {
        const int b = static_cast<int>(key) + 1;
        const int t = test::Type_Seen(seen);
        const std::int64_t ms = Scored_Latency(b, t, std::stoi(seen.Target.substr(3)));
        return (b + t + c) % 4 == 0 ? test::Wrong_Then_Right(150, ms) : test::Right_After(ms);
    });
    EXPECT_EQ(run.screens.back(), "Form4");

    const std::string data = run.outside.files.Content(Data_File_Name);
    EXPECT_EQ(Trial_Rows(data), test::Golden("test_pairs_trials_n6.csv"));
    // The practice pair has a listing of its own: the test pairs' is the last.
    const std::size_t listing =
        data.rfind("\"Test Block Raw Latencies Arranged According to Trial-Type: \"\r\n");
    ASSERT_NE(listing, std::string::npos);
    EXPECT_EQ(data.substr(listing - 3 * std::string("\"\"\r\n").size()),
              test::Golden("test_pairs_scoring_n6.csv"));
    EXPECT_EQ(run.outside.files.Content(Summary_File_Name),
              test::Golden("test_pairs_summary_n6.csv"));
}

// With the incompatible task and 12 exemplars each inconsistent test block ends through its
// message screen: the message before the next phase, and at the end of the experiment the
// closing words.
TEST(Test_Pairs, TheIncompatibleTaskWithTwelveExemplars) {
    const std::string message =
        "IMPORTANT: DURING THE NEXT PHASE HALF OF THE PREVIOUSLY CORRECT AND WRONG ANSWERS ARE "
        "REVERSED.  THIS IS PART OF THE EXPERIMENT.  PLEASE TRY TO MAKE AS FEW ERRORS AS "
        "POSSIBLE -- IN OTHER WORDS, AVOID THE RED X";
    for (const bool consistent_first : {true, false}) {
        SCOPED_TRACE(consistent_first ? "consistent first" : "inconsistent first");
        Experiment_Run run(6, consistent_first, true, 12, true);
        ASSERT_EQ(run.app.Run().Settings.Incompatible_Task, 1);
        run.Run_Blocks();
        const std::vector<std::string> blocks =
            consistent_first ? std::vector<std::string>{"Form6",  "Form7",  "Form8",  "Form9",
                                                        "Form10", "Form11", "Form12", "Form13"}
                             : std::vector<std::string>{"Form7",  "Form6",  "Form9",  "Form8",
                                                        "Form11", "Form10", "Form13", "Form12"};
        EXPECT_EQ(run.Data_Sections(), blocks);
        EXPECT_EQ(run.screens.back(), "Form4");
        EXPECT_EQ(run.messages, (std::vector<std::string>{
                                    "Form9: " + message, "Form11: " + message,
                                    consistent_first ? "Form13: Please press spacebar to finish"
                                                     : "Form13: " + message}));
        for (std::size_t i = 2; i + 1 < run.screens.size(); ++i)
            EXPECT_EQ(run.Type_Markers_Of(i).size(), 48u) << run.screens[i];
    }
}

}  // namespace
}  // namespace kolt
