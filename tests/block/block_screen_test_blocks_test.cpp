// The six test block screens: what each one's row makes of a whole block (its instructions and
// rule, its marker codes over its own pre-built sequence, its judging, its feedback, the texts
// of its data section and the screen it hands over to) and what a test block leaves alone
// (the practice results); and the incompatible task on the inconsistent test screens with 10
// and 12 exemplars, with the message screen before the end of a block of 12.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "support/block_run.h"

namespace kolt {
namespace {

using enum Block_Key;
using test::Block_Run;
using test::Block_Settings;
using Names = std::vector<std::string>;

constexpr const char* Consistent_Rule = "Choose similar for a pleasant word";
constexpr const char* Inconsistent_Rule = "Choose opposite for a pleasant word";
constexpr const char* Incompatible_Task_Message =
    "IMPORTANT: DURING THE NEXT PHASE HALF OF THE PREVIOUSLY CORRECT AND WRONG ANSWERS ARE "
    "REVERSED.  THIS IS PART OF THE EXPERIMENT.  PLEASE TRY TO MAKE AS FEW ERRORS AS POSSIBLE "
    "-- IN OTHER WORDS, AVOID THE RED X";

constexpr Next_Screen To(Block_Key key) {
    return {Screen_Id::Block, key};
}
constexpr Next_Screen Lock{Screen_Id::Lock};
// The room of the incompatible-task message, in place of the scores.
constexpr Twips_Rect Message_Place{3480, 2760, 8295, 2175};

int Count(const std::vector<std::uint8_t>& codes, std::uint8_t code) {
    return static_cast<int>(std::count(codes.begin(), codes.end(), code));
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

Names Enabled_Key_Boxes(Block_Run& run) {
    Names names;
    for (const Control& c : run.Screen().Controls())
        if (c.Takes_Keys && c.Enabled) names.push_back(c.Name);
    return names;
}

// A line of the data file that holds the text alone, or the text and a value.
std::string Line(const std::string& text) {
    return "\r\n\"" + text + "\"";
}

TEST(Test_Blocks, EachRowInAWholeBlock) {
    const struct {
        Block_Key key;
        const char* form;
        const char* rule_text;
        int marker_base;
        int sequence;
        const char* title;
        const char* median_label;
        const char* percent_label;
        const char* type_prefix;
        const char* heading;  // shown over the scores; none: no heading
        Next_Screen next_if_consistent_first, next_if_inconsistent_first;
        std::int32_t too_slow_back;  // the too-slow message's background; -1: the window's
    } cases[] = {
        {Con_Test1, "Form8", Consistent_Rule, 9, 3,
         "FIRST TEST BLOCK -- CONSISTENT RELATIONAL RESPONSES",
         "$First Con Test Block Median Latency: ", "$First Con Test Block Percent Correct: ",
         "Test1 Consistent", nullptr, To(Incon_Test1), To(Incon_Test2), -1},
        {Incon_Test1, "Form9", Inconsistent_Rule, 13, 4,
         "FIRST TEST BLOCK -- INCONSISTENT RELATIONAL RESPONSES",
         "$First Incon Test Block Median Latency: ", "$First Incon Test Block Percent Correct: ",
         "Test1 Inconsistent", nullptr, To(Con_Test2), To(Con_Test1), -1},
        {Con_Test2, "Form10", Consistent_Rule, 17, 5,
         "SECOND TEST BLOCK -- CONSISTENT RELATIONAL RESPONSES",
         "$Second Con Test Block Median Latency: ", "$Second Con Test Block Percent Correct: ",
         "Test2 Consistent", nullptr, To(Incon_Test2), To(Incon_Test3), Colour::White},
        {Incon_Test2, "Form11", Inconsistent_Rule, 21, 6,
         "SECOND TEST BLOCK -- INCONSISTENT RELATIONAL RESPONSES",
         "$Second Incon Test Block Median Latency: ", "$Second Incon Test Block Percent Correct: ",
         "Test2 Inconsistent", nullptr, To(Con_Test3), To(Con_Test2), Colour::White},
        {Con_Test3, "Form12", Consistent_Rule, 25, 7,
         "THIRD TEST BLOCK -- CONSISTENT RELATIONAL RESPONSES",
         "$Third Con Test Block Median Latency: ", "$Third Con Test Block Percent Correct: ",
         "Test3 Consistent",
         "Your accuracy and latency scores on the previous block are shown below", To(Incon_Test3),
         Lock, -1},
        {Incon_Test3, "Form13", Inconsistent_Rule, 29, 8,
         "THIRD TEST BLOCK -- INCONSISTENT RELATIONAL RESPONSES",
         "$Third Incon Test Block Median Latency: ", "$Third Incon Test Block Percent Correct: ",
         "Test3 Inconsistent", nullptr, Lock, To(Con_Test3), Colour::White},
    };
    for (const auto& c : cases) {
        for (const int consistent_first : {1, 0}) {
            SCOPED_TRACE(std::string(c.form) +
                         (consistent_first ? ", consistent" : ", inconsistent") + " first");
            Experiment_Settings settings = Block_Settings(6);
            settings.Consistent_First = consistent_first;
            settings.Inconsistent_First = 1 - consistent_first;
            settings.Max_Run_Setting = 2;
            settings.Max_Run_Trial_Types_Option = 1;
            // The too-slow message from the first test trial on, whatever pairs came before.
            settings.Latency_Feedback_Mode = 2;
            Block_Run run(settings, c.key);
            // Every sequence its own order of trial types, each type six times in 24.
            run.experiment.Block_Sequences_Built = true;
            for (unsigned s = 1; s <= 8; ++s) {
                auto& built = run.experiment.Block_Sequences[s];
                for (std::size_t p = 1; p <= 24; ++p) built[p] = static_cast<int>(p % 4) + 1;
                std::mt19937 shuffle(s);
                std::shuffle(built.begin() + 1, built.begin() + 25, shuffle);
            }
            const auto& sequence =
                run.experiment.Block_Sequences[static_cast<std::size_t>(c.sequence)];
            Practice_State& practice = run.experiment.Practice;
            practice.Exposure_Count = 1;
            practice.Consistent_Practice_Percent = 91;
            practice.Inconsistent_Practice_Median = 640;

            run.Open();
            ASSERT_TRUE(
                run.participant.Wait_For([&] { return run.Screen()["Instruct1"].Visible; }));
            EXPECT_EQ(run.Screen().Name(), c.form);
            EXPECT_EQ(run.Screen()["Instruct1"].Text,
                      "Please try to get as many right as possible");
            EXPECT_EQ(run.Screen()["Instruct3"].Text, c.rule_text);
            run.participant.Start_Block();
            // The first trial waits past the too-slow delay.
            run.participant.Answer_Trial({});
            run.outside.time.Advance(1500);
            const Control& too_slow = run.Screen()["Too_Slow"];
            EXPECT_TRUE(too_slow.Visible);
            EXPECT_EQ(too_slow.Fore_Colour, Colour::Red);
            EXPECT_EQ(too_slow.Back_Colour, c.too_slow_back);
            EXPECT_EQ(too_slow.Place, (Twips_Rect{3420, 8760, 8535, 855}));
            run.participant.Answer_Trial(test::Right_After(1600));
            const auto seen = run.participant.Answer_Block(
                [](int trial) { return test::Right_After(400 + trial); });
            EXPECT_EQ(seen.size(), 23u);

            // Judged by the rule the participant was told: every first answer right.
            EXPECT_EQ(run.State().Correct_Count, 24);
            const auto codes = run.Codes_Since_Open();
            EXPECT_EQ(Count(codes, 88), 24);
            EXPECT_EQ(Count(codes, 99), 0);
            std::vector<int> type_markers, expected;
            for (std::uint8_t code : codes)
                if (code >= 1 && code <= 36) type_markers.push_back(code);
            for (std::size_t p = 1; p <= 24; ++p)
                expected.push_back(c.marker_base + sequence[p] - 1);
            EXPECT_EQ(type_markers, expected);

            // The feedback: the median in every mode, a heading only where the row has one.
            EXPECT_TRUE(run.participant.Showing_Feedback());
            EXPECT_EQ(run.Screen()["Percent"].Text, "100%.");
            EXPECT_TRUE(run.Screen()["Median_Label"].Visible);
            EXPECT_FALSE(run.Screen()["Latency_Feedback_For_Experimenter"].Visible);
            EXPECT_EQ(run.Screen()["Final_Instruct"].Visible, c.heading != nullptr);
            if (c.heading) {
                EXPECT_EQ(run.Screen()["Final_Instruct"].Text, c.heading);
            }

            run.participant.Leave_Feedback();
            EXPECT_EQ(run.end_steps, (Names{"data", "open"}));
            EXPECT_EQ(run.opened,
                      (std::vector<Next_Screen>{consistent_first ? c.next_if_consistent_first
                                                                 : c.next_if_inconsistent_first}));

            // The section in the test form, with the row's texts.
            const std::string data = run.outside.files.Content(Data_File_Name);
            EXPECT_TRUE(data.starts_with("\"Subject Name: \",\"P01\"" + Line(c.title) + "\r\n"));
            EXPECT_EQ(Count(data, "PRACTICE"), 0u);
            EXPECT_EQ(Count(data, Line(c.median_label) + "," +
                                      std::to_string(run.State().Median_Latency_Ms) + "\r\n"),
                      1u);
            EXPECT_EQ(Count(data, Line(c.percent_label) + ",100\r\n"), 1u);
            for (const char* type : {" Sample1-Consistent:", " Sample1-Inconsistent:",
                                     " Sample2-Inconsistent:", " Sample2-Consistent:"})
                EXPECT_EQ(Count(data, Line(c.type_prefix + std::string(type)) + "\r\n"), 1u)
                    << type;
            EXPECT_EQ(run.experiment.Results_Of(c.key).Block_Percent_Correct, 100);

            // A test block leaves the practice results and the pairs' count as they were.
            EXPECT_EQ(practice.Exposure_Count, 1);
            EXPECT_EQ(practice.Consistent_Practice_Percent, 91);
            EXPECT_EQ(practice.Consistent_Practice_Median, std::nullopt);
            EXPECT_EQ(practice.Inconsistent_Practice_Percent, std::nullopt);
            EXPECT_EQ(practice.Inconsistent_Practice_Median, 640);
        }
    }
}

// With the incompatible task, the inconsistent test screens take the trials of 10 and 12
// exemplars in key boxes of their own and judge them by that rule. With 12 the space bar on
// the feedback brings up a message screen, and only the next space bar ends the block; with
// 10 the main box ends it at once. The consistent screens know neither.
TEST(Test_Blocks, IncompatibleTaskKeyBoxesAndTheMessageBeforeTheEnd) {
    const struct {
        Block_Key key;
        int n;
        int consistent_first;
        const char* trial_box;
        const char* message_label;  // none: no message screen
        const char* message;
        Twips_Rect message_place;
        Next_Screen next;
    } cases[] = {
        {Incon_Test1, 12, 1, "Yes_No_Response12", "Final_Instruct", Incompatible_Task_Message,
         Message_Place, To(Con_Test2)},
        {Incon_Test2, 12, 0, "Yes_No_Response12", "Final_Instruct", Incompatible_Task_Message,
         Message_Place, To(Con_Test2)},
        // The last inconsistent block that ends the experiment has no next phase to announce.
        {Incon_Test3,
         12,
         1,
         "Yes_No_Response12",
         "Final_Instruct",
         "Please press spacebar to finish",
         {3480, 3120, 8295, 1335},
         Lock},
        {Incon_Test3, 12, 0, "Yes_No_Response12", "Final_Instruct2", Incompatible_Task_Message,
         Message_Place, To(Con_Test3)},
        {Incon_Test1, 10, 1, "Yes_No_Response10", nullptr, nullptr, {}, To(Con_Test2)},
        {Incon_Test3, 10, 1, "Yes_No_Response10", nullptr, nullptr, {}, Lock},
        {Con_Test3, 12, 0, "Yes_No_Response", nullptr, nullptr, {}, Lock},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(Parameters_Of(c.key).Form_Name) + " N " + std::to_string(c.n) +
                     (c.consistent_first ? ", consistent first" : ", inconsistent first"));
        Experiment_Settings settings = Block_Settings(c.n);
        settings.Incompatible_Task = 1;
        settings.Consistent_First = c.consistent_first;
        settings.Inconsistent_First = 1 - c.consistent_first;
        Block_Run run(settings, c.key);
        run.Open();
        run.participant.Start_Block();
        // The first trial wrong twice then right; the rest right at once.
        run.participant.Answer_Trial({{test::Choice::Wrong, 300}, {test::Choice::Wrong, 500}});
        EXPECT_EQ(Enabled_Key_Boxes(run), Names{c.trial_box});
        run.participant.Answer_Trial(test::Right_After(900));
        run.participant.Answer_Block([](int) { return test::Right_After(500); });
        const int trials = 4 * c.n;
        EXPECT_EQ(run.State().Correct_Count, trials - 1);
        EXPECT_EQ(run.State().Trials[1].Accuracy, "Wrong");
        EXPECT_EQ(run.State().Trials[1].Latency_Ms, 900);
        auto codes = run.Codes_Since_Open();
        EXPECT_EQ(Count(codes, 88), trials - 1);
        EXPECT_EQ(Count(codes, 99), 1);

        // Other keys on the feedback: marker 0 and nothing else.
        const std::string ending_box = c.message_label ? "Yes_No_Response12" : "Yes_No_Response";
        ASSERT_TRUE(run.participant.Showing_Feedback());
        EXPECT_EQ(Enabled_Key_Boxes(run), Names{ending_box});
        std::size_t markers = run.outside.port.markers.size();
        run.participant.Press('d');
        run.participant.Press(' ', true);  // a held space bar is no answer
        EXPECT_EQ(run.outside.port.Codes().size(), markers + 1);
        EXPECT_EQ(run.outside.port.Codes().back(), 0);
        EXPECT_TRUE(run.Screen()["Percent"].Visible);
        EXPECT_FALSE(run.Screen()["Error_X"].Visible);

        run.participant.Press(' ');
        if (!c.message_label) {
            EXPECT_EQ(run.end_steps, (Names{"data", "open"}));
            EXPECT_EQ(run.opened, std::vector<Next_Screen>{c.next});
            continue;
        }
        // The message screen: the scores make way for the message in its frame; nothing is
        // written yet.
        EXPECT_TRUE(run.end_steps.empty());
        EXPECT_TRUE(run.participant.Showing_Message());
        for (const char* name : {"Percent", "Label3", "Label4", "Median_Label"})
            EXPECT_FALSE(run.Screen()[name].Visible) << name;
        for (const char* name : {"Shape1", "Command1"})
            EXPECT_TRUE(run.Screen()[name].Visible) << name;
        for (const char* label : {"Final_Instruct", "Final_Instruct2"}) {
            if (!run.Screen().Has(label)) continue;
            EXPECT_EQ(run.Screen()[label].Visible, label == std::string(c.message_label)) << label;
        }
        EXPECT_EQ(run.Screen()[c.message_label].Text, c.message);
        EXPECT_EQ(run.Screen()[c.message_label].Place, c.message_place);
        EXPECT_EQ(Enabled_Key_Boxes(run), Names{ending_box});
        EXPECT_EQ(run.outside.files.Content(Data_File_Name), "");
        markers = run.outside.port.markers.size();
        run.participant.Press('k');
        run.participant.Press(' ', true);
        EXPECT_EQ(run.outside.port.Codes().size(), markers + 1);
        EXPECT_TRUE(run.participant.Showing_Message());

        run.participant.Press(' ');
        EXPECT_EQ(run.end_steps, (Names{"data", "open"}));
        EXPECT_EQ(run.opened, std::vector<Next_Screen>{c.next});
        EXPECT_EQ(Enabled_Key_Boxes(run), Names{});
        EXPECT_FALSE(run.Screen()[c.message_label].Visible);
        EXPECT_FALSE(run.Screen()["Shape1"].Visible);
        EXPECT_EQ(Count(run.outside.files.Content(Data_File_Name), "\"Subject Name: \""), 1u);
    }
}

}  // namespace
}  // namespace kolt
