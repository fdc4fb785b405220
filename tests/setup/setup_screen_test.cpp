/*
 * Checks the setup screen through its controls: what a load leaves in them, how options, check
 * boxes and lists lock one another, which confirmations come up, and which code a list text stands
 * for. The tests act by control name through Click and Edit_Text, then read back Checked, Enabled
 * and Text together with the settings the clicks changed. Confirmations go to scripted alerts,
 * which answer from a queue and record what was shown. The interlock table builds its own platform
 * for each case, so the clicks of one case can't reach the next.
 */
#include "setup/setup_screen.h"

#include <gtest/gtest.h>

#include "support/virtual_platform.h"

namespace kolt {
namespace {

// The order of the members matters: the experiment is built on the platform and the screen on the
// experiment, so each must exist before the next and outlive it.
struct Setup_Fixture : ::testing::Test {
    test::Virtual_Platform outside;
    Experiment experiment{outside.platform, Program_Config{}};
    Setup_Screen screen{experiment};
    void SetUp() override {
        // Values planted before the load, so a test can tell a reset from a field left untouched:
        // the 5 must become 0 and the 1234 must stay.
        experiment.Practice.Exposure_Count = 5;
        experiment.Settings.Max_Median_Latency = 1234;
        screen.Load();
    }
    bool On(const char* name) { return screen[name].Checked; }
    bool Enabled(const char* name) { return screen[name].Enabled; }
};

TEST_F(Setup_Fixture, LoadingSetsTheDefaults) {
    // Goes over the whole control list instead of naming controls, so an option or check box added
    // later is covered as well.
    for (const auto& c : screen.Controls()) {
        if (c.Kind == Control_Kind::Option_Button || c.Kind == Control_Kind::Check_Box) {
            EXPECT_FALSE(c.Checked) << c.Name;
        }
    }
    for (const char* list : {"Combo1", "Combo2", "Combo3"}) {
        EXPECT_FALSE(Enabled(list));
        EXPECT_EQ(screen[list].Text, "No maximum");
    }
    EXPECT_EQ(screen["Combo2"].Items.back(), "Sample 2 then Sample 1");
    EXPECT_EQ(screen["Consistent_Rule_Box"].Text, Default_Rule_Text);
    EXPECT_TRUE(screen["Inconsistent_Rule_Box"].Text.ends_with("Please try to avoid the red X"));
    EXPECT_EQ(screen["Latency_Feedback_Message_Box"].Text, "Too Slow!");
    EXPECT_EQ(screen["Read_File_Name"].Text, "Type File Name Here");
    EXPECT_EQ(experiment.Practice.Exposure_Count, 0);
    // The load leaves the latency criterion alone.
    EXPECT_EQ(experiment.Settings.Max_Median_Latency, 1234);
    // The subject name is an optional: after the load it holds no value, which differs from
    // holding an empty text.
    EXPECT_FALSE(experiment.Settings.Subject_Name.has_value());
}

// Each step clicks a control; a confirmation that comes up is answered with the given answer.
struct Click_Step {
    // Not explicit, so the table below can write a step as {"Option5"} or, with an answer, as
    // {"Check3", Alert_Answer::No}.
    Click_Step(const char* c, std::optional<Alert_Answer> a = std::nullopt)
        : control(c), answer(a) {}
    const char* control;
    std::optional<Alert_Answer> answer;  // unanswered confirmations are answered Yes
};

// One row of the interlock table. The four lists name just the controls the case cares about; a
// control left out is not checked. The two flags are compared in every case, so 0 and 0 states
// that no run option is in force.
struct Interlock_Case {
    const char* what;
    std::vector<Click_Step> clicks;
    std::vector<const char*> checked;
    std::vector<const char*> unchecked;
    std::vector<const char*> enabled;
    std::vector<const char*> disabled;
    int trial_type_flag;
    int sample_flag;
};

TEST_F(Setup_Fixture, InterlocksOfTheOptionsAndCheckBoxes) {
    // In the first case Option5 and then Option6 are clicked: Option6 replaces Option5, Combo2 is
    // open in place of Combo1, and the flags end as 0 and 1. In the second case the No leaves
    // Check3 unchecked and still clears Option6, so both lists are locked while both options stay
    // open.
    const std::vector<Interlock_Case> cases = {
        {"trial types then samples",
         {{"Option5"}, {"Option6"}},
         {"Option6"},
         {"Option5"},
         {"Combo2"},
         {"Combo1"},
         0,
         1},
        {"IT sequence answered No after a run option",
         {{"Option6"}, {"Check3", Alert_Answer::No}},
         {},
         {"Check3", "Option5", "Option6"},
         {"Option5", "Option6"},
         {"Combo1", "Combo2"},
         0,
         0},
        {"IT sequence answered Yes",
         {{"Option5"}, {"Check3"}},
         {"Check3"},
         {"Option5", "Option6"},
         {},
         {"Option5", "Option6", "Combo1", "Combo2"},
         0,
         0},
        {"training answered Yes",
         {{"Option2"}, {"Option10"}, {"Check1", Alert_Answer::Yes}},
         {},
         {"Option2", "Option10", "Check2"},
         {},
         {"Check2", "Option1", "Option2", "Option9", "Option10", "Option11"},
         0,
         0},
        {"training answered No",
         {{"Option2"}, {"Option10"}, {"Check1", Alert_Answer::No}},
         {},
         {"Check1", "Option2", "Option10", "Check2"},
         {"Check2", "Option1", "Option2", "Option9", "Option10", "Option11"},
         {},
         0,
         0},
        {"IT task answered Yes", {{"Check2"}}, {"Check2"}, {"Check1"}, {}, {"Check1"}, 0, 0},
        {"IT task unchecked again",
         {{"Check2"}, {"Check2"}},
         {},
         {"Check1", "Check2"},
         {"Check1"},
         {},
         0,
         0},
        {"moving after fixed",
         {{"Option8"}, {"Option7"}},
         {"Option7"},
         {"Option8"},
         {},
         {"Combo3"},
         0,
         0},
    };
    for (const auto& c : cases) {
        test::Virtual_Platform fresh;
        Experiment run{fresh.platform, Program_Config{}};
        Setup_Screen s{run};
        s.Load();
        for (const auto& step : c.clicks) {
            // The answer has to be queued before the click, because the confirmation comes up
            // during the click and takes the front of the queue.
            if (step.answer) fresh.alerts.Answer_Next(*step.answer);
            s.Click(step.control);
        }
        for (const char* n : c.checked) EXPECT_TRUE(s[n].Checked) << c.what << ": " << n;
        for (const char* n : c.unchecked) EXPECT_FALSE(s[n].Checked) << c.what << ": " << n;
        for (const char* n : c.enabled) EXPECT_TRUE(s[n].Enabled) << c.what << ": " << n;
        for (const char* n : c.disabled) EXPECT_FALSE(s[n].Enabled) << c.what << ": " << n;
        EXPECT_EQ(run.Settings.Max_Run_Trial_Types_Option, c.trial_type_flag) << c.what;
        EXPECT_EQ(run.Settings.Max_Run_Samples_Option, c.sample_flag) << c.what;
    }
}

// Three clicks give two confirmations. The second click is an unchecking only because the first
// confirmation was answered Yes by default; a No would leave Check1 unchecked, and the second
// click would ask again.
TEST_F(Setup_Fixture, EachCheckedBoxAsksItsConfirmationOnce) {
    screen.Click("Check1");
    screen.Click("Check1");  // unchecking asks nothing
    screen.Click("Check3");
    // An ASSERT, since the lines below index the first two alerts and would read past the end if
    // fewer came up.
    ASSERT_EQ(outside.alerts.shown.size(), 2u);
    EXPECT_EQ(outside.alerts.shown[0].Title, "Alert");
    EXPECT_EQ(outside.alerts.shown[0].Buttons, Alert_Buttons::Yes_No);
    EXPECT_TRUE(
        outside.alerts.shown[0].Text.starts_with("You have chosen the KOLT training option"));
    EXPECT_TRUE(outside.alerts.shown[1].Text.find(
                    "overrides the 'Max Run of Trial-Types/Samples'") != std::string::npos);
}

// Option8 opens Combo3 and Option7 locks it. Going back and forth must not reset the "3" to the
// default text.
TEST_F(Setup_Fixture, ListsKeepTheirTextWhileDisabled) {
    screen.Click("Option8");
    screen.Edit_Text("Combo3", "3");
    screen.Click("Option7");
    EXPECT_FALSE(Enabled("Combo3"));
    screen.Click("Option8");
    EXPECT_TRUE(Enabled("Combo3"));
    EXPECT_EQ(screen["Combo3"].Text, "3");
}

// A number's code is one above the number, so "1" gives 2 and "12" gives 13, while "No maximum"
// gives 0. The two sample orders have negative codes and belong to Combo2 alone. A text the list
// doesn't offer has no code; nothing is trimmed, so " 3" fails where "3" would not.
TEST(Setup_Lists, CodesOfTheListTexts) {
    const struct {
        const char* list;
        const char* text;
        std::optional<int> code;
    } cases[] = {
        {"Combo1", "No maximum", 0},
        {"Combo1", "1", 2},
        {"Combo1", "6", 7},
        {"Combo1", "7", std::nullopt},
        {"Combo2", "12", 13},
        {"Combo2", "Sample 1 then Sample 2", -1},
        {"Combo2", "Sample 2 then Sample 1", -2},
        {"Combo3", "1", 2},
        {"Combo3", "13", std::nullopt},
        {"Combo3", " 3", std::nullopt},
        {"Combo1", "Sample 1 then Sample 2", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Setup_Screen::List_Code(c.list, c.text), c.code) << c.list << " " << c.text;
}

}  // namespace
}  // namespace kolt
