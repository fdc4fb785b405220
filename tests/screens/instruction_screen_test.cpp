#include "screens/instruction_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>

#include "sequence/sequence_set_up.h"
#include "support/virtual_platform.h"

namespace kolt {
namespace {

class Instruction_Screen_Test : public ::testing::Test {
  protected:
    test::Virtual_Platform outside;
    Experiment experiment{outside.platform, Program_Config{}};
    std::unique_ptr<Instruction_Screen> screen;
    std::vector<Block_Key> opened;
    // What the view would have shown at every repaint during a handler: bar shown, bar value.
    std::vector<std::pair<bool, int>> repaints;
    std::set<bool> closable_during_repaints;

    Instruction_Screen_Test() {
        Experiment_Settings& s = experiment.Settings;
        s.Number_Of_Samples = 6;
        s.Consistent_First = 1;
        s.Number_Of_Test_Blocks = 6;
    }

    void Open() {
        screen = std::make_unique<Instruction_Screen>(experiment);
        screen->On_Task_Started([this](Block_Key key) { opened.push_back(key); });
        screen->On_Process_Events([this] {
            const Control& bar = (*screen)["ProgressBar1"];
            repaints.emplace_back(bar.Visible, bar.Value);
            closable_during_repaints.insert(screen->Close_Requested());
        });
        screen->Load();
    }
    void Choose_Trial_Type_Run(int k) {
        experiment.Settings.Max_Run_Trial_Types_Option = 1;
        experiment.Settings.Max_Run_Setting = static_cast<std::int16_t>(k + 1);
    }
    Control& operator[](const std::string& name) { return (*screen)[name]; }
    std::set<std::string> Visible() const {
        std::set<std::string> names;
        for (const auto& c : screen->Controls())
            if (c.Visible) names.insert(c.Name);
        return names;
    }
    // Every control's visible and enabled state and text, to see that nothing changed.
    std::string State() const {
        std::ostringstream out;
        for (const auto& c : screen->Controls())
            out << c.Name << c.Visible << c.Enabled << c.Text << c.Value << "|";
        return out.str();
    }
};

TEST_F(Instruction_Screen_Test, SetUpButtonShowsOnlyWhenSequencesAreNeeded) {
    struct Case {
        int it_sequence;
        int max_run_setting;
        bool shows;
    };
    for (const Case c : {Case{0, 0, false}, Case{1, 0, true}, Case{0, 2, true}, Case{0, 5, true},
                         Case{0, -1, true}, Case{1, 3, true}}) {
        experiment.Settings.Incompatible_Task_Sequence = c.it_sequence;
        experiment.Settings.Max_Run_Setting = static_cast<std::int16_t>(c.max_run_setting);
        Open();
        EXPECT_EQ((*this)["Command4"].Visible, c.shows)
            << c.it_sequence << " " << c.max_run_setting;
        EXPECT_TRUE((*this)["Command4"].Enabled);
        EXPECT_EQ((*this)["RichTextBox1"].Text, "Load your instruction file in here");
        EXPECT_EQ(Visible().count("Command3"), 0u);
        EXPECT_EQ(Visible().count("ProgressBar1"), 0u);
    }
}

TEST_F(Instruction_Screen_Test, PreparingBeforeANeededSetUpAlertsAndChangesNothing) {
    Choose_Trial_Type_Run(1);
    Open();
    const std::string before = State();
    screen->Click("Command2");
    ASSERT_EQ(outside.alerts.shown.size(), 1u);
    EXPECT_EQ(outside.alerts.shown[0].Title, "Alert");
    EXPECT_EQ(outside.alerts.shown[0].Text, "You must set up the randomization algorithm!");
    EXPECT_EQ(outside.alerts.shown[0].Buttons, Alert_Buttons::Cancel_Try_Again_Continue);
    EXPECT_EQ(State(), before);
    // The start button is hidden: a click on it does nothing.
    screen->Click("Command3");
    EXPECT_TRUE(opened.empty());
}

TEST_F(Instruction_Screen_Test,
       SetUpFillsTheSequencesWithTheBarShownThenPrepareLeavesTextAndStart) {
    Choose_Trial_Type_Run(1);
    Open();
    screen->Click("Command4");

    EXPECT_TRUE(experiment.Block_Sequences_Built);
    for (int i = 1; i <= 8; ++i)
        for (int p = 1; p <= 24; ++p) EXPECT_NE(experiment.Block_Sequences[i][p], 0);
    // The bar showed before the first sequence and with every step; it is hidden afterwards.
    const std::vector<std::pair<bool, int>> expected = {{true, 0}, {true, 1}, {true, 2},
                                                        {true, 3}, {true, 4}, {true, 5},
                                                        {true, 6}, {true, 7}, {true, 8}};
    EXPECT_EQ(repaints, expected);
    EXPECT_EQ(closable_during_repaints, std::set<bool>{false});  // no closing in mid-build
    EXPECT_TRUE(screen->Close_Requested());
    EXPECT_FALSE((*this)["ProgressBar1"].Visible);
    EXPECT_TRUE((*this)["Command4"].Visible);
    EXPECT_FALSE((*this)["Command4"].Enabled);

    // A second click finds the button disabled: nothing runs again.
    const auto built = experiment.Block_Sequences;
    repaints.clear();
    screen->Click("Command4");
    EXPECT_TRUE(repaints.empty());
    EXPECT_EQ(experiment.Block_Sequences, built);

    screen->Click("Command2");
    EXPECT_TRUE(outside.alerts.shown.empty());
    EXPECT_EQ(Visible(), (std::set<std::string>{"RichTextBox1", "Command3"}));

    screen->Click("Command3");
    EXPECT_EQ(opened, std::vector<Block_Key>{Block_Key::Con_Prac});
}

// The researcher may close or leave the screen until it is prepared for the participant; from
// then on it holds the participant, as the block screens do: close requests are refused and
// its window comes back whatever the window system does to it.
TEST_F(Instruction_Screen_Test, ItHoldsTheParticipantFromPrepareOn) {
    Choose_Trial_Type_Run(1);
    Open();
    const auto free = [&] { return screen->Close_Requested() && !screen->Holds_Participant(); };
    EXPECT_TRUE(free());
    screen->Click("Command2");  // refused: the set-up is still needed
    EXPECT_TRUE(free());
    screen->Click("Command4");
    EXPECT_TRUE(free());
    screen->Click("Command2");
    EXPECT_FALSE(screen->Close_Requested());
    EXPECT_TRUE(screen->Holds_Participant());
}

TEST_F(Instruction_Screen_Test, WithoutSequencesPrepareWorksAtOnceAndNothingIsBuilt) {
    experiment.Settings.No_Practice_Blocks = 1;
    experiment.Settings.Inconsistent_First = 1;
    experiment.Settings.Consistent_First = 0;
    experiment.Settings.Number_Of_Test_Blocks = 4;
    Open();
    screen->Click("Command4");  // hidden: does nothing
    screen->Click("Command2");
    EXPECT_TRUE(outside.alerts.shown.empty());
    EXPECT_FALSE(experiment.Block_Sequences_Built);
    EXPECT_EQ(experiment.Block_Sequences, Block_Sequence_Set{});
    screen->Click("Command3");
    EXPECT_EQ(opened, std::vector<Block_Key>{Block_Key::Incon_Test2});
}

// The button shows, but no builder applies (here: a sample order chosen under the trial-type
// option): the set-up builds nothing, and preparing then needs no alert.
TEST_F(Instruction_Screen_Test, SetUpThatNoBuilderFitsDisablesTheButtonAndBuildsNothing) {
    experiment.Settings.Max_Run_Trial_Types_Option = 1;
    experiment.Settings.Max_Run_Setting = -1;
    Open();
    ASSERT_TRUE((*this)["Command4"].Visible);
    screen->Click("Command4");
    EXPECT_FALSE((*this)["Command4"].Enabled);
    EXPECT_FALSE((*this)["ProgressBar1"].Visible);
    EXPECT_FALSE(experiment.Block_Sequences_Built);
    EXPECT_EQ(experiment.Block_Sequences, Block_Sequence_Set{});
    screen->Click("Command2");
    EXPECT_TRUE(outside.alerts.shown.empty());
    EXPECT_TRUE((*this)["Command3"].Visible);
}

TEST_F(Instruction_Screen_Test, IncompatibleTaskSetUpPrintsEachSequenceIntoItsHiddenBox) {
    experiment.Settings.Incompatible_Task_Sequence = 1;
    experiment.Settings.Max_Run_Trial_Types_Option = 1;  // the incompatible-task sequence wins
    experiment.Settings.Max_Run_Setting = 2;
    experiment.Settings.Number_Of_Samples = 8;
    Open();
    screen->Click("Command4");
    ASSERT_EQ(repaints.size(), 9u);
    EXPECT_EQ(repaints.back(), std::make_pair(true, 8000));
    for (int i = 1; i <= 8; ++i) {
        std::string expected;
        for (int p = 1; p <= 32; ++p) {
            const int code = experiment.Block_Sequences[i][p];
            ASSERT_TRUE(code >= 1 && code <= 8);
            expected += std::to_string(code) + "\n";
        }
        EXPECT_EQ((*this)[Instruction_Screen::Picture_Box(i)].Text, expected);
        EXPECT_FALSE((*this)[Instruction_Screen::Picture_Box(i)].Visible);
    }
}

TEST_F(Instruction_Screen_Test, TheTypedFileLoadsAsRichTextWhenHtmlElsePlain) {
    Open();
    struct Case {
        std::string name;
        std::string content;
        std::string shown;
        bool rich;
    };
    const Case cases[] = {
        {"instructions.html", "<p>Press <b>d</b> or <b>k</b></p>",
         "<p>Press <b>d</b> or <b>k</b></p>", true},
        {"Instructions.HTM", "<p>x</p>", "<p>x</p>", true},
        {"instructions.txt", "  <!DOCTYPE html><html>y</html>", "  <!DOCTYPE html><html>y</html>",
         true},
        {"instructions.txt", "Press d for <similar>\r\nor k", "Press d for <similar>\r\nor k",
         false},
        {"bom.txt",
         "\xEF\xBB\xBF"
         "Drücken Sie d",
         "Drücken Sie d", false},
        // Not UTF-8: written on Windows, shown and kept as the characters it stands for.
        {"windows.txt",
         "Dr\xFC"
         "cken Sie \x84"
         "d\x93",
         "Drücken Sie „d“", false},
        {"windows.html", "<p>\x96 \x80</p>", "<p>– €</p>", true},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(outside.files.Replace(c.name, c.content));
        screen->Edit_Text("Text1", c.name);
        screen->Click("Command1");
        EXPECT_EQ((*this)["RichTextBox1"].Text, c.shown) << c.name;
        EXPECT_EQ((*this)["RichTextBox1"].Rich_Text, c.rich) << c.name;
    }
    EXPECT_TRUE(outside.alerts.shown.empty());
}

TEST_F(Instruction_Screen_Test, AFileThatCannotBeShownAlertsAndLeavesTheBox) {
    Open();
    ASSERT_TRUE(outside.files.Replace("big.txt", std::string(1024 * 1024 + 1, 'x')));
    ASSERT_TRUE(outside.files.Replace("nul.txt", std::string(10, '\0')));
    // What Qt's layout would take minutes over, or overflow its stack on.
    std::string nested;
    for (int i = 0; i < 30; ++i) nested += "<table><tr><td>";
    ASSERT_TRUE(outside.files.Replace("nested.html", nested + "x"));
    std::string cells = "<table><tr>";
    for (int i = 0; i < 209'000; ++i) cells += "<td>";
    ASSERT_TRUE(outside.files.Replace("cells.html", cells));
    ASSERT_TRUE(outside.files.Replace("blank.txt", std::string(1024 * 1024 - 1, '\n')));
    // Deep and long at once: a scan that followed every level would take minutes.
    std::string deep;
    for (int i = 0; i < 100'000; ++i) deep += "<b>";
    for (int i = 0; i < 50'000; ++i) deep += "<p></i>";
    ASSERT_TRUE(outside.files.Replace("deep.html", deep));
    const struct {
        std::string name;
        std::string why;
    } cases[] = {
        {"missing.txt", "was not found or could not be read"},
        {"", "was not found or could not be read"},
        {"/dev/zero", "was not found or could not be read"},
        {"big.txt", "is larger than 1 MB"},
        {"nul.txt", "holds NUL bytes"},
        {"nested.html", "nests tables inside tables more than 6 levels deep"},
        {"cells.html", "holds 209000 table cells"},
        {"blank.txt", "holds 1048576 paragraphs or lines"},
        {"deep.html", "nests its HTML elements more than 100 levels deep"},
    };
    for (const auto& c : cases) {
        outside.alerts.shown.clear();
        screen->Edit_Text("Text1", c.name);
        screen->Click("Command1");
        ASSERT_EQ(outside.alerts.shown.size(), 1u) << c.name;
        EXPECT_EQ(outside.alerts.shown[0].Title, "Alert");
        EXPECT_TRUE(outside.alerts.shown[0].Text.starts_with("The instruction file \"" + c.name +
                                                             "\" " + c.why))
            << outside.alerts.shown[0].Text;
        EXPECT_EQ((*this)["RichTextBox1"].Text, "Load your instruction file in here");
        EXPECT_FALSE((*this)["RichTextBox1"].Rich_Text);
    }
    // A long name is quoted up to a line's worth, so that the alert's button stays on the screen.
    outside.alerts.shown.clear();
    screen->Edit_Text("Text1", std::string(3000, 'x'));
    screen->Click("Command1");
    ASSERT_EQ(outside.alerts.shown.size(), 1u);
    EXPECT_TRUE(outside.alerts.shown[0].Text.starts_with(
        "The instruction file \"" + std::string(Alert_Quote_Characters, 'x') +
        "\u2026\" was not found or could not be read"))
        << outside.alerts.shown[0].Text;
}

// A file within the scan's bounds is laid out on trial before it is shown; a trial that does
// not come through leaves the box as it was and says why. A file the scan refuses is never
// tried, and the window stays while a trial is on.
TEST_F(Instruction_Screen_Test, OnlyAFileWhoseLayoutCheckCameThroughIsShown) {
    Open();
    ASSERT_TRUE(outside.files.Replace("a.html", "<p>Press <b>d</b></p>"));
    std::string nested;
    for (int i = 0; i < 7; ++i) nested += "<table><tr><td>";
    ASSERT_TRUE(outside.files.Replace("nested.html", nested));
    std::set<bool> closable_during_checks;
    outside.layout.during = [&] { closable_during_checks.insert(screen->Close_Requested()); };
    using O = Layout_Check_Outcome;
    const struct {
        Layout_Check_Result answer;
        std::string why;
    } cases[] = {
        {{O::Too_Slow, ""}, "takes too long to show"},
        {{O::Too_Much_Memory, ""}, "needs too much memory to show"},
    };
    for (const auto& c : cases) {
        outside.alerts.shown.clear();
        outside.layout.answer = c.answer;
        screen->Edit_Text("Text1", "a.html");
        screen->Click("Command1");
        ASSERT_EQ(outside.alerts.shown.size(), 1u) << c.why;
        EXPECT_EQ(outside.alerts.shown[0].Title, "Alert");
        EXPECT_EQ(outside.alerts.shown[0].Text, "The instruction file \"a.html\" " + c.why +
                                                    ". Please make it simpler, or split it into "
                                                    "shorter instructions.");
        EXPECT_EQ((*this)["RichTextBox1"].Text, "Load your instruction file in here");
    }
    // No trial could run: the file is not to blame, and the alert gives no advice about it.
    outside.alerts.shown.clear();
    outside.layout.answer = {O::Failed, "its checking process could not start (no such file)"};
    screen->Click("Command1");
    ASSERT_EQ(outside.alerts.shown.size(), 1u);
    EXPECT_EQ(outside.alerts.shown[0].Text,
              "KOLT could not check the instruction file \"a.html\": its checking process could "
              "not start (no such file).");
    EXPECT_EQ((*this)["RichTextBox1"].Text, "Load your instruction file in here");
    // A picture that cannot be shown is what to mend: the alert names it and says what to do.
    outside.alerts.shown.clear();
    outside.layout.answer = {O::Picture_Refused,
                             "takes too long to decode. Please use a smaller picture", "a.jpg"};
    screen->Click("Command1");
    ASSERT_EQ(outside.alerts.shown.size(), 1u);
    EXPECT_EQ(outside.alerts.shown[0].Text,
              "The instruction file \"a.html\" names the picture \"a.jpg\", which takes too long "
              "to decode. Please use a smaller picture.");
    EXPECT_EQ((*this)["RichTextBox1"].Text, "Load your instruction file in here");
    // Pictures that each come through but together take too long: none of them is named.
    outside.alerts.shown.clear();
    outside.layout.answer = {O::Pictures_Too_Slow, "", "", 6, 12'000};
    screen->Click("Command1");
    ASSERT_EQ(outside.alerts.shown.size(), 1u);
    EXPECT_EQ(outside.alerts.shown[0].Text,
              "The instruction file \"a.html\" names 6 pictures, which together take more than "
              "12 s to decode, the most the pictures of one instruction file may take. Please use "
              "fewer pictures, or save them smaller.");
    EXPECT_EQ((*this)["RichTextBox1"].Text, "Load your instruction file in here");
    ASSERT_EQ(outside.layout.tried.size(), 5u);
    EXPECT_EQ(outside.layout.tried[0].Text, "<p>Press <b>d</b></p>");
    EXPECT_TRUE(outside.layout.tried[0].Rich);
    EXPECT_EQ(closable_during_checks, std::set<bool>{false});
    EXPECT_TRUE(screen->Close_Requested());

    screen->Edit_Text("Text1", "nested.html");
    screen->Click("Command1");
    EXPECT_EQ(outside.layout.tried.size(), 5u);

    // The pictures the check decoded go to the box with the text, and only with it: a file
    // refused later leaves the box's text and its pictures as they were.
    outside.alerts.shown.clear();
    const auto pictures = std::make_shared<const Text_Pictures>();
    outside.layout.answer = {O::Fits, ""};
    outside.layout.answer.Pictures = pictures;
    screen->Edit_Text("Text1", "a.html");
    screen->Click("Command1");
    EXPECT_TRUE(outside.alerts.shown.empty());
    EXPECT_EQ((*this)["RichTextBox1"].Text, "<p>Press <b>d</b></p>");
    EXPECT_TRUE((*this)["RichTextBox1"].Rich_Text);
    EXPECT_EQ((*this)["RichTextBox1"].Decoded_Pictures, pictures);
    outside.layout.answer = {O::Picture_Refused, "is missing", "b.jpg"};
    outside.layout.answer.Pictures = std::make_shared<const Text_Pictures>();
    screen->Click("Command1");
    EXPECT_EQ((*this)["RichTextBox1"].Decoded_Pictures, pictures);
}

TEST(Sequence_Set_Up, TheFirstMatchingOptionNamesTheBuilder) {
    using B = Sequence_Builder;
    struct Case {
        int it_sequence, types_option, samples_option, max_run_setting, n;
        B expected;
    };
    const Case cases[] = {
        {1, 0, 0, 0, 6, B::IT},
        {1, 1, 0, 4, 12, B::IT},
        {0, 1, 0, 2, 8, B::Type_No_Repeat},
        {0, 1, 0, 3, 10, B::Type_Max_Run},
        {0, 1, 0, 7, 12, B::Type_Max_Run},
        {0, 1, 1, 2, 6, B::Type_No_Repeat},  // the trial-type option wins over the sample option
        {0, 0, 1, 2, 6, B::Sample_Alternating},
        {0, 0, 1, 13, 6, B::Sample_Max_Run},
        {0, 0, 1, -1, 8, B::Sample_Halves},
        {0, 0, 1, -2, 8, B::Sample_Halves},
        {0, 1, 0, -2, 8, B::None},  // a sample order under the trial-type option
        {0, 0, 0, 3, 8, B::None},
        {0, 0, 1, 0, 8, B::None},
        {1, 0, 0, 0, 7, B::None},  // N outside 6, 8, 10, 12
        {0, 1, 0, 3, 0, B::None},  // N not decided
    };
    for (const auto& c : cases) {
        Experiment_Settings s;
        s.Incompatible_Task_Sequence = c.it_sequence;
        s.Max_Run_Trial_Types_Option = c.types_option;
        s.Max_Run_Samples_Option = c.samples_option;
        s.Max_Run_Setting = static_cast<std::int16_t>(c.max_run_setting);
        if (c.n != 0) s.Number_Of_Samples = c.n;
        EXPECT_EQ(Builder_For(s), c.expected) << c.it_sequence << c.types_option << c.samples_option
                                              << " " << c.max_run_setting << " N " << c.n;
    }
}

}  // namespace
}  // namespace kolt
