// The lock screen and the two practise-again screens.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/app.h"
#include "screens/lock_screen.h"
#include "screens/practise_again_screen.h"
#include "support/virtual_platform.h"

namespace kolt {
namespace {

// Members are built in the order they are declared, so the platform must come before the
// experiment that uses it, and the experiment before the screen. The empty configuration leaves
// the unlock code at its default, which the tests below show to be QOTB. The handler only counts,
// so a test can unlock the same screen several times.
struct Lock : ::testing::Test {
    Lock() : experiment(platform.platform, {}), screen(experiment) {
        screen.On_Unlocked([this] { ++unlocked; });
        screen.Load();
    }
    bool Box_Shown() const {
        return screen["Password_Box"].Visible && screen["Enter_Password"].Visible;
    }
    // Goes through the screen's own controls, so Q has to be pressed first: a click on the hidden
    // button does nothing and would look like a refused code.
    void Try(const std::string& typed) {
        screen.Edit_Text("Password_Box", typed);
        screen.Click("Enter_Password");
    }

    test::Virtual_Platform platform;
    Experiment experiment;
    Lock_Screen screen;
    int unlocked = 0;
};

TEST_F(Lock, OnlyQRevealsTheCodeBox) {
    EXPECT_FALSE(screen["Password_Box"].Visible);
    EXPECT_FALSE(screen["Enter_Password"].Visible);
    EXPECT_EQ(screen["Password_Box"].Kind, Control_Kind::Password_Box);
    for (int key : {int{'d'}, int{'k'}, int{' '}, int{'a'}, int{'w'}, 13, 27, int{'1'}})
        screen.Key_Press({key, false});
    EXPECT_FALSE(Box_Shown());
    screen.Click("Enter_Password");  // hidden: nothing happens
    EXPECT_EQ(unlocked, 0);
    // Each letter gets a new screen, because a box revealed by the small q would still be visible
    // when the capital is checked and would hide a failure.
    for (int key : {int{'q'}, int{'Q'}}) {
        Lock_Screen other(experiment);
        other.Key_Press({key, false});
        EXPECT_TRUE(other["Password_Box"].Visible && other["Enter_Password"].Visible) << char(key);
    }
    EXPECT_FALSE(screen.Close_Requested());
}

// The refused codes cover the empty text, mixed cases, a blank before or after, one letter too few
// or too many, and a zero in place of the letter O. After each of them the box must stay, so that
// another attempt can follow without pressing Q again.
TEST_F(Lock, OnlyTheCodeInCapitalsOrSmallLettersUnlocks) {
    screen.Key_Press({'q', false});
    for (const char* wrong : {"", "Qotb", "qOTB", " QOTB", "QOTB ", "QOT", "QOTBQ", "Q0TB"}) {
        Try(wrong);
        EXPECT_EQ(unlocked, 0) << '"' << wrong << '"';
        EXPECT_TRUE(Box_Shown());
    }
    Try("QOTB");
    EXPECT_EQ(unlocked, 1);
    Try("qotb");
    EXPECT_EQ(unlocked, 2);
    // Neither a wrong code nor an unlock with no records waiting may raise an alert.
    EXPECT_TRUE(platform.alerts.shown.empty());
}

// A code unlocks as it was written, all in capitals or all in small letters, in any script; any
// other mixing of cases does not.
TEST(Lock_Code, AConfiguredCodeUnlocksAsWrittenInCapitalsOrInSmallLetters) {
    // Accepted forms are the code itself, its capitals and its small letters. X2-b thus gives
    // X2-b, X2-B and x2-b, while x2-B matches none of them. Capitals can be longer than the code:
    // straße becomes STRASSE, so comparing letter by letter would not do, and Strasse is still
    // refused.
    const struct {
        const char* code;
        std::vector<std::string> unlock;
        std::vector<std::string> refuse;
    } cases[] = {
        {"MyCode",
         {"MyCode", "MYCODE", "mycode"},
         {"Mycode", "myCODE", "MyCode ", "MyCod", "MyC0de", ""}},
        {"X2-b", {"X2-b", "X2-B", "x2-b"}, {"x2-B"}},
        {"ÄRGER", {"ärger", "ÄRGER"}, {"Ärger", "ARGER", "aerger"}},
        {"σοφος", {"ΣΟΦΟΣ", "σοφος"}, {"Σοφος", "ΣΟΦΟΣ ", "sofos"}},
        {"straße", {"straße", "STRASSE"}, {"Strasse", "strase"}},
    };
    for (const auto& c : cases) {
        for (const auto& typed : c.unlock)
            EXPECT_TRUE(Lock_Screen::Unlocks(typed, c.code)) << c.code << ": " << typed;
        for (const auto& typed : c.refuse)
            EXPECT_FALSE(Lock_Screen::Unlocks(typed, c.code)) << c.code << ": " << typed;
    }
}

TEST_F(Lock, UnwrittenRecordsGetTheirChanceBeforeTheProgramEnds) {
    // Writes must be refused before the append, so that the record is still waiting when the code
    // is entered. The answers are queued ahead because the alerts come up inside the click: the
    // first, Try Again, fails and raises a second alert, which Cancel ends without unlocking.
    platform.files.refuse_writes = true;
    experiment.Files.Append(Data_File_Name, "kept\r\n");
    platform.alerts.Answer_Next(Alert_Answer::Try_Again);  // still refused
    platform.alerts.Answer_Next(Alert_Answer::Cancel);     // back to the lock screen
    screen.Key_Press({'Q', false});
    Try("QOTB");
    EXPECT_EQ(unlocked, 0);
    // Stops the test here if the count is wrong, since the next lines index into the list.
    ASSERT_EQ(platform.alerts.shown.size(), 2u);
    EXPECT_EQ(platform.alerts.shown[0].Text,
              "Records of this experiment could not be written to \"KOLT Data.csv\" (No space "
              "left on device). Mend that and choose Try Again to write them now. Continue ends "
              "the program without them; Cancel goes back to the lock screen.");
    EXPECT_EQ(platform.alerts.shown[0].Buttons, Alert_Buttons::Cancel_Try_Again_Continue);

    // The third alert appears although the disk now accepts writes: the user is asked before the
    // waiting record is tried again. The file must then hold the record exactly once, so the
    // failed attempts have left no copies behind.
    platform.files.refuse_writes = false;
    platform.alerts.Answer_Next(Alert_Answer::Try_Again);
    Try("QOTB");
    EXPECT_EQ(unlocked, 1);
    EXPECT_EQ(platform.files.Content(Data_File_Name), "kept\r\n");
    EXPECT_EQ(platform.alerts.shown.size(), 3u);

    // Continue ends the program without the records.
    platform.files.refuse_writes = true;
    // Uses the other file, so this lost record cannot be confused with the one already written.
    // Continue must unlock although writing is still refused.
    experiment.Files.Append(Summary_File_Name, "lost\r\n");
    platform.alerts.Answer_Next(Alert_Answer::Continue);
    Try("qotb");
    EXPECT_EQ(unlocked, 2);
}

// Checks the way from the configuration to the end of the program. With Open configured, the
// default QOTB no longer works, and OPEN passes as the code in capitals. The reference to the
// screen is used across both attempts, so the wrong code must leave the same screen open.
TEST(Lock_App, TheUnlockCodeEndsTheProgram) {
    test::Virtual_Platform platform;
    Program_Config config;
    config.Unlock_Code = "Open";
    App app(platform.platform, config);
    app.Open(Screen_Id::Lock);
    Screen& lock = *app.Current();
    lock.Key_Press({'q', false});
    lock.Edit_Text("Password_Box", "QOTB");
    lock.Click("Enter_Password");
    EXPECT_FALSE(app.Quitting());
    lock.Edit_Text("Password_Box", "OPEN");
    lock.Click("Enter_Password");
    EXPECT_TRUE(app.Quitting());
}

// The results are chosen so that each block misses one criterion: 75 is below the 80 percent
// wanted, and 2100 is above the 2000 milliseconds allowed. All four differ, so a label that
// swapped the two blocks, or scores and times, would show it.
struct Practise_Again : ::testing::Test {
    Practise_Again() : experiment(platform.platform, {}) {
        experiment.Settings.Min_Percent_Correct = 80;
        experiment.Settings.Max_Median_Latency = 2000;
        experiment.Settings.Consistent_First = 1;
        experiment.Practice.Consistent_Practice_Percent = 75;
        experiment.Practice.Inconsistent_Practice_Percent = 90;
        experiment.Practice.Consistent_Practice_Median = 1800;
        experiment.Practice.Inconsistent_Practice_Median = 2100;
    }
    std::unique_ptr<Practise_Again_Screen> Open(Practise_Again_Kind kind) {
        auto screen = std::make_unique<Practise_Again_Screen>(experiment, kind);
        screen->Load();
        return screen;
    }
    // The pointer stays valid when the vector grows, because only the owning pointers move and not
    // the screens they own. The screen lives until the fixture is destroyed.
    Practise_Again_Screen* Open_Kept(Practise_Again_Kind kind) {
        return kept.emplace_back(Open(kind)).get();
    }

    test::Virtual_Platform platform;
    Experiment experiment;
    // Declared last, so the screens are destroyed before the experiment they were built on.
    std::vector<std::unique_ptr<Practise_Again_Screen>> kept;
};

TEST_F(Practise_Again, ShowsTheCriteriaAndTheLastResults) {
    for (const auto kind : {Practise_Again_Kind::Practice, Practise_Again_Kind::Training}) {
        Practise_Again_Screen& screen = *Open_Kept(kind);
        EXPECT_EQ(screen["Label2"].Text,
                  "Your percentage accuracy correct scores must above 80% correct.");
        EXPECT_EQ(screen["Label3"].Text,
                  "Your median response times must less than: 2000 milliseconds.");
        EXPECT_EQ(screen["Label4"].Text, "Your recent results are shown below:");
        EXPECT_EQ(screen["Label5"].Text, "Your two accuracy scores were: 75 and 90");
        EXPECT_EQ(screen["Label6"].Text, "Your two median response times were: 1800 and 2100");
        EXPECT_EQ(screen["Command1"].Text,
                  "Click Here When You are Ready to Start the Practice Again");
        EXPECT_FALSE(screen.Close_Requested());
    }
    // Fractions must appear as they are, whereas 80 and 2000 above are shown without decimals. The
    // changes come before a new screen is opened, since that is the one whose labels are read.
    experiment.Settings.Min_Percent_Correct = 82.5;
    experiment.Settings.Max_Median_Latency = 1999.5;
    experiment.Practice.Inconsistent_Practice_Percent.reset();
    experiment.Practice.Inconsistent_Practice_Median.reset();
    Practise_Again_Screen& training = *Open_Kept(Practise_Again_Kind::Training);
    EXPECT_EQ(training["Label2"].Text,
              "Your percentage accuracy correct scores must above 82.5% correct.");
    EXPECT_EQ(training["Label3"].Text,
              "Your median response times must less than: 1999.5 milliseconds.");
    // No inconsistent block ran: nothing after " and ".
    EXPECT_EQ(training["Label5"].Text, "Your two accuracy scores were: 75 and ");
    EXPECT_EQ(training["Label6"].Text, "Your two median response times were: 1800 and ");
}

TEST_F(Practise_Again, WarningOnlyOnThePracticeScreenWithTheIncompatibleTask) {
    const struct {
        Practise_Again_Kind kind;
        int incompatible_task;
        bool warned;
    } cases[] = {
        {Practise_Again_Kind::Practice, 1, true},
        {Practise_Again_Kind::Practice, 0, false},
        {Practise_Again_Kind::Training, 1, false},
        {Practise_Again_Kind::Training, 0, false},
    };
    for (const auto& c : cases) {
        experiment.Settings.Incompatible_Task = c.incompatible_task;
        Practise_Again_Screen& screen = *Open_Kept(c.kind);
        EXPECT_EQ(screen["IT_Warning"].Visible, c.warned) << c.incompatible_task;
    }
    // The last case left Incompatible_Task at 0, so this also shows that the warning has its text
    // while it is hidden. Searching backwards from position 0 can match only at the start, which
    // makes the result 0 a test for the prefix.
    EXPECT_EQ((*Open(Practise_Again_Kind::Practice))["IT_Warning"].Text.rfind(
                  "IMPORTANT: DURING THE NEXT PHASE HALF", 0),
              0u);
}

// The practice screen restarts with whichever block comes first in the settings, while the
// training screen opens Training whatever the order.
TEST_F(Practise_Again, ButtonOpensTheBlockThatStartsThePracticeAgain) {
    const struct {
        Practise_Again_Kind kind;
        int consistent_first;
        Block_Key next;
    } cases[] = {
        {Practise_Again_Kind::Practice, 1, Block_Key::Con_Prac},
        {Practise_Again_Kind::Practice, 0, Block_Key::Incon_Prac},
        {Practise_Again_Kind::Training, 0, Block_Key::Training},
        {Practise_Again_Kind::Training, 1, Block_Key::Training},
    };
    for (const auto& c : cases) {
        experiment.Settings.Consistent_First = c.consistent_first;
        // Keeps the two settings opposite, so that exactly one kind of block comes first in each
        // case.
        experiment.Settings.Inconsistent_First = 1 - c.consistent_first;
        Practise_Again_Screen& screen = *Open_Kept(c.kind);
        std::vector<Block_Key> opened;
        screen.On_Practise_Again([&](Block_Key key) { opened.push_back(key); });
        screen.Key_Press({'d', false});
        screen.Key_Press({' ', true});  // a held space bar is no press
        EXPECT_TRUE(opened.empty());
        screen.Click("Command1");
        screen.Key_Press({' ', false});  // the button has the focus: the space bar presses it
        // Two entries are expected, one from the click and one from the space bar; the d and the
        // held space bar before them must have added none.
        EXPECT_EQ(opened, (std::vector<Block_Key>{c.next, c.next}));
    }
}

}  // namespace
}  // namespace kolt
