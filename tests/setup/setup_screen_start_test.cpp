/*
 * Drives the setup screen's START on a simulated platform and checks what the researcher would
 * notice: the return value, the alerts in order, the move to the next screen, the settings taken
 * over and the files written. The shared fixture loads the screen, fills it validly and forgets
 * earlier alerts, so a test changes a few boxes or options, starts, and reads the outcome.
 * Table-driven cases cover the form's checks and the picture checks; the later tests look at
 * repeated starts and at files that refuse their heads. State lives in the fixture, and a fresh
 * one is built per case, because settings, alerts and files would otherwise carry over.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "setup/setup_screen.h"
#include "support/setup_fill.h"
#include "support/virtual_platform.h"

namespace kolt {
namespace {

// The count is of whole parts, not of bytes, so a part holding a multi-byte UTF-8 character is
// never cut. Zero times gives an empty string.
std::string Repeat(const std::string& part, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += part;
    return out;
}

// Member order matters: the experiment is built from the platform and the screen from the
// experiment, so they must be declared in this order, and they are destroyed in reverse. The
// callback given to the screen captures this, so a Started_Setup must stay where it was built; a
// copy or a move would leave the callback writing to the old object.
struct Started_Setup {
    test::Virtual_Platform outside;
    Experiment experiment{outside.platform, Program_Config{}};
    Setup_Screen screen{experiment};
    // Turned true only by the callback registered with On_Started. It tells a START that really
    // went on from one that merely returned true.
    bool opened_next = false;
    explicit Started_Setup(const test::Setup_Choices& choices = {}) {
        screen.Load();
        screen.On_Started([this] { opened_next = true; });
        test::Fill_Setup(screen, choices);
        // Alerts raised while loading and filling are dropped, so the tests can count from zero:
        // the first entry afterwards comes from the test's own edits or from START.
        outside.alerts.shown.clear();
    }
    bool Start() { return screen.Start_Experiment(); }
};

// One row of the table: a change made to a validly filled screen and what START must then do. The
// alerts and the outcome are separate fields because an advisory alert may be shown although START
// goes on, so a non-empty list does not imply a stop.
struct Start_Case {
    const char* what;
    std::function<void(Setup_Screen&)> change;
    std::vector<std::string> alerts;  // the beginnings of the texts shown, in order
    bool starts;
};

// These texts are matched as beginnings, so advice that follows them in the alert can change
// without touching the table. Several rows share A1 because an empty box, a box filled beyond N
// and an empty response option all end in the same alert.
const char* A1 = "You must insert samples, response options, and targets!";
const char* W1 = "Max median latency criteria should not normally be above 2500";
const char* W2 = "Minimum accuracy criteria should be 80% or higher!";

TEST(Start, EachCheckInTurn) {
    // Returns an edit to be made later, since the table is built before any screen exists. Box
    // name and text are captured by copy; a reference to either parameter would dangle once this
    // call returns.
    const auto set = [](const char* box, std::string text) {
        return [=](Setup_Screen& s) { s.Edit_Text(box, text); };
    };
    const auto click = [](const char* control) {
        return [=](Setup_Screen& s) { s.Click(control); };
    };
    // Chains several changes into one, run in the order given. The steps are captured by value
    // because the closure outlives the argument list it was built from.
    const auto all = [](std::vector<std::function<void(Setup_Screen&)>> steps) {
        return [steps](Setup_Screen& s) {
            for (const auto& step : steps) step(s);
        };
    };
    // An initializer_list does not own its elements, and their array is gone when the table entry
    // has been built. The names are therefore copied into a vector; the pointers in it stay good
    // because they point to string literals.
    const auto deselect = [](std::initializer_list<const char*> options) {
        std::vector<const char*> list(options);
        return [list](Setup_Screen& s) {
            for (const char* o : list) s.Deselect_Option(o);
        };
    };
    // Each row starts from the same valid filling and disturbs one matter, so the alert seen can
    // be put down to that change. Limits are tested on both sides: a latency of 2500 passes in
    // silence and 2501 warns, a percentage of 75 passes and 74 warns. A warning lets START go on,
    // while a missing or unreadable value stops it.
    const std::vector<Start_Case> cases = {
        {"valid", [](Setup_Screen&) {}, {}, true},
        {"sixth target of set 2 empty", set("S2C6_text_box", ""), {A1}, false},
        {"a sample box empty", set("Sample1_text_box3", ""), {A1}, false},
        {"a seventh sample beyond N", set("Sample2_text_box7", "extra"), {A1}, false},
        {"box 11 of target set 1 alone", set("S1C11_text_box", "extra"), {A1}, false},
        {"left response option empty", set("Response1_text_box", ""), {A1}, false},
        {"right response option empty", set("Response2_text_box", ""), {A1}, false},
        {"double quote in a target",
         set("S1C2_text_box", "say \"hi\""),
         {"The text in \"Target 1, box 2\""},
         false},
        {"double quote in the rule",
         set("Consistent_Rule_Box", "a\"b"),
         {"The text in \"Consistent Block rule\""},
         false},
        {"no sample kind",
         deselect({"Option14"}),
         {"You must choose word or picture samples!"},
         false},
        {"no target kind",
         deselect({"Option3"}),
         {"You must choose word or picture targets!"},
         false},
        {"no order", deselect({"Option1"}), {"You must choose an experimental sequence!"}, false},
        {"no exposures",
         set("Max_Exposures_Box", ""),
         {"You must insert training/practice criteria!"},
         false},
        {"no latency criterion",
         set("Max_Median_Latency_Box", ""),
         {"You must insert training/practice criteria!"},
         false},
        {"no feedback choice",
         deselect({"Option12"}),
         {"You must choose whether or not you want response latency feedback!"},
         false},
        {"percent not a number",
         set("Min_Percent_Correct_Box", "8o"),
         {"The practice criterion \"Minimum Percent Correct\""},
         false},
        {"latency not a number",
         set("Max_Median_Latency_Box", "2 s"),
         {"The practice criterion \"Maximum Median Latency\""},
         false},
        {"exposures not a number",
         set("Max_Exposures_Box", "x"),
         {"The practice criterion \"Max number of pairs"},
         false},
        {"latency 2500", set("Max_Median_Latency_Box", "2500"), {}, true},
        {"latency 2501", set("Max_Median_Latency_Box", "2501"), {W1}, true},
        {"percent 75", set("Min_Percent_Correct_Box", "75"), {}, true},
        {"percent 74", set("Min_Percent_Correct_Box", "74"), {W2}, true},
        {"both warnings",
         [](Setup_Screen& s) {
             // The percentage is edited first, yet the latency warning is expected first: the
             // order of the alerts follows START's checks, not the order of the edits. Here 70 is
             // under 75 and 3000 is over 2500, so both appear and START still goes on.
             s.Edit_Text("Min_Percent_Correct_Box", "70");
             s.Edit_Text("Max_Median_Latency_Box", "3000");
         },
         {W1, W2},
         true},
        {"feedback without message",
         [](Setup_Screen& s) {
             // Feedback has to be switched on for the empty message to matter; the next row leaves
             // it off, empties the same box and starts without an alert.
             s.Click("Option13");
             s.Edit_Text("Latency_Feedback_Message_Box", "");
         },
         {"You must provide a latency feedback message!"},
         false},
        {"no feedback, no message", set("Latency_Feedback_Message_Box", ""), {}, true},
        {"feedback with a delay of 0",
         [](Setup_Screen& s) {
             // Zero has no fraction but is refused with the same alert, so the accepted delays
             // begin above it.
             s.Click("Option13");
             s.Edit_Text("Latency_Feedback_Delay_Box", "0");
         },
         {"The latency feedback message delay must be a whole number"},
         false},
        {"feedback with a fractional delay",
         [](Setup_Screen& s) {
             // The other feedback option goes through the same delay check. The fraction is
             // refused and not rounded, unlike the one in the exposures box, where 2.5 is taken as
             // 2.
             s.Click("Option16");
             s.Edit_Text("Latency_Feedback_Delay_Box", "1500.5");
         },
         {"The latency feedback message delay must be a whole number"},
         false},
        {"feedback with the largest delay",
         [](Setup_Screen& s) {
             // 2147483647 is 2^31 - 1, the largest value of a signed 32-bit integer, and is still
             // accepted; the next row adds one and is refused. Together they fix the upper end
             // exactly.
             s.Click("Option13");
             s.Edit_Text("Latency_Feedback_Delay_Box", "2147483647");
         },
         {},
         true},
        {"feedback with a delay too large",
         [](Setup_Screen& s) {
             s.Click("Option13");
             s.Edit_Text("Latency_Feedback_Delay_Box", "2147483648");
         },
         {"The latency feedback message delay must be a whole number"},
         false},
        {"no feedback, any delay", set("Latency_Feedback_Delay_Box", "soon"), {}, true},
        // The delay box takes a fractional latency criterion when it is empty; only the
        // practice and test blocks time their message by it, the training block never does.
        {"feedback, fractional latency criterion copied into the delay",
         all({click("Option13"), set("Max_Median_Latency_Box", "900.5"),
              set("Latency_Feedback_Delay_Box", "")}),
         {"The latency feedback message delay must be a whole number"},
         false},
        {"training, fractional latency criterion copied into the delay",
         all({click("Check1"), click("Option13"), set("Max_Median_Latency_Box", "900.5"),
              set("Latency_Feedback_Delay_Box", "")}),
         {"You have chosen the KOLT training option"},
         true},
        {"training with feedback from the second pair, any delay",
         all({click("Check1"), click("Option16"), set("Latency_Feedback_Delay_Box", "soon")}),
         {"You have chosen the KOLT training option"},
         true},
        {"no run option",
         deselect({"Option5"}),
         {"You must set a maximum run of trial-types or samples!"},
         false},
        {"no positions",
         deselect({"Option7"}),
         {"You must set response options as fixed or moving"},
         false},
        {"no test blocks",
         deselect({"Option11"}),
         {"You must choose 2, 4, or 6 test blocks!"},
         false},
        // A run list in use must hold one of its items; a disabled one is not read.
        {"typed trial-type run",
         set("Combo1", "7"),
         {"The text \"7\" in \"Max Run of Trial-Types\" is not one of its choices"},
         false},
        {"sample run with a trailing blank",
         all({click("Option6"), set("Combo2", "2 ")}),
         {"The text \"2 \" in \"Max Run of Samples\""},
         false},
        {"typed position run",
         all({click("Option8"), set("Combo3", "2 ")}),
         {"The text \"2 \" in \"Moving Positions (Set Max Run for Same Positions)\""},
         false},
        {"a typed text in a disabled list", set("Combo3", "7"), {}, true},
        // A long text is quoted up to a line's worth, cut between characters, so that the
        // alert's buttons stay on the screen; a text of many lines, up to its first line.
        {"a long typed run",
         set("Combo1", Repeat("\u00e97", 1500)),
         {"The text \"" + Repeat("\u00e97", Alert_Quote_Characters / 2) +
          "\u2026\" in \"Max Run of Trial-Types\" is not one of its choices"},
         false},
        {"a run of two lines",
         set("Combo1", "7\r\n2"),
         {"The text \"7\u2026\" in \"Max Run of Trial-Types\""},
         false},
        {"training skips order and test blocks",
         [](Setup_Screen& s) { s.Click("Check1"); },
         {"You have chosen the KOLT training option"},
         true},
        {"IT sequence needs no run option",
         [](Setup_Screen& s) { s.Click("Check3"); },
         {"You have chosen a trial sequence that was designed for the IT-KOLT"},
         true},
    };
    // A new fixture for each row keeps one row's edits, alerts and files out of the next.
    for (const auto& c : cases) {
        Started_Setup setup;
        // The change runs after the fixture has cleared its alerts, so an alert raised by the edit
        // itself would be counted with those of START.
        c.change(setup.screen);
        // The return value and the callback are checked apart: a START that returned true without
        // opening the next screen, or opened it and returned false, fails here.
        EXPECT_EQ(setup.Start(), c.starts) << c.what;
        EXPECT_EQ(setup.opened_next, c.starts) << c.what;
        const auto texts = setup.outside.alerts.Texts();
        // The sizes must agree before the loop below, which indexes the expected list by the
        // position in the shown one. A mismatch ends the whole test, so later rows are not run;
        // the first alert shown is printed to help find the cause.
        ASSERT_EQ(texts.size(), c.alerts.size())
            << c.what << (texts.empty() ? "" : ": " + texts.front());
        for (std::size_t i = 0; i < texts.size(); ++i) {
            EXPECT_TRUE(texts[i].starts_with(c.alerts[i])) << c.what << ": " << texts[i];
            EXPECT_EQ(setup.outside.alerts.shown[i].Title, "Alert");
        }
        // A stopped START writes nothing.
        EXPECT_EQ(setup.outside.files.Content(Data_File_Name).empty(), !c.starts) << c.what;
    }
}

TEST(Start, StartAlertsOfferCancelTryAgainContinue) {
    Started_Setup setup;
    // 3000 lies above the 2500 at which the latency warning begins, which gives this test one
    // alert that does not stop START.
    setup.screen.Edit_Text("Max_Median_Latency_Box", "3000");
    setup.outside.alerts.Answer_Next(
        Alert_Answer::Cancel);  // an advisory warning goes on whatever the answer
    EXPECT_TRUE(setup.Start());
    // at(0) throws when no alert was shown, which fails the test cleanly; the next check can then
    // use plain indexing. The buttons are checked on an advisory alert, where the answer Cancel
    // has just been shown not to stop START.
    EXPECT_EQ(setup.outside.alerts.shown.at(0).Buttons, Alert_Buttons::Cancel_Try_Again_Continue);
    // The address is read from a default Program_Config, the same as the fixture hands to the
    // experiment, so the test follows the configuration when the address changes there.
    EXPECT_NE(setup.outside.alerts.shown[0].Text.find(Program_Config{}.Training_Resources_Address),
              std::string::npos);
}

TEST(Start, NumberOfSamplesForEachValidFilling) {
    // The number of samples is not entered anywhere; it follows from how many boxes are filled.
    // These four fillings are the ones expected to be accepted.
    for (int n : {6, 8, 10, 12}) {
        Started_Setup setup({.N = n});
        ASSERT_TRUE(setup.Start()) << n;
        EXPECT_EQ(setup.experiment.Settings.Number_Of_Samples, n);
        // Stimulus n stands at index n. With N = 8 the last one, Sample2_Stimuli[8], must read
        // "s2_8", and Target1_Stimuli[9] must be empty, which shows that reading neither stops
        // short nor runs past N. At 12 the look at the next element is left out.
        EXPECT_EQ(Text_Of(setup.experiment.Settings.Sample2_Stimuli[n]), "s2_" + std::to_string(n));
        if (n < 12) {
            EXPECT_EQ(setup.experiment.Settings.Target1_Stimuli[n + 1], std::string());
        }
    }
}

TEST(Start, TakesTheSettings) {
    // The option choices differ from those of the default filling, for example Option2 in place of
    // Option1, so a choice that START failed to take over would show as a wrong setting. The
    // criteria carry fractions to show which of them keep one.
    Started_Setup setup({.Order = "Option2",
                         .Test_Blocks = "Option10",
                         .Feedback = "Option16",
                         .Run_Option = "Option6",
                         .Positions = "Option8",
                         .Min_Percent = "82.5",
                         .Max_Median = "1999.5",
                         .Max_Exposures = "2.5"});
    // Each list is edited only where its option is chosen: Option6 puts the sample run in use and
    // Option8 the position run. Combo1 is left alone and, being disabled, must leave no text
    // behind in the settings.
    setup.screen.Edit_Text("Combo2", "Sample 2 then Sample 1");
    setup.screen.Edit_Text("Combo3", "4");
    setup.screen.Click("Option18");
    setup.screen.Click("Option20");
    setup.screen.Edit_Text("Latency_Feedback_Delay_Box", "1500");
    ASSERT_TRUE(setup.Start());
    const Experiment_Settings& s = setup.experiment.Settings;
    // The two order settings are checked as a pair, because exactly one of them may be set in a
    // run with an order; a training run sets neither.
    EXPECT_EQ(s.Inconsistent_First, 1);
    EXPECT_EQ(s.Consistent_First, 0);
    EXPECT_EQ(s.Number_Of_Test_Blocks, 4);
    EXPECT_EQ(s.Latency_Feedback_Mode, 2);
    EXPECT_EQ(s.Min_Percent_Correct, 82.5);
    EXPECT_EQ(s.Max_Median_Latency, 1999.5);
    EXPECT_EQ(s.Max_Exposures, 2);  // a half goes to the even integer
    // The item's text and its code are stored side by side. "Sample 2 then Sample 1" is no number
    // and gets the code -2, while a numeric item becomes one more than it says: the "4" chosen for
    // positions is stored as 5.
    EXPECT_EQ(s.Max_Run_Setting, -2);
    EXPECT_EQ(s.Max_Run_Samples_Text, "Sample 2 then Sample 1");
    EXPECT_FALSE(s.Max_Run_Trial_Types_Text.has_value());  // its list was disabled
    EXPECT_EQ(s.Max_Position_Run, 5);
    EXPECT_EQ(s.Max_Position_Run_Text, "4");
    EXPECT_EQ(s.Fixed_Positions, 0);
    EXPECT_EQ(s.No_Practice_Blocks, 1);
    EXPECT_EQ(s.Produce_Raw_Summary, 1);
    EXPECT_EQ(s.Max_Run_Samples_Option, 1);
    // The delay is compared as text because the setting is a string, unlike the numeric criteria
    // above.
    EXPECT_EQ(s.Latency_Feedback_Delay, "1500");
    EXPECT_FALSE(setup.outside.files.Content(Raw_Summary_File_Name).empty());
}

// A typed run value would stand in the heads while the run kept an earlier limit (a loaded
// file's): START stops, the list keeps the text, the setting its code; an item then starts.
TEST(Start, ARunListTextThatIsNoneOfItsItemsStopsStart) {
    Started_Setup setup({.Positions = "Option8"});
    setup.screen.Click("Option20");
    // The value 4 stands for limits left by a loaded file. It differs from the codes of the items
    // chosen later (2 for "1", 0 for "No maximum"), so it is plain whether START has overwritten
    // it.
    setup.experiment.Settings.Max_Run_Setting = 4;
    setup.experiment.Settings.Max_Position_Run = 4;
    // Both lists hold a wrong text at once, but only the first may be reported: START stops at its
    // first fault, so the position list gets its alert only after this one has been mended.
    setup.screen.Edit_Text("Combo1", "7");
    setup.screen.Edit_Text("Combo3", "2 ");
    EXPECT_FALSE(setup.Start());
    EXPECT_EQ(setup.outside.alerts.Texts(),
              std::vector<std::string>{"The text \"7\" in \"Max Run of Trial-Types\" is not one "
                                       "of its choices. Please choose one from the list."});
    EXPECT_EQ(setup.screen["Combo1"].Text, "7");
    EXPECT_EQ(setup.experiment.Settings.Max_Run_Setting, 4);
    // Neither text may be stored, not even that of the list START had not reached.
    EXPECT_FALSE(setup.experiment.Settings.Max_Run_Trial_Types_Text.has_value());
    EXPECT_FALSE(setup.experiment.Settings.Max_Position_Run_Text.has_value());
    EXPECT_TRUE(setup.outside.files.Content(Data_File_Name).empty());
    EXPECT_TRUE(setup.outside.files.Content(Raw_Summary_File_Name).empty());

    // Mending one list must not be enough. The earlier alert is still in the record, so the new
    // one is read from the back.
    setup.screen.Edit_Text("Combo1", "1");
    EXPECT_FALSE(setup.Start());  // the position list in turn
    EXPECT_TRUE(setup.outside.alerts.Texts().back().starts_with(
        "The text \"2 \" in \"Moving Positions (Set Max Run for Same Positions)\""));
    EXPECT_TRUE(setup.outside.files.Content(Data_File_Name).empty());

    // An item that is not a number is accepted because it is on the list; it is stored as 0,
    // whereas the "1" of the other list is stored as 2.
    setup.screen.Edit_Text("Combo3", "No maximum");
    ASSERT_TRUE(setup.Start());
    EXPECT_EQ(setup.experiment.Settings.Max_Run_Setting, 2);
    EXPECT_EQ(setup.experiment.Settings.Max_Run_Trial_Types_Text, "1");
    EXPECT_EQ(setup.experiment.Settings.Max_Position_Run, 0);
    EXPECT_FALSE(setup.outside.files.Content(Raw_Summary_File_Name).empty());
    // The empty delay box took the latency box's text, and the delay is kept as that text.
    EXPECT_EQ(setup.screen["Latency_Feedback_Delay_Box"].Text, "2000");
    EXPECT_EQ(setup.experiment.Settings.Latency_Feedback_Delay, "2000");
}

// A picture is known from its header before anything decodes it: one that would take more than
// a picture may decoded stops START, named with its box; word stimuli are never looked at as
// pictures, and the boxes past N, left empty, name no file and are never tried.
TEST(Start, APictureStimulusTooLargeToDecodeStopsStart) {
    // Option15 and Option4 choose pictures for samples and targets, Option14 and Option3 words.
    // The rows put the large picture among samples, among targets, under a name used only as a
    // word, and under a name no box holds; the last two must start. The size quoted is 8000 x 8000
    // x 4 bytes = 256,000,000, a little over 244 MB of 1024 x 1024 bytes, rounded up to 245.
    const struct {
        const char* samples;
        const char* targets;
        const char* large;  // 8000 x 8000 pixels
        const char* alert;  // nothing when START goes on
    } cases[] = {
        {"Option15", "Option3", "s2_3",
         "The picture \"s2_3\" in \"Sample 2, box 3\" is 8000 x 8000 pixels: decoded, it would "
         "take 245 MB, more than the 128 MB a picture may take. Please save it smaller, or as a "
         "JPEG, which KOLT decodes at the size it is shown."},
        {"Option14", "Option4", "t1_2", "The picture \"t1_2\" in \"Target 1, box 2\""},
        {"Option14", "Option3", "s2_3", nullptr},
        {"Option15", "Option4", "none", nullptr},
    };
    for (const auto& c : cases) {
        Started_Setup setup({.Samples = c.samples, .Targets = c.targets});
        // These two are big but allowed: 5000 x 5000 x 4 bytes is 100,000,000, about 95.4 MB and
        // under the 128 MB limit. They show that it is the limit that stops START and not just any
        // large picture.
        setup.outside.pictures.State("s1_1", 5000, 5000);
        setup.outside.pictures.State("t2_6", 5000, 5000);
        setup.outside.pictures.State(c.large, 8000, 8000);
        EXPECT_EQ(setup.Start(), c.alert == nullptr) << c.large;
        const auto texts = setup.outside.alerts.Texts();
        // Must hold before the text is read below, since indexing an empty list would be
        // undefined.
        ASSERT_EQ(texts.size(), c.alert ? 1u : 0u) << c.large;
        if (c.alert) {
            EXPECT_TRUE(texts[0].starts_with(c.alert)) << texts[0];
        }
        EXPECT_EQ(setup.outside.files.Content(Data_File_Name).empty(), c.alert != nullptr);
        // Looks at the names the picture check was asked about. The first letter tells the group,
        // and that group must have been set to pictures: with Option15 and Option3, a name
        // beginning with t would compare "Option3" with "Option4" and fail. An empty name ends the
        // test before its first character is read.
        for (const std::string& path : setup.outside.pictures.asked) {
            ASSERT_FALSE(path.empty());
            // One side is made a std::string so that the texts are compared; two plain character
            // pointers would be compared by address.
            EXPECT_EQ(path[0] == 's' ? c.samples : c.targets,
                      std::string(path[0] == 's' ? "Option15" : "Option4"))
                << path;
        }
    }
}

// Only a picture shown lets START go on: a file that is missing, cannot be read, is too large or
// holds no picture, or a picture whose check failed on its way, stops it with an alert that
// names the picture, its box and what to do, and nothing is written.
TEST(Start, EveryPictureNotShownStopsStart) {
    using O = Picture_Outcome;
    // The results are filled by position: outcome, width, height, decoded bytes, a reason, the
    // file's size, two flags on its form, and its kind. A field added in the middle would shift
    // the rest. Sizes in the alerts are rounded up to whole MB: 95 x 1024 x 1024 + 1 bytes reads
    // 96 MB, and 8064 x 6048 x 4 = 195,084,288 bytes, just over 186 MB, reads 187.
    const struct {
        Picture_Result result;
        const char* alert;  // nothing when START goes on
    } cases[] = {
        {{O::Shown, 800, 600, 800 * 600 * 4, {}}, nullptr},
        {{O::Missing, 0, 0, 0, {}},
         "The picture \"s1_2\" in \"Sample 1, box 2\" was not found. Please check its name (a "
         "name that does not begin with / is looked for from the working folder)."},
        {{O::Unreadable, 0, 0, 0, {}},
         "The picture \"s1_2\" in \"Sample 1, box 2\" cannot be read: it is no regular file, or "
         "KOLT may not read it. Please check its name."},
        {{O::File_Too_Large, 0, 0, 0, {}, 95 * 1024 * 1024 + 1},
         "The picture \"s1_2\" in \"Sample 1, box 2\" is a file of 96 MB, larger than the 80 MB "
         "a picture file may be. Please save it smaller (as JPEG, say)."},
        {{O::No_Picture, 0, 0, 0, {}},
         "The picture \"s1_2\" in \"Sample 1, box 2\" holds no picture KOLT can read. Please "
         "save it as PNG or JPEG."},
        {{O::Not_Decoded, 4000, 3000, 0, {}},
         "The picture \"s1_2\" in \"Sample 1, box 2\" could not be decoded: its file may be "
         "damaged or cut short. Please save the picture again, or use another one."},
        {{O::Too_Slow, 0, 0, 0, {}},
         "The picture \"s1_2\" in \"Sample 1, box 2\" takes too long to decode. Please use a "
         "smaller picture."},
        // A picture decoded whole before it is fitted to its box: told the form that would be
        // decoded at the box's size and keep what it has (a JPEG has no transparency), or, of
        // such a form already, only to be smaller.
        {{O::Too_Large, 8064, 6048, 8064ull * 6048 * 4, {}},
         "The picture \"s1_2\" in \"Sample 1, box 2\" is 8064 x 6048 pixels: decoded, it would "
         "take 187 MB, more than the 128 MB a picture may take. Please save it smaller, or as a "
         "JPEG, which KOLT decodes at the size it is shown."},
        {{O::Too_Large, 8064, 6048, 8064ull * 6048 * 4, {}, 0, true},
         "The picture \"s1_2\" in \"Sample 1, box 2\" is 8064 x 6048 pixels: decoded, it would "
         "take 187 MB, more than the 128 MB a picture may take. Please save it smaller, or as a "
         "PNG that is not interlaced, which KOLT reads a row at a time."},
        {{O::Too_Large, 8064, 6048, 8064ull * 6048 * 4, {}, 0, true, true},
         "The picture \"s1_2\" in \"Sample 1, box 2\" is 8064 x 6048 pixels: decoded, it would "
         "take 187 MB, more than the 128 MB a picture may take. Please save it smaller."},
        // Past its kind's bound: that bound, and why it is one (a time, or what its reader reads).
        {{O::Too_Many_Pixels, 30000, 30000, 0, {}, 0, true, true, Picture_Kind::Png_8_Bit_Rows},
         "The picture \"s1_2\" in \"Sample 1, box 2\" is 30000 x 30000 pixels, more than the 400 "
         "megapixels (20000 x 20000) KOLT decodes of a transparent PNG of 8 bits a channel that "
         "is not interlaced, as many as it decodes well within the time a picture may take, "
         "however busy. Please save it smaller."},
        {{O::Too_Many_Pixels, 20000, 15000, 0, {}, 0, false, false, Picture_Kind::Bmp},
         "The picture \"s1_2\" in \"Sample 1, box 2\" is 20000 x 15000 pixels, more than the 268 "
         "megapixels (16384 x 16384) KOLT decodes of a BMP, as many as its reader reads. Please "
         "save it smaller."},
        // Its decoder ran out of room on its way: no decoded size is quoted, as it never took one.
        {{O::Too_Large, 8064, 6048, 0, {}},
         "The picture \"s1_2\" in \"Sample 1, box 2\" is 8064 x 6048 pixels: decoding it takes "
         "more memory than KOLT gives a picture (a progressive JPEG is held whole while it is "
         "decoded). Please save it smaller, or as a JPEG that is not progressive."},
        // Stopped for want of memory, its size is not known: none is quoted.
        {{O::Too_Large, -1, -1, 0, {}},
         "The picture \"s1_2\" in \"Sample 1, box 2\" takes more memory to decode than the 128 "
         "MB a picture may take. Please use a smaller picture."},
        {{O::Not_Checked, 0, 0, 0, "its checking process ended without an answer"},
         "KOLT could not check the picture \"s1_2\" in \"Sample 1, box 2\": its checking "
         "process ended without an answer."},
    };
    for (const auto& c : cases) {
        // Only the samples are pictures here; the targets stay words and are not asked about.
        Started_Setup setup({.Samples = "Option15"});
        // The result is planted on the second picture and not the first, so that a stop leaves
        // others untried and the last name asked can show it.
        setup.outside.pictures.results["s1_2"] = c.result;
        EXPECT_EQ(setup.Start(), c.alert == nullptr) << c.alert;
        // Compared whole and not by its beginning: the advice at the end is what sets several of
        // these alerts apart.
        EXPECT_EQ(setup.outside.alerts.Texts(),
                  c.alert ? std::vector<std::string>{c.alert} : std::vector<std::string>{});
        EXPECT_EQ(setup.outside.files.Content(Data_File_Name).empty(), c.alert != nullptr);
        EXPECT_EQ(setup.opened_next, c.alert == nullptr);
        // Refused, START stops at the picture: those after it are not tried.
        EXPECT_EQ(setup.outside.pictures.asked.back(), c.alert ? "s1_2" : "s2_6");
    }
}

TEST(Start, TrainingAndIncompatibleSequenceClearWhatTheyOverride) {
    Started_Setup training;
    // The default filling has already chosen an order and six test blocks, so the zeros expected
    // below show that training overrides valid choices and does not merely find them missing.
    training.screen.Click("Check1");
    ASSERT_TRUE(training.Start());
    EXPECT_EQ(training.experiment.Settings.Training_Block, 1);
    // A sum of 0 covers both order flags at once, as each is 0 or 1.
    EXPECT_EQ(training.experiment.Settings.Consistent_First +
                  training.experiment.Settings.Inconsistent_First,
              0);
    EXPECT_EQ(training.experiment.Settings.Number_Of_Test_Blocks, 0);

    Started_Setup sequence;
    // A limit from before is planted to tell two things apart: the sequence switches both run
    // options off, but the stored limit itself is left at 3.
    sequence.experiment.Settings.Max_Run_Setting = 3;
    sequence.screen.Click("Check3");
    ASSERT_TRUE(sequence.Start());
    EXPECT_EQ(sequence.experiment.Settings.Incompatible_Task_Sequence, 1);
    EXPECT_EQ(sequence.experiment.Settings.Max_Run_Trial_Types_Option, 0);
    EXPECT_EQ(sequence.experiment.Settings.Max_Run_Samples_Option, 0);
    EXPECT_EQ(sequence.experiment.Settings.Max_Run_Setting, 3);
}

TEST(Start, AStoppedStartCanBeRepeated) {
    Started_Setup setup;
    setup.screen.Deselect_Option("Option11");
    EXPECT_FALSE(setup.Start());
    // The missing choice leaves the number at 0 after the stop. Choosing the option again on the
    // same screen must then be enough, with no reload, to start and to store 6.
    EXPECT_EQ(setup.experiment.Settings.Number_Of_Test_Blocks, 0);
    setup.screen.Click("Option11");
    EXPECT_TRUE(setup.Start());
    EXPECT_EQ(setup.experiment.Settings.Number_Of_Test_Blocks, 6);
}

TEST(Start, AnUnwritableDataFileKeepsItsHeadAndTellsTheResearcher) {
    Started_Setup setup;
    // Makes each write fail from here on. START must still return true: a file that cannot be
    // written is reported and its text kept, but it does not hold up the experiment.
    setup.outside.files.refuse_writes = true;
    EXPECT_TRUE(setup.Start());
    EXPECT_EQ(setup.outside.alerts.Texts(),
              std::vector<std::string>{
                  "The head of \"KOLT Data.csv\" (No space left on device) could not be written "
                  "yet. It is kept and will be written as soon as the file can be written."});
    EXPECT_TRUE(setup.experiment.Files.Has_Unwritten(Data_File_Name));
    setup.outside.files.refuse_writes = false;
    // Retry is called only once writing is possible again, and its success is confirmed by the
    // file's content: the kept head must stand at the very beginning.
    EXPECT_TRUE(setup.experiment.Files.Retry(Data_File_Name));
    EXPECT_TRUE(setup.outside.files.Content(Data_File_Name).starts_with("\"*****"));

    // Both heads kept: the researcher hears of both files.
    Started_Setup both;
    // Option20 asks for the raw summary file as well, so two heads are refused in one START. One
    // alert must name both, each with its own reason.
    both.screen.Click("Option20");
    both.outside.files.refuse_writes = true;
    // Another error code than before, to show that the reason quoted comes from the failed write
    // and is not fixed text.
    both.outside.files.refusal_error = EACCES;
    EXPECT_TRUE(both.Start());
    EXPECT_EQ(both.outside.alerts.Texts(),
              std::vector<std::string>{
                  "The head of \"KOLT Data.csv\" (Permission denied) and \"KOLT Data Raw Latency "
                  "Summary.csv\" (Permission denied) could not be written yet. It is kept and will "
                  "be written as soon as the file can be written."});

    // A named pipe in the data file's place: START goes on at once, the head kept.
    Started_Setup piped;
    // Opening a named pipe for writing normally blocks until someone reads it. Nobody does here,
    // so a START that simply opened the path would hang the test; it has to notice the kind of
    // file first.
    const auto pipe = piped.outside.files.Folder() / Data_File_Name;
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    EXPECT_TRUE(piped.Start());
    EXPECT_EQ(piped.experiment.Files.Named_With_Reason(Data_File_Name),
              "\"KOLT Data.csv\" (Is a named pipe (FIFO), not a regular file)");
    // The pipe has to be gone before the retry, which can then create a regular file under the
    // same name and write the kept head.
    std::filesystem::remove(pipe);
    EXPECT_TRUE(piped.experiment.Files.Retry(Data_File_Name));
    EXPECT_TRUE(piped.outside.files.Content(Data_File_Name).starts_with("\"*****"));
}

}  // namespace
}  // namespace kolt
