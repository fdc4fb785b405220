// The training block on the block engine, run by a scripted participant on virtual time: a
// whole block with its markers 33 to 36, records and scores, the correct option shown after a
// first wrong key, its own too-slow rule, its exposures and results, and its hand-over with
// the data section written after the next screen opens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "block/block_scores.h"
#include "block/trial_order.h"
#include "support/block_run.h"

namespace kolt {
namespace {

using test::Block_Run;
using test::Choice;
using test::Mixed;
using test::Trial_Script;
using test::Type_Seen;
using Codes = std::vector<std::uint8_t>;

// Settings as START leaves them with the training option: neither order, no test blocks.
Experiment_Settings Training_Settings(int n) {
    Experiment_Settings s = test::Block_Settings(n);
    s.Training_Block = 1;
    s.Consistent_First = 0;
    s.Inconsistent_First = 0;
    s.Number_Of_Test_Blocks = 0;
    return s;
}

// A training block run in virtual time: every latency is the script's to the millisecond.
struct Training_Run : Block_Run {
    explicit Training_Run(const Experiment_Settings& settings, std::uint64_t seed = 1)
        : Block_Run(settings, Block_Key::Training, seed) {
        outside.time.Set_Day_Start(0);
    }
};

// The option a person told the consistent rule expects: "similar" for a sample with a target
// of its own set.
std::string Told_Option(int type) {
    return type == 1 || type == 4 ? "similar" : "opposite";
}

bool Visible(Block_Run& run, const char* name) {
    return run.Screen()[name].Visible;
}

const std::string& Text(Block_Run& run, const char* name) {
    return run.Screen()[name].Text;
}

TEST(Training_Block, AWholeBlockMarkersRecordsCorrectAnswersAndScores) {
    const std::string rule = std::string(12, ' ') + "IF YOU MAKE AN ERROR YOU WILL SEE A RED 'X'" +
                             std::string(138, ' ') + "BELOW THE STIMULUS -- WHEN THIS HAPPENS," +
                             std::string(120, ' ') +
                             "YOU HAVE TO MAKE THE CORRECT RESPONSE TO PROCEED";
    for (const int n : {6, 10}) {
        SCOPED_TRACE("N " + std::to_string(n));
        Training_Run run(Training_Settings(n));
        const std::int64_t loaded = run.outside.time.Now_Ms();
        run.Open();
        EXPECT_EQ(run.Screen().Name(), "Form15");
        EXPECT_EQ(run.Codes_Since_Open(), Codes{0});
        // The key prompts are up from the load; the correct-answer line is there, empty.
        EXPECT_TRUE(Visible(run, "Label1"));
        EXPECT_TRUE(Visible(run, "Label2"));
        EXPECT_TRUE(Visible(run, "Training_Feedback"));
        EXPECT_EQ(Text(run, "Training_Feedback"), "");
        ASSERT_TRUE(run.participant.Wait_For([&] { return Visible(run, "Instruct1"); }));
        EXPECT_EQ(Text(run, "Instruct1"), "THIS IS TRAINING -- ERRORS ARE EXPECTED");
        // Its own rule text, not the settings' consistent rule.
        EXPECT_EQ(Text(run, "Instruct3"), rule);
        EXPECT_EQ(rule.size(), 401u);
        run.participant.Start_Block(1500);
        EXPECT_DOUBLE_EQ(run.State().Instruction_Read_Time, 1.5);

        Codes expected = {0, 0};  // the load, the space bar
        std::vector<std::int64_t> latencies;
        std::vector<test::Seen_Trial> seen;
        int correct = 0;
        for (int i = 1; i <= 4 * n; ++i) {
            SCOPED_TRACE("trial " + std::to_string(i));
            const Trial_Script script = Mixed(i);
            const test::Seen_Trial s = run.participant.Answer_Trial({script.front()});
            seen.push_back(s);
            const int type = Type_Seen(s);
            const bool first_right = script.front().What == Choice::Right;
            // The correct option after a first wrong response key, and only then.
            EXPECT_EQ(Text(run, "Training_Feedback"),
                      script.front().What == Choice::Wrong
                          ? "Correct Response = " + Told_Option(type)
                          : "");
            if (!first_right) {
                EXPECT_TRUE(Visible(run, "Error_X"));
                run.participant.Answer_Trial(Trial_Script(script.begin() + 1, script.end()));
                // Gone with the key that ends the trial; the X stays 200 ms longer.
                EXPECT_EQ(Text(run, "Training_Feedback"), "");
                EXPECT_TRUE(Visible(run, "Error_X"));
            }
            if (i == 1) {
                EXPECT_EQ(s.Onset_Ms, loaded + 500 + 1500 + 100 + 400);
            } else {
                EXPECT_EQ(s.Onset_Ms, seen[static_cast<std::size_t>(i - 2)].Onset_Ms +
                                          Mixed(i - 1).back().At_Ms + 400);
            }
            expected.push_back(0);
            expected.push_back(static_cast<std::uint8_t>(32 + type));
            expected.push_back(0);
            if (script.front().What != Choice::Key) expected.push_back(first_right ? 88 : 99);
            if (!first_right) expected.push_back(0);
            correct += first_right;
            latencies.push_back(script.back().At_Ms);

            // What the trial was and how it went; the latency by the day clock.
            const Trial_Record& r = run.State().Trials[static_cast<std::size_t>(i)];
            EXPECT_EQ(r.Trial_Type, type);
            EXPECT_EQ(r.Target, s.Target);
            EXPECT_EQ(r.Accuracy, first_right ? "Correct" : "Wrong");
            EXPECT_EQ(r.Latency_Ms, script.back().At_Ms);
        }
        ASSERT_TRUE(run.participant.Wait_For([&] { return run.participant.Showing_Feedback(); }));
        expected.push_back(0);  // the onset that finds the block over
        EXPECT_EQ(run.Codes_Since_Open(), expected);

        // The feedback: both scores, no heading.
        std::sort(latencies.begin(), latencies.end());
        const std::int64_t middle_sum = latencies[static_cast<std::size_t>(2 * n - 1)] +
                                        latencies[static_cast<std::size_t>(2 * n)];
        ASSERT_EQ(middle_sum % 2, 0);
        const std::int16_t percent = Percent_Correct_Of(correct, 4 * n);
        EXPECT_EQ(Text(run, "Percent"), std::to_string(percent) + "%.");
        EXPECT_EQ(Text(run, "Median_Label"), std::to_string(middle_sum / 2) + " milliseconds.");
        for (const char* shown :
             {"Label3", "Percent", "Label4", "Median_Label", "Shape1", "Command1"})
            EXPECT_TRUE(Visible(run, shown)) << shown;
        for (const char* hidden :
             {"Final_Instruct", "Latency_Feedback_For_Experimenter", "Label1", "Label2", "Left_Res",
              "Right_Res", "Sample", "Target", "Instruct1", "Error_X", "Too_Slow"})
            EXPECT_FALSE(Visible(run, hidden)) << hidden;
        EXPECT_EQ(Text(run, "Training_Feedback"), "");

        // The results go where the consistent practice block keeps its own.
        const Practice_State& practice = run.experiment.Practice;
        EXPECT_EQ(practice.Exposure_Count, 1);
        EXPECT_EQ(practice.Consistent_Practice_Percent, percent);
        EXPECT_EQ(practice.Consistent_Practice_Median, middle_sum / 2);
        EXPECT_FALSE(practice.Inconsistent_Practice_Percent);
        EXPECT_FALSE(practice.Inconsistent_Practice_Median);
    }
}

// The correct option shows only after a first key that is a wrong response key; keys after
// the first error change nothing of it.
TEST(Training_Block, TheCorrectAnswerLine) {
    struct Case {
        const char* what;
        Trial_Script errors;  // the keys before the right one
        std::vector<bool> shown_after;
        Codes codes_after_onset;
    } cases[] = {
        {"a wrong key", {{Choice::Wrong, 300}}, {true}, {0, 99, 0}},
        {"a wrong key in capitals", {{Choice::Wrong, 300, 0, true}}, {true}, {0, 99, 0}},
        {"two wrong keys",
         {{Choice::Wrong, 300}, {Choice::Wrong, 500}},
         {true, true},
         {0, 99, 0, 0}},
        {"a wrong key, then the space bar",
         {{Choice::Wrong, 300}, {Choice::Key, 500, ' '}},
         {true, true},
         {0, 99, 0, 0}},
        {"the space bar, then a wrong key",
         {{Choice::Key, 200, ' '}, {Choice::Wrong, 400}},
         {false, false},
         {0, 0, 0}},
        {"a stray key", {{Choice::Key, 200, 'j'}}, {false}, {0, 0}},
        {"no error", {}, {}, {0, 88}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Training_Run run(Training_Settings(6));
        run.Open();
        run.participant.Start_Block();
        const test::Seen_Trial seen = run.participant.Answer_Trial({});
        const std::string line = "Correct Response = " + Told_Option(Type_Seen(seen));
        for (std::size_t k = 0; k < c.errors.size(); ++k) {
            run.participant.Answer_Trial({c.errors[k]});
            EXPECT_EQ(Text(run, "Training_Feedback"), c.shown_after[k] ? line : "") << k;
            EXPECT_TRUE(Visible(run, "Error_X"));
            EXPECT_EQ(run.Screen().Phase(), Block_Phase::Trial_With_Error);
        }
        run.participant.Answer_Trial(test::Right_After(1000));
        EXPECT_EQ(Text(run, "Training_Feedback"), "");
        const Codes codes = run.Codes_Since_Open();
        EXPECT_EQ(Codes(codes.begin() + 4, codes.end()), c.codes_after_onset);
        EXPECT_EQ(run.State().Trials[1].Accuracy, c.errors.empty() ? "Correct" : "Wrong");
        EXPECT_EQ(run.State().Trials[1].Latency_Ms, 1000);
        run.outside.time.Advance(200);
        EXPECT_FALSE(Visible(run, "Error_X"));
    }
}

// The training block warns at its median criterion with "Too Slow!", and only in feedback
// mode 1; the settings' delay and message are not its own.
TEST(Training_Block, TooSlowAtTheMedianCriterionInMode1Only) {
    struct Case {
        const char* what;
        int mode;
        double max_median;
        std::int64_t shown_at;  // after the onset; 0: never
    } cases[] = {
        {"mode 1", 1, 2000, 2000},
        {"mode 1, a half millisecond to the even one", 1, 1500.5, 1500},
        {"mode 0", 0, 2000, 0},
        {"mode 2", 2, 2000, 0},
        {"a criterion of 0", 1, 0, 0},
        {"a negative criterion", 1, -20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Experiment_Settings settings = Training_Settings(6);
        settings.Latency_Feedback_Mode = c.mode;
        settings.Max_Median_Latency = c.max_median;
        settings.Latency_Feedback_Delay = "500";
        settings.Latency_Feedback_Message = "Hurry";
        Training_Run run(settings);
        // Mode 2 spares only a first practice pair: a later training block is not spared.
        run.experiment.Practice.Exposure_Count = 4;
        run.Open();
        run.participant.Start_Block();
        const test::Seen_Trial first = run.participant.Answer_Trial({});
        const std::int64_t wait = c.shown_at > 0 ? c.shown_at : 2100;
        run.outside.time.Advance(wait - 1);
        EXPECT_FALSE(Visible(run, "Too_Slow"));
        run.outside.time.Advance(1);
        EXPECT_EQ(Visible(run, "Too_Slow"), c.shown_at > 0);
        EXPECT_EQ(Text(run, "Too_Slow"), "Too Slow!");
        run.outside.time.Advance(5000);
        EXPECT_EQ(Visible(run, "Too_Slow"), c.shown_at > 0);
        run.participant.Press(first.Right_Key);
        EXPECT_FALSE(Visible(run, "Too_Slow"));
    }
}

// Each load is one more training block: it counts against Max_Exposures, starts its results
// at 0 and orders its trials afresh over the first block sequence.
TEST(Training_Block, EveryLoadIsANewBlock) {
    Experiment_Settings settings = Training_Settings(6);
    settings.Max_Run_Setting = 2;
    settings.Max_Run_Trial_Types_Option = 1;
    Training_Run run(settings);
    run.experiment.Block_Sequences_Built = true;
    for (int p = 1; p <= 24; ++p) {
        run.experiment.Block_Sequences[1][static_cast<std::size_t>(p)] = (p - 1) % 4 + 1;
        // The consistent practice block's sequence, which training must not follow.
        run.experiment.Block_Sequences[7][static_cast<std::size_t>(p)] = (p - 1) / 6 + 1;
    }
    Practice_State& practice = run.experiment.Practice;
    practice.Inconsistent_Practice_Percent = 45;
    std::vector<Trial_Order> orders;
    for (int block = 1; block <= 2; ++block) {
        SCOPED_TRACE("block " + std::to_string(block));
        run.Open();
        EXPECT_EQ(practice.Exposure_Count, block);
        EXPECT_EQ(practice.Consistent_Practice_Percent, 0);
        EXPECT_EQ(practice.Consistent_Practice_Median, 0);
        EXPECT_EQ(run.State().Trial_Number, 1);
        const Trial_Order& order = run.State().Trial_Order;
        for (int p = 1; p <= 24; ++p)
            EXPECT_EQ((order[static_cast<std::size_t>(p)] - 1) / 6 + 1, (p - 1) % 4 + 1) << p;
        orders.push_back(order);
        run.participant.Start_Block();
        run.participant.Answer_Block([](int trial) {
            return trial <= 3 ? test::Wrong_Then_Right(100, 700) : test::Right_After(600);
        });
        EXPECT_EQ(practice.Consistent_Practice_Percent, 88);  // 21 of 24
        EXPECT_EQ(practice.Consistent_Practice_Median, 600);
        EXPECT_EQ(practice.Inconsistent_Practice_Percent, 45);
    }
    EXPECT_NE(orders[0], orders[1]);
}

// The space bar on the feedback opens the next screen by the training criteria (80 % and
// 2000 ms here), whatever the order setting, then writes the section: on every path.
TEST(Training_Block, TheSpaceBarOnTheFeedbackHandsTheBlockOver) {
    const Next_Screen practise_again{Screen_Id::Practise_Again_Training};
    const Next_Screen lock{Screen_Id::Lock};
    struct Case {
        const char* what;
        std::int16_t exposures_before;
        std::int16_t max_exposures;
        double min_percent;
        int wrong;  // the first trials answered wrong first
        std::int64_t latency;
        int consistent_first;
        Next_Screen next;
    } cases[] = {
        {"criteria met", 0, 3, 80, 0, 650, 0, lock},
        // 20 of 24 is 83 %, with a median of 2000 ms.
        {"exactly at the criteria", 0, 3, 83, 4, 2000, 0, lock},
        {"a percent under", 0, 3, 84, 4, 650, 0, practise_again},
        {"a median 1 ms over", 0, 3, 80, 0, 2001, 0, practise_again},
        {"missed on the last allowed block", 2, 3, 80, 5, 650, 0, lock},
        {"only one block allowed", 0, 1, 80, 12, 2500, 0, lock},
        {"no maximum of blocks", 9, 0, 80, 12, 650, 0, practise_again},
        {"the order setting plays no part", 0, 3, 80, 5, 650, 1, practise_again},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Experiment_Settings settings = Training_Settings(6);
        settings.Max_Exposures = c.max_exposures;
        settings.Min_Percent_Correct = c.min_percent;
        settings.Consistent_First = c.consistent_first;
        Training_Run run(settings);
        run.experiment.Practice.Exposure_Count = c.exposures_before;
        run.Open();
        run.participant.Start_Block();
        run.participant.Answer_Block([&c](int trial) {
            return trial <= c.wrong ? test::Wrong_Then_Right(100, c.latency)
                                    : test::Right_After(c.latency);
        });
        run.participant.Leave_Feedback();
        EXPECT_EQ(run.opened, std::vector<Next_Screen>{c.next});
        EXPECT_EQ(run.end_steps, (std::vector<std::string>{"open", "data"}));
        EXPECT_EQ(run.Screen().Phase(), Block_Phase::Ended);
        EXPECT_FALSE(Visible(run, "Percent"));
        EXPECT_EQ(run.outside.time.Next_Due(), -1);
        run.participant.Press(' ');
        EXPECT_EQ(run.end_steps.size(), 2u);
    }
}

// The day clock steps back to 0 at midnight, and a researcher may set the system's time in
// the middle of a block: the training block's times are the tick clock's, never negative,
// never a day or an hour off.
TEST(Training_Block, MidnightAndASetClockChangeNoTime) {
    struct Case {
        const char* what;
        double day_start;  // seconds since midnight at tick 0
        double set_to;     // the day start after the first trial's first key; negative: kept
    } cases[] = {
        // Tick 0 is 1000 s before the load. Loaded at 23:59:58: the instructions span midnight.
        {"midnight in the instructions", 86400.0 - 1000.0 - 2.0, -1},
        // Loaded at 23:59:56.5: the first trial, shown at 23:59:59.5, spans midnight.
        {"midnight in the first trial", 86400.0 - 1000.0 - 3.5, -1},
        {"the clock set back an hour", 36000.0, 36000.0 - 3600.0},
        {"the clock set on an hour", 36000.0, 36000.0 + 3600.0},
        {"the clock set back a second", 36000.0, 36000.0 - 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Block_Run run(Training_Settings(6), Block_Key::Training);
        run.outside.time.Set_Day_Start(c.day_start);
        run.Open();
        run.participant.Start_Block(2000);
        EXPECT_DOUBLE_EQ(run.State().Instruction_Read_Time, 2.0);
        run.participant.Answer_Trial({{Choice::Wrong, 300}});
        if (c.set_to >= 0) run.outside.time.Set_Day_Start(c.set_to);
        run.participant.Answer_Trial({{Choice::Right, 1200}});
        EXPECT_EQ(run.State().Trials[1].Latency_Ms, 1200);
        run.participant.Answer_Block([](int) { return test::Right_After(700); });
        run.participant.Leave_Feedback();
        // Whatever the time of day, the latencies are the participant's, to the millisecond.
        for (int i = 2; i <= 24; ++i)
            EXPECT_EQ(*run.State().Trials[static_cast<std::size_t>(i)].Latency_Ms, 700) << i;
        EXPECT_EQ(run.State().Median_Latency_Ms, 700);
        // The section lists the same latencies, without a minus sign anywhere.
        const std::string data = run.outside.files.Content(Data_File_Name);
        EXPECT_NE(data.find("\"1200       \",\"Wrong\""), std::string::npos);
        EXPECT_EQ(data.find("\"-"), std::string::npos);
        EXPECT_EQ(data.find(",-"), std::string::npos);
    }
}

}  // namespace
}  // namespace kolt
