/*
 * Drives the setup screen through a successful start and compares the text that start puts at the
 * head of the data file and of the raw summary file with text spelled out here. Head_Fixture holds
 * the platform, experiment and screen that a test shares: Start loads and fills the screen, then
 * starts the experiment, and only afterwards do Data and Raw have a head to return. Lines and
 * Banner build the expected text. Full comparisons fix one whole file, while searches for runs of
 * neighbouring lines check single points.
 */
#include "data/file_heads.h"

#include <gtest/gtest.h>

#include "setup/setup_screen.h"
#include "support/setup_fill.h"
#include "support/virtual_platform.h"

namespace kolt {
namespace {

// Lines joined with CR LF, each line ended by it.
std::string Lines(std::initializer_list<std::string> lines) {
    std::string text;
    // The last line is ended too, so results can be joined with + and nothing between them. Used
    // as a search text, a match must reach the end of its last line but may begin in mid-line.
    for (const auto& l : lines) text += l + "\r\n";
    return text;
}

// The quotes belong to the written line, which makes it 73 characters long.
const std::string Stars = "\"" + std::string(71, '*') + "\"";

// The title goes between the quotes as given, so the caller supplies its padding, trailing spaces
// included.
std::string Banner(const std::string& title) {
    return Lines({Stars, Stars, Stars, "\"\"", "\"                            KOLT 2012 Program\"",
                  "\"  Procedure and software by the KOLT project\"",
                  "\"                   2012 additions by the KOLT project\"", "\"" + title + "\"",
                  "\"\"", "\"\"", Stars, Stars, Stars});
}

// The member order matters: the experiment is built on the platform and the screen on the
// experiment, and they are destroyed in reverse. Each test gets a new fixture, so no text carries
// over from another test.
struct Head_Fixture : ::testing::Test {
    test::Virtual_Platform outside;
    Experiment experiment{outside.platform, Program_Config{}};
    Setup_Screen screen{experiment};
    // The extra steps run after the choices are filled in, so they can override them, and before
    // the start, which writes the heads.
    void Start(const test::Setup_Choices& choices, const std::function<void()>& more = {}) {
        screen.Load();
        test::Fill_Setup(screen, choices);
        if (more) more();
        // A failed assertion leaves only this function, not the test that called it, so the
        // comparisons there still run. The last alert's text is added to show why the start was
        // refused.
        ASSERT_TRUE(screen.Start_Experiment())
            << (outside.alerts.shown.empty() ? "" : outside.alerts.shown.back().Text);
    }
    std::string Data() { return outside.files.Content(Data_File_Name); }
    std::string Raw() { return outside.files.Content(Raw_Summary_File_Name); }
};

TEST_F(Head_Fixture, DataHeadOfAnIncompatibleTaskRunWithMovingPositions) {
    Start({.Feedback = "Option16", .Positions = "Option8"}, [&] {
        screen.Click("Check2");
        screen.Edit_Text("Combo1", "3");
        screen.Edit_Text("Latency_Feedback_Delay_Box", "1800");
    });
    const std::string rule = "\"" + std::string(Default_Rule_Text) + "\"";
    // Compared byte for byte, spelling and padding included, so a literal here can change only
    // together with the written text. The block count and the criteria stand as bare numbers,
    // while the maximum run and the delay stand in quotes.
    const std::string expected =
        Banner("                              KOLT Data File                           ") +
        Lines({"\"\"",
               "\"\"",
               "\"Subject Name: \",\"P01\"",
               "\"KOLT Paramenter Settings:\"",
               "\"Sample Stimuli Were Words\"",
               "\"Target Stimuli Were Words\"",
               "\"The Incomptabible-Task KOLT was Selected\"",
               "\"The Consistent-First Sequence was Selected\"",
               "\"Number of Test Blocks Selected was: \",6",
               "\"Minimum Percent Correct Practice Criterion was: \",80",
               "\"Maximum Median Latency Practice Criterion was: \",2000",
               "\"Maximum Number of Training or Practice Exposures was: \",3",
               "\"Response Latency Feedback was Presented, except on the first pair of Con/Incon "
               "Practice Blocks\"",
               "\"The Trial Type Parameter was Selected\"",
               "\"Maximum Run of Same Trial Type was\",\"3\"",
               "\"Position of Response Options was Set to Moving\"",
               "\"Maximum Run of Response Options in Same Position was: \",\"No maximum\"",
               "\"\"",
               "\"The consistent responding rule was: \"," + rule,
               "\"The inconsistent responding rule was: \"," + rule,
               "\"\"",
               "\"The Latency Feedback Message presented to participants was: \",\"Too Slow!\"",
               "\"Latency Feedback Delay was: \",\"1800\"",
               "\"\"",
               "\"\"",
               Stars,
               Stars,
               "\"\"",
               "\"\""});
    EXPECT_EQ(Data(), expected);
}

TEST_F(Head_Fixture, RawHeadOfATrainingRunWithFixedPositionsAndNoSubjectCode) {
    Start({.Order = nullptr, .Test_Blocks = nullptr}, [&] {
        screen.Click("Check1");
        screen.Click("Option20");
        screen.Click("Option18");
        // Comes after the filling so that the empty code is what remains at the start, which must
        // still succeed.
        screen.Edit_Text("Subject_Name_Box", "");
    });
    const std::string rule = "\"" + std::string(Default_Rule_Text) + "\"";
    std::string stimuli;
    // The table has twelve rows whatever the number of stimuli: row 2 is s1_2, s2_2, t1_2, t2_2,
    // and rows 7 to 12 are four empty texts.
    for (int k = 1; k <= 12; ++k) {
        const std::string i = std::to_string(k);
        stimuli +=
            k <= 6 ? Lines({"\"s1_" + i + "\",\"s2_" + i + "\",\"t1_" + i + "\",\"t2_" + i + "\""})
                   : Lines({"\"\",\"\",\"\",\"\""});
    }
    const std::string expected =
        Banner("                         KOLT Raw Latencies Summary File") +
        Lines({"\"\"",
               "\"KOLT Paramenter Summary\"",
               "\"\"",
               "\"Participant Name or Code: \",\"\"",
               "\"\"",
               "\"Sample Stimuli Were Words\"",
               "\"Target Stimuli Were Words\"",
               "\"The Training KOLT was Selected\"",
               "\"Minimum Percent Correct Practice Criterion was: \",80",
               "\"Maximum Median Latency Practice Criterion was: \",2000",
               "\"Maximum Number of Training or Practice Exposures was: \",3",
               "\"\"",
               "\"No Practice Blocks were presented - participants began on the test blocks\"",
               "\"\"",
               "\"No Response Latency Feedback\"",
               "\"The Trial Type Parameter was Selected\"",
               "\"Maximum Run of Same Trial Type was\",\"No maximum\"",
               "\"The consistent responding rule was: \"," + rule,
               "\"The inconsistent responding rule was: \"," + rule,
               "\"The Latency Feedback Message presented to participants was: \",\"Too Slow!\"",
               "\"Latency Feedback Delay was: \",\"2000\"",
               "\"\"",
               "\"The Stimuli used were: \"",
               "\"Sample 1\",\"Sample 2\",\"Target 1\",\"Target 2\""}) +
        stimuli +
        Lines({"\"\"", "\"Position of Response Options was Set to Fixed\"",
               "\"Left Response Option was: \",\"similar\"",
               "\"Right Response Option was: \",\"opposite\"", "\"\"", "\"\"", Stars, Stars, "\"\"",
               "\"\"", "\"Raw Latencies Summary\"", "\"\"", "\"Participant Name or Code: \",\"\""});
    EXPECT_EQ(Raw(), expected);
    // The data file's head of the same run: only the training line among the procedure lines,
    // the fixed-position lines before the rules, and the empty subject code as "".
    const std::string data = Data();
    EXPECT_NE(data.find(Lines({"\"Subject Name: \",\"\""})), std::string::npos);
    // The two lines are searched as one text, which proves that no sequence or block-count line
    // stands between them.
    EXPECT_NE(data.find(Lines({"\"The Training KOLT was Selected\"",
                               "\"Minimum Percent Correct Practice Criterion was: \",80"})),
              std::string::npos);
    EXPECT_EQ(data.find("Number of Test Blocks"), std::string::npos);
    EXPECT_NE(data.find(Lines({"\"Right Response Option was: \",\"opposite\"", "\"\"",
                               "\"The consistent responding rule was: \"," + rule})),
              std::string::npos);
    EXPECT_EQ(data.find("Moving"), std::string::npos);
    // Here the practice line follows the delay, whereas the raw head has it before the feedback
    // line.
    EXPECT_NE(data.find(Lines(
                  {"\"Latency Feedback Delay was: \",\"2000\"", "\"\"",
                   "\"No Practice Blocks were presented - participants began on the test blocks\"",
                   "\"\"", "\"\"", "\"\"", Stars})),
              std::string::npos);
}

TEST_F(Head_Fixture, RunTextsOfTheRawHeadAreTheStoredOnes) {
    // The data head writes what the lists show; the raw head what START kept (unset for a
    // disabled list).
    Start({.Run_Option = "Option6"}, [&] {
        // Both lists receive a text, but the checks below look only for the one from Combo2.
        screen.Edit_Text("Combo1", "5");
        screen.Edit_Text("Combo2", "Sample 1 then Sample 2");
        screen.Click("Option20");
    });
    EXPECT_NE(Raw().find(Lines({"\"Maximum Run of Same Sample was\",\"Sample 1 then Sample 2\""})),
              std::string::npos);
    EXPECT_NE(Data().find(Lines({"\"The Sample Parameter was Selected\""})), std::string::npos);
}

TEST_F(Head_Fixture, EveryStartAppendsAFreshHead) {
    Start({});
    // Taken before the second start, since Data returns everything written so far.
    const std::string first = Data();
    // A second screen on the same experiment and platform. The doubled text shows that a start
    // adds to the file instead of replacing it, and that the first start leaves nothing behind
    // that changes the second head.
    Setup_Screen again{experiment};
    again.Load();
    test::Fill_Setup(again, {});
    ASSERT_TRUE(again.Start_Experiment());
    EXPECT_EQ(Data(), first + first);
}

}  // namespace
}  // namespace kolt
