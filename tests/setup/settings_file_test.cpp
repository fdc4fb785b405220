/*
 * Saves and loads settings files through the setup screen and checks the file text, the boxes and
 * options, the settings and the alerts. A Setup_Form types into boxes and clicks the buttons,
 * while the fixture reads or plants raw file content under the same names. Forms made on one
 * platform share its files and its list of alerts, so one form can load what another saved, and
 * tests that count alerts clear the list first where earlier steps may have added some. Hand-made
 * files start from a record taken from a real save, with single items replaced by number.
 */
#include "setup/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <sstream>

#include "platform/text_files.h"
#include "setup/setup_screen.h"
#include "support/setup_fill.h"
#include "support/virtual_platform.h"

namespace kolt {
namespace {

// A setup screen on virtual files, one experiment per screen, so that a second screen can load
// what the first saved.
struct Setup_Form {
    explicit Setup_Form(test::Virtual_Platform& platform)
        : experiment(platform.platform, {}), screen(experiment) {
        // Brings the screen to its starting state, so it has to run before a test types or clicks
        // anything.
        screen.Load();
    }
    void Type(const std::string& box, const std::string& text) { screen.Edit_Text(box, text); }
    std::string Text(const std::string& box) const { return screen[box].Text; }
    bool Selected(const std::string& control) const { return screen[control].Checked; }
    void Save(const std::string& name) {
        Type("Save_File_Name", name);
        screen.Click("Save_File_Button");
    }
    void Load(const std::string& name) {
        Type("Read_File_Name", name);
        screen.Click("Load_File_Button");
    }
    // Six words in every list, both options, the criteria, and every group chosen.
    void Fill_Six() {
        test::Fill_Setup(screen, {.Test_Blocks = "Option9"});
        for (const char* option : {"Option17", "Option19"}) screen.Click(option);
    }

    // Declared before the screen because members are built in this order and the screen is
    // constructed from the experiment.
    Experiment experiment;
    Setup_Screen screen;
};

class Settings_File : public ::testing::Test {
  protected:
    // The tests of refused saves take an empty result to mean that nothing was written under the
    // name.
    std::string File(const std::string& name) { return platform.files.Content(name); }
    void Put(const std::string& name, const std::string& content) {
        platform.files.Replace(name, content);
    }
    // A valid record with the given items replaced (item numbers 1 to 75).
    std::string Record_With(const std::map<int, Item>& changes) {
        // This form works on the test's own platform, so it leaves a file named "scratch" behind,
        // and any alerts it raised would join the test's list.
        Setup_Form setup(platform);
        setup.Fill_Six();
        setup.Save("scratch");  // takes the screen into the settings
        Record record = Settings_File_Record(setup.experiment.Settings);
        // Item numbers count from 1 and the record from 0, so item 66 is record[65]. The new item
        // may be of the wrong type or out of range, which is how the malformed files are made.
        for (const auto& [k, item] : changes) record[static_cast<std::size_t>(k - 1)] = item;
        return Format_Record(record);
    }

    // The fixture is created anew for each test, so files and alerts do not carry over from one
    // test to the next.
    test::Virtual_Platform platform;
};

TEST_F(Settings_File, GoldenRecordOfOneFullSave) {
    Setup_Form setup(platform);
    setup.Fill_Six();
    // The blanks at both ends and the comma must reach the file unchanged inside the quotes.
    setup.Type(Setup_Screen::Sample1_Box(1), " a, b ");
    setup.screen.Click("Option6");
    setup.Type("Combo2", "Sample 2 then Sample 1");
    setup.screen.Click("Option8");
    // Stored as 5 in item 64: the file holds the first forbidden run length, one above the number
    // in the list.
    setup.Type("Combo3", "4");
    setup.screen.Click("Option16");
    setup.Type("Latency_Feedback_Delay_Box", "1500");
    setup.Type("Min_Percent_Correct_Box", "82.5");
    setup.Save("golden");
    // Each word list takes twelve items whatever number is filled, so six words are followed by
    // six empty texts. The lists are items 1 to 12, 13 to 24, 27 to 38 and 39 to 50, with the two
    // response words at 25 and 26.
    std::string expected = "\" a, b \"";
    for (int r = 2; r <= 6; ++r) expected += ",\"s1_" + std::to_string(r) + "\"";
    expected += ",\"\",\"\",\"\",\"\",\"\",\"\"";
    for (int r = 1; r <= 6; ++r) expected += ",\"s2_" + std::to_string(r) + "\"";
    expected += ",\"\",\"\",\"\",\"\",\"\",\"\"";
    expected += ",\"similar\",\"opposite\"";
    for (int r = 1; r <= 6; ++r) expected += ",\"t1_" + std::to_string(r) + "\"";
    expected += ",\"\",\"\",\"\",\"\",\"\",\"\"";
    for (int r = 1; r <= 6; ++r) expected += ",\"t2_" + std::to_string(r) + "\"";
    expected += ",\"\",\"\",\"\",\"\",\"\",\"\"";
    // 51-58 flags, 59-62 criteria and run code, 63-69, 70-73 texts, 74-75.
    expected += ",1,0,1,0,1,0,0,1,82.5,2000,3,-2,0,5,2,0,0,0,2";
    expected +=
        ",\"During the next phase the previously correct and wrong answers are reversed. Please "
        "try to "
        "avoid the red X\"";
    expected +=
        ",\"During the next phase the previously correct and wrong answers are reversed. Please "
        "try to "
        "avoid the red X\"";
    // The delay is kept as a text, hence its quotes, while the criteria above are bare numbers.
    expected += ",\"Too Slow!\",\"1500\",0,0\r\n";
    EXPECT_EQ(File("golden"), expected);
    EXPECT_TRUE(platform.alerts.shown.empty());
}

TEST_F(Settings_File, TextsComeBackExactly) {
    Setup_Form first(platform);
    first.Fill_Six();
    first.Type(Setup_Screen::Sample1_Box(2), "one, two");
    first.Type(Setup_Screen::Target2_Box(3), "  blanks around  ");
    first.Type(Setup_Screen::Sample2_Box(1), "");
    first.Type("Consistent_Rule_Box", "Left for similar, right for opposite");
    first.Type("Latency_Feedback_Message_Box", "");
    first.Type("Subject_Name_Box", "P07");
    first.Save("texts");

    Setup_Form second(platform);
    // The saved list has an empty ninth word, so loading must clear this box and not merely fill
    // the ones that have words.
    second.Type(Setup_Screen::Sample1_Box(9), "left over");
    second.Load("texts");
    EXPECT_EQ(second.Text(Setup_Screen::Sample1_Box(2)), "one, two");
    EXPECT_EQ(second.Text(Setup_Screen::Target2_Box(3)), "  blanks around  ");
    EXPECT_EQ(second.Text(Setup_Screen::Sample2_Box(1)), "");
    EXPECT_EQ(second.Text(Setup_Screen::Sample1_Box(9)), "");
    EXPECT_EQ(second.Text(Setup_Screen::Sample1_Box(6)), "s1_6");
    EXPECT_EQ(second.Text("Response2_text_box"), "opposite");
    EXPECT_EQ(second.Text("Consistent_Rule_Box"), "Left for similar, right for opposite");
    EXPECT_EQ(second.Text("Latency_Feedback_Message_Box"), "");
    EXPECT_EQ(second.Text("Min_Percent_Correct_Box"), "80");
    EXPECT_EQ(second.Text("Max_Median_Latency_Box"), "2000");
    EXPECT_EQ(second.Text("Max_Exposures_Box"), "3");
    // The participant's code is neither saved nor loaded.
    EXPECT_EQ(File("texts").find("P07"), std::string::npos);
    EXPECT_EQ(second.Text("Subject_Name_Box"), "");
    for (const char* option : {"Option14", "Option3", "Option1", "Option9", "Option12", "Option5",
                               "Option7", "Option17", "Option19"})
        EXPECT_TRUE(second.Selected(option)) << option;
    // The list beside a chosen option is enabled: Option5 goes with Combo1. Combo3 belongs to
    // Option8, which is not selected here.
    EXPECT_TRUE(second.screen["Combo1"].Enabled);
    EXPECT_FALSE(second.screen["Combo3"].Enabled);
    EXPECT_TRUE(platform.alerts.shown.empty());
}

// A criterion so small that the file holds it with an exponent must still be a number to the
// screen that loads it: it saves again unchanged and starts.
TEST_F(Settings_File, ACriterionWrittenWithAnExponentComesBackUsable) {
    Setup_Form first(platform);
    first.Fill_Six();
    first.Type("Max_Median_Latency_Box", "0.000001");
    first.Save("tiny");
    // Stops here if the number was written some other way, since the rest would then prove nothing
    // about exponents. The commas on both sides show that it stands unquoted.
    ASSERT_NE(File("tiny").find(",1e-06,"), std::string::npos) << File("tiny");

    Setup_Form second(platform);
    second.Load("tiny");
    second.Save("again");
    EXPECT_EQ(File("again"), File("tiny"));
    // A settings file does not carry the participant's code, so it has to be typed after loading.
    second.Type("Subject_Name_Box", "P01");
    EXPECT_TRUE(second.screen.Start_Experiment());
    EXPECT_EQ(second.experiment.Settings.Max_Median_Latency, 0.000001);
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(platform.alerts.shown.empty()) << platform.alerts.shown.front().Text;
}

TEST_F(Settings_File, SampleOrderRestoresTheSampleRunOption) {
    Setup_Form first(platform);
    first.Fill_Six();
    first.screen.Click("Option6");
    first.Type("Combo2", "Sample 2 then Sample 1");
    first.Save("order");
    // The sample orders share this setting with the run limits and are told apart by being
    // negative.
    EXPECT_EQ(first.experiment.Settings.Max_Run_Setting, -2);

    Setup_Form second(platform);
    second.Load("order");
    EXPECT_TRUE(second.Selected("Option6"));
    EXPECT_FALSE(second.Selected("Option5"));
    EXPECT_TRUE(second.screen["Combo2"].Enabled);
    EXPECT_FALSE(second.screen["Combo1"].Enabled);
    EXPECT_EQ(second.Text("Combo2"), "Sample 2 then Sample 1");
    EXPECT_EQ(second.experiment.Settings.Max_Run_Samples_Option, 1);
    EXPECT_EQ(second.experiment.Settings.Max_Run_Trial_Types_Option, 0);
}

TEST_F(Settings_File, ListTextThatIsNoItemKeepsTheEarlierCode) {
    Setup_Form first(platform);
    first.Fill_Six();
    first.Type("Combo1", "3");
    first.Save("runs");
    // The list does not offer 7, so the second save leaves the setting at 4, the code for the 3
    // chosen before.
    first.Type("Combo1", "7");
    first.Save("runs");
    EXPECT_EQ(first.experiment.Settings.Max_Run_Setting, 4);

    Setup_Form second(platform);
    second.Load("runs");
    EXPECT_EQ(second.Text("Combo1"), "3");

    // A code that is none of Combo1's items leaves the list as it was.
    Put("far", Record_With({{62, 9}}));
    Setup_Form third(platform);
    third.Type("Combo1", "5");
    third.Load("far");
    EXPECT_TRUE(third.Selected("Option5"));
    EXPECT_EQ(third.Text("Combo1"), "5");
    EXPECT_EQ(third.experiment.Settings.Max_Run_Setting, 9);
}

TEST_F(Settings_File, OrderFlagsAndNeitherOrderSelected) {
    // Both order flags at 1: "Inconsistent First" ends selected.
    Put("both", Record_With({{51, 1}, {52, 1}}));
    Setup_Form both(platform);
    both.Load("both");
    EXPECT_TRUE(both.Selected("Option2"));
    EXPECT_FALSE(both.Selected("Option1"));

    // With the training box checked neither order option is selected: the save keeps the
    // order flags as they stood.
    Setup_Form training(platform);
    training.Fill_Six();
    training.screen.Click("Option2");
    // Sets the order flags to 0 and 1 in the settings, which the second save must then carry over
    // although no order option is selected any more.
    training.Save("first");  // Inconsistent_First 1
    training.screen.Click("Check1");
    training.Save("second");
    const std::string second = File("second");
    // The searched text is items 51 to 59. Its first two numbers are the order flags, still 0 and
    // 1, and the 80 at the end is the minimum percent correct.
    EXPECT_NE(second.find(",0,1,1,0,1,0,1,0,80,"), std::string::npos) << second;
}

TEST_F(Settings_File, TrainingFileAnsweredNo) {
    Put("training", Record_With({{66, 1}}));
    Setup_Form setup(platform);
    // The answer has to be queued before the load, because the question comes up while the button
    // click is being handled.
    platform.alerts.Answer_Next(Alert_Answer::No);
    setup.Load("training");
    ASSERT_EQ(platform.alerts.shown.size(), 1u);
    EXPECT_EQ(platform.alerts.shown[0].Buttons, Alert_Buttons::Yes_No);
    EXPECT_NE(platform.alerts.shown[0].Text.find("training option"), std::string::npos);
    EXPECT_FALSE(setup.Selected("Check1"));
    // Declining frees these controls but leaves them all unselected, even Option9, which the
    // record itself has chosen.
    for (const char* option : {"Option1", "Option2", "Option9", "Option10", "Option11", "Check2"}) {
        EXPECT_TRUE(setup.screen[option].Enabled) << option;
        EXPECT_FALSE(setup.Selected(option)) << option;
    }
}

TEST_F(Settings_File, TwoRecordsApplyInTurn) {
    const std::string first = Record_With({{1, "first"}, {66, 1}});
    // Item 64 holds 13, one above the limit, so Combo3 must show 12 afterwards.
    const std::string second = Record_With({{1, "second"}, {66, 1}, {63, 0}, {64, 13}});
    Put("two", first + second);
    Setup_Form setup(platform);
    // The queued No is used up by the first record's question. Check1 still ends up checked,
    // because the second record is applied afterwards with its own question.
    platform.alerts.Answer_Next(Alert_Answer::No);  // the second record asks again
    setup.Load("two");
    EXPECT_EQ(setup.Text("Sample1_text_box"), "second");
    EXPECT_EQ(platform.alerts.shown.size(), 2u);  // the training confirmation, once per record
    EXPECT_TRUE(setup.Selected("Check1"));
    EXPECT_TRUE(setup.Selected("Option8"));
    EXPECT_EQ(setup.Text("Combo3"), "12");

    // A record may stand on several lines: a line end separates items as a comma does.
    std::string split = first;
    // Replaces only the comma in front of item 13, so the record breaks between the two sample
    // lists.
    split.replace(split.find(",\"s2_1\""), 1, "\r\n");
    Put("split", split);
    Setup_Form again(platform);
    again.Load("split");
    EXPECT_EQ(again.Text("Sample2_text_box"), "s2_1");
    EXPECT_EQ(again.Text("Sample1_text_box"), "first");
}

TEST_F(Settings_File, RefusedSaves) {
    Setup_Form setup(platform);
    setup.Fill_Six();
    // Each case gives the box, the text that cannot be saved and the name by which the alert must
    // point to the box.
    const struct {
        const char* box;
        const char* text;
        const char* named;
    } cases[] = {
        {"S2C4_text_box", "say \"hi\"", "Target 2, box 4"},
        {"Latency_Feedback_Delay_Box", "1\"", "Custom latency feedback message delay"},
        {"Min_Percent_Correct_Box", "", "Minimum Percent Correct"},
        {"Max_Median_Latency_Box", "fast", "Maximum Median Latency"},
        {"Max_Exposures_Box", "x", "Max number of pairs of practice blocks"},
    };
    for (const auto& c : cases) {
        Setup_Form fresh(platform);
        fresh.Fill_Six();
        fresh.Type(c.box, c.text);
        // All forms here share one list of alerts, so it is emptied to count only those of this
        // save.
        platform.alerts.shown.clear();
        fresh.Save("refused");
        EXPECT_EQ(File("refused"), "") << c.box;
        ASSERT_EQ(platform.alerts.shown.size(), 1u) << c.box;
        EXPECT_EQ(platform.alerts.shown[0].Title, "Alert");
        EXPECT_NE(platform.alerts.shown[0].Text.find(c.named), std::string::npos)
            << platform.alerts.shown[0].Text;
        // The first word was valid, yet it has not reached the settings: a save that is refused
        // over one box takes over none of them.
        EXPECT_FALSE(fresh.experiment.Settings.Sample1_Stimuli[1].has_value()) << "nothing changes";
    }
    // A file that cannot be written: the alert names the system's reason, and a name that
    // holds a pipe is refused at once rather than waited on.
    platform.files.refuse_writes = true;
    platform.alerts.shown.clear();
    setup.Save("locked");
    // Writing is allowed again so that the pipe is refused for what it is and not by this switch.
    platform.files.refuse_writes = false;
    // Opening a named pipe for writing normally blocks until something reads from it, so without a
    // check beforehand the save would hang.
    ASSERT_EQ(mkfifo((platform.files.Folder() / "pipe").c_str(), 0644), 0);
    setup.Save("pipe");
    EXPECT_EQ(platform.alerts.Texts(),
              (std::vector<std::string>{
                  "The settings file \"locked\" could not be written (No space left on device); "
                  "nothing was saved.",
                  "The settings file \"pipe\" could not be written (Is a named pipe (FIFO), not a "
                  "regular file); nothing was saved."}));
}

TEST_F(Settings_File, MalformedFilesApplyNothing) {
    // The changed first word and the training flag act as tracers: if any part of a bad file were
    // applied, the box or Check1 would show it.
    const std::string good = Record_With({{1, "loaded"}, {66, 1}});
    // Keeps the first items of a record by looking for commas. For 10 items, at ends just past the
    // tenth comma and the text before that comma is kept. It counts every comma, so it suits only
    // records whose texts contain none.
    const auto cut = [](const std::string& record, int items) {
        std::size_t at = 0;
        for (int i = 0; i < items; ++i) at = record.find(',', at) + 1;
        return record.substr(0, at - 1) + "\r\n";
    };
    // Two cases put a complete record before a faulty one, so they fail if records are applied
    // before the whole file has been checked. 40000 is above 32767, the largest signed 16-bit
    // number. The text with the NUL byte needs its length given, or it would end after the a. An
    // empty file is no error and changes nothing.
    const struct {
        const char* name;
        std::string content;
        bool alert;
    } cases[] = {
        {"short", cut(good, 74), true},
        {"second record short", good + cut(good, 10), true},
        {"text for a number", Record_With({{59, "80"}}), true},
        {"fraction for a flag", Record_With({{51, 0.5}}), true},
        {"beyond 16 bits", Record_With({{61, 40000}}), true},
        {"bare word", good + good.substr(0, good.size() - 2) + ",oops\r\n", true},
        {"quote in a text", Record_With({{1, "a\"b"}}), true},
        {"a NUL byte in a text", Record_With({{1, std::string("a\0b", 3)}}), true},
        {"over 1 MB", good + std::string(1024 * 1024, ' ') + "\r\n", true},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        Put("bad", c.content);
        Setup_Form setup(platform);
        platform.alerts.shown.clear();
        setup.Load("bad");
        EXPECT_EQ(platform.alerts.shown.size(), c.alert ? 1u : 0u) << c.name;
        EXPECT_EQ(setup.Text("Sample1_text_box"), "") << c.name;
        EXPECT_FALSE(setup.Selected("Check1")) << c.name;
        EXPECT_FALSE(setup.Selected("Option14")) << c.name;
    }
    Setup_Form setup(platform);
    platform.alerts.shown.clear();
    // Unlike an empty file, a missing one raises an alert, and the alert names it.
    setup.Load("no such file");
    ASSERT_EQ(platform.alerts.shown.size(), 1u);
    EXPECT_NE(platform.alerts.shown[0].Text.find("\"no such file\""), std::string::npos);
}

// A file written on Windows in its own encoding: the boxes show its characters, and the
// settings, a saved file and the data file's head hold the same characters, as UTF-8.
TEST_F(Settings_File, WindowsTextIsReadAsTheCharactersItStandsFor) {
    // The bytes are Windows-1252: FC is ü, 93 and 94 are curly quotes and 96 is a dash. A hex
    // escape runs on through any hex digits, so these rely on the next character being h, g or a
    // blank.
    Put("windows",
        Record_With(
            {{1, "Fr\xFChling"}, {25, "\x93gleich\x94"}, {70, "Links \x96 gleich"}, {73, "2000"}}));
    Setup_Form setup(platform);
    setup.Load("windows");
    EXPECT_TRUE(platform.alerts.shown.empty());
    const std::string spring = "Frühling", same = "“gleich”", rule = "Links – gleich";
    EXPECT_EQ(setup.Text(Setup_Screen::Sample1_Box(1)), spring);
    EXPECT_EQ(setup.Text("Response1_text_box"), same);
    EXPECT_EQ(setup.Text("Consistent_Rule_Box"), rule);

    setup.Save("saved");
    EXPECT_NE(File("saved").find("\"" + spring + "\""), std::string::npos);
    setup.Type("Subject_Name_Box", "P01");
    // Starting the experiment is what brings the texts into the data file's head, so the head is
    // read only after this.
    ASSERT_TRUE(setup.screen.Start_Experiment());
    const Experiment_Settings& s = setup.experiment.Settings;
    EXPECT_EQ(s.Sample1_Stimuli[1], spring);
    EXPECT_EQ(s.Response1_Option, same);
    EXPECT_EQ(s.Consistent_Rule, rule);
    const std::string head = File(Data_File_Name);
    for (const auto& text : {same, rule}) EXPECT_NE(head.find(text), std::string::npos) << text;
    // Any byte of the old encoding copied through as it was would make the head invalid UTF-8.
    EXPECT_TRUE(Valid_Utf8(head));
}

TEST_F(Settings_File, UnsetNumbersLeaveTheirBoxesEmpty) {
    Put("unset", Record_With({{59, Item()}, {61, Item()}, {69, Item()}}));
    Setup_Form setup(platform);
    // Typed first to show that an unset item empties the box and does not just leave it alone.
    setup.Type("Min_Percent_Correct_Box", "75");
    setup.Load("unset");
    EXPECT_TRUE(platform.alerts.shown.empty());
    EXPECT_EQ(setup.Text("Min_Percent_Correct_Box"), "");
    EXPECT_EQ(setup.Text("Max_Exposures_Box"), "");
    EXPECT_EQ(setup.Text("Max_Median_Latency_Box"), "2000");
    EXPECT_TRUE(setup.Selected("Option12"));  // an unset mode counts as 0
}

TEST_F(Settings_File, SampleFilePassesStart) {
    // Read from the real disk and copied into the virtual files, where the screen looks. Binary
    // mode keeps the line ends as they are in the file.
    std::ifstream in(std::string(KOLT_ASSETS_DIR) + "/settings/sample", std::ios::binary);
    ASSERT_TRUE(in);
    std::ostringstream content;
    content << in.rdbuf();
    Put("sample", content.str());
    Setup_Form setup(platform);
    bool started = false;
    // Registered before the click because the start is reported during it.
    setup.screen.On_Started([&] { started = true; });
    setup.Load("sample");
    EXPECT_TRUE(platform.alerts.shown.empty());
    setup.Type("Subject_Name_Box", "P01");
    setup.screen.Click("Start_Experiment");
    EXPECT_TRUE(started);
    const Experiment_Settings& s = setup.experiment.Settings;
    EXPECT_EQ(s.Number_Of_Samples, 6);
    EXPECT_EQ(s.Min_Percent_Correct, 80);
    EXPECT_EQ(s.Max_Median_Latency, 2000);
    EXPECT_EQ(s.Max_Exposures, 3);
    // Run limits are stored one above their number and sample orders are negative, so a value
    // above 1 means that the file sets a run limit.
    EXPECT_GT(s.Max_Run_Setting, 1);
    EXPECT_TRUE(platform.alerts.shown.empty());
}

}  // namespace
}  // namespace kolt
