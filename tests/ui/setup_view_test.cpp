/*
 * Drives the setup screen through its real Qt widgets, with simulated keys and clicks, and checks
 * what reaches the model, the run settings and the data file. Each test builds a Program over its
 * own temporary folder, starts it at the setup screen and works on the view it returns. Input
 * travels from widget to model as it is typed, while a change made straight in the model reaches
 * the widgets through Sync. The last test also compares grabbed pictures of the view while a modal
 * question is open.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <map>
#include <vector>

#include "setup/setup_screen.h"
#include "support/virtual_platform.h"
#include "ui/find_widget.h"
#include "ui/program.h"

namespace kolt {
namespace {

TEST(Setup_View, TypedSetupAndStartWriteTheDataFileHead) {
    // Declared before the program so that it is destroyed after it: the folder outlives everything
    // that writes into it.
    test::Temp_Folder_Files folder;
    Program program(folder.Folder(), Program_Config{}, std::make_unique<Null_Marker_Port>());
    program.Start(Screen_Id::Setup);
    Screen_View& view = *program.View();
    EXPECT_EQ(view.objectName(), "Form3");

    // Clearing first matters because key clicks add to whatever text the box already holds. Typing
    // key by key, rather than setting the text, takes the same path as a researcher's input.
    const auto type = [&](const std::string& name, const QString& text) {
        QLineEdit* edit = Find<QLineEdit>(view, name);
        edit->clear();
        QTest::keyClicks(edit, text);
    };
    type("Subject_Name_Box", "P01");
    // Rows count from 1, as the stimulus lists do: row 6 types "bad6", which is read back below at
    // index 6, not 5.
    for (int r = 1; r <= 6; ++r) {
        type(Setup_Screen::Sample1_Box(r), QString("pleasant%1").arg(r));
        type(Setup_Screen::Sample2_Box(r), QString("unpleasant%1").arg(r));
        type(Setup_Screen::Target1_Box(r), QString("good%1").arg(r));
        type(Setup_Screen::Target2_Box(r), QString("bad%1").arg(r));
    }
    type("Response1_text_box", "similar");
    type("Response2_text_box", "opposite");
    type("Min_Percent_Correct_Box", "80");
    type("Max_Median_Latency_Box", "2000");
    type("Max_Exposures_Box", "3");
    for (const char* option :
         {"Option14", "Option3", "Option1", "Option11", "Option12", "Option5", "Option7"})
        QTest::mouseClick(Find<QRadioButton>(view, option), Qt::LeftButton);
    // The widgets mirror the screen: one option of a frame at a time, and the run list enabled.
    EXPECT_TRUE(Find<QRadioButton>(view, "Option5")->isChecked());
    EXPECT_TRUE(view.findChild<QWidget*>("Combo1")->isEnabled());
    EXPECT_FALSE(view.findChild<QWidget*>("Combo2")->isEnabled());

    QTest::mouseClick(Find<QPushButton>(view, "Start_Experiment"), Qt::LeftButton);

    const std::string head = folder.Content(Data_File_Name);
    // Text fields are written in quotes and numbers without them, so the typed "80" must come out
    // as a bare 80. Each line ends in CR LF.
    EXPECT_NE(head.find("\"Subject Name: \",\"P01\"\r\n"), std::string::npos);
    EXPECT_NE(head.find("\"Minimum Percent Correct Practice Criterion was: \",80\r\n"),
              std::string::npos);
    EXPECT_EQ(program.Core().Run().Settings.Number_Of_Samples, 6);
    EXPECT_EQ(Text_Of(program.Core().Run().Settings.Target2_Stimuli[6]), "bad6");
}

TEST(Setup_View, LengthLimitsBoundTypingButShowAProgramsTextWhole) {
    test::Temp_Folder_Files folder;
    Program program(folder.Folder(), Program_Config{}, std::make_unique<Null_Marker_Port>());
    program.Start(Screen_Id::Setup);
    Screen_View& view = *program.View();
    // As Load File does: a criterion longer than its box's typing limit.
    view.Model().Edit_Text("Min_Percent_Correct_Box", "0.55");
    // The edit above went to the model alone; this carries it into the widget.
    view.Sync();
    EXPECT_EQ(Find<QLineEdit>(view, "Min_Percent_Correct_Box")->text(), "0.55");
    QLineEdit* exposures = Find<QLineEdit>(view, "Max_Exposures_Box");
    // Four keys go in and the box keeps the first two, so both widget and model hold "12". The
    // model has it without a Sync, since typing reports itself.
    QTest::keyClicks(exposures, "1234");
    EXPECT_EQ(exposures->text(), "12");
    EXPECT_EQ(view.Model()["Max_Exposures_Box"].Text, "12");
}

// A check box that clears and locks options asks to confirm it over the screen as it now stands:
// while the question is up, the options are shown unselected and locked, in the widgets and in
// the picture, which is then the picture the screen keeps once the answer is Yes. After No the
// options come back unlocked and still unselected.
TEST(Setup_View, ACheckBoxAsksOverTheOptionsItClearsAndLocks) {
    using namespace Setup_Controls;
    struct Case {
        const char* check_box;
        std::vector<const char*> selected;  // by the researcher before the check box
        std::vector<const char*> locked;    // by the check box
    };
    const Case cases[] = {
        {Training_Check,
         {Consistent_First_Option, Six_Test_Blocks_Option},
         {Consistent_First_Option, Inconsistent_First_Option, Two_Test_Blocks_Option,
          Four_Test_Blocks_Option, Six_Test_Blocks_Option, Incompatible_Task_Check}},
        {Incompatible_Task_Sequence_Check,
         {Trial_Type_Run_Option},
         {Trial_Type_Run_Option, Sample_Run_Option, Trial_Type_Run_List, Sample_Run_List}},
    };
    // Two check boxes with two answers make four runs, each with a fresh program so that no
    // selection or lock carries over.
    for (const Case& c : cases)
        for (const QMessageBox::ButtonRole answer : {QMessageBox::YesRole, QMessageBox::NoRole}) {
            SCOPED_TRACE(std::string(c.check_box) +
                         (answer == QMessageBox::YesRole ? ", Yes" : ", No"));
            test::Temp_Folder_Files folder;
            Program program(folder.Folder(), Program_Config{},
                            std::make_unique<Null_Marker_Port>());
            program.Start(Screen_Id::Setup);
            Screen_View& view = *program.View();
            for (const char* option : c.selected)
                QTest::mouseClick(Find<QRadioButton>(view, option), Qt::LeftButton);
            // Grabs the whole view and cuts out the widget's rectangle, moved into the view's
            // coordinates, so the picture is what the screen shows at that place.
            const auto shown = [&](const char* name) {
                QWidget* w = Find<QWidget>(view, name);
                return view.grab().toImage().copy(QRect(w->mapTo(&view, QPoint(0, 0)), w->size()));
            };
            std::map<std::string, QImage> before;
            for (const char* option : c.selected) {
                ASSERT_TRUE(Find<QRadioButton>(view, option)->isChecked()) << option;
                before[option] = shown(option);
            }

            // The question, as the researcher sees it: the widgets' state and their picture.
            struct Seen {
                bool checked = false;
                bool enabled = false;
                QImage picture;
            };
            std::map<std::string, Seen> asked;
            // Makes the timer's work happen once: a later tick must neither overwrite what was
            // recorded nor click again.
            bool answered = false;
            QTimer answerer;
            QObject::connect(&answerer, &QTimer::timeout, [&] {
                // Null until the question is up; the tick then does nothing and the next one, 10
                // ms later, looks again.
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (box == nullptr || answered) return;
                answered = true;
                for (const char* name : c.locked) {
                    QWidget* w = Find<QWidget>(view, name);
                    auto* button = qobject_cast<QAbstractButton*>(w);
                    // Recorded before any button is clicked, since the answer changes the options.
                    // A run list is no button and counts as unchecked.
                    asked[name] = {button != nullptr && button->isChecked(), w->isEnabled(),
                                   shown(name)};
                }
                // Finds the button by its role, so the test does not depend on its wording.
                for (QAbstractButton* b : box->buttons())
                    if (box->buttonRole(b) == answer) b->click();
            });
            // Must run before the click below: that click returns only after the question is
            // answered, and the timer fires inside the question's own event loop.
            answerer.start(10);
            QTest::mouseClick(Find<QCheckBox>(view, c.check_box), Qt::LeftButton);
            answerer.stop();
            // Stops here if no question came up. Otherwise asked would be empty, and its default
            // entries, unchecked and disabled, would pass the checks below without anything having
            // been seen.
            ASSERT_TRUE(answered);

            const bool yes = answer == QMessageBox::YesRole;
            EXPECT_EQ(Find<QCheckBox>(view, c.check_box)->isChecked(), yes);
            for (const char* name : c.locked) {
                SCOPED_TRACE(name);
                EXPECT_FALSE(asked[name].checked);
                EXPECT_FALSE(asked[name].enabled);
                QWidget* w = Find<QWidget>(view, name);
                auto* button = qobject_cast<QAbstractButton*>(w);
                EXPECT_FALSE(button != nullptr && button->isChecked());
                // No unlocks the option buttons; a run list stays locked until its option is
                // chosen.
                if (yes) {
                    EXPECT_FALSE(w->isEnabled());
                    EXPECT_TRUE(asked[name].picture == shown(name));
                } else if (button != nullptr) {
                    EXPECT_TRUE(w->isEnabled());
                }
                // Only the options selected beforehand have an earlier picture. It must differ
                // from the one under the question, which shows that the cleared state was really
                // painted and not just set.
                if (before.count(name)) {
                    EXPECT_FALSE(asked[name].picture == before[name]);
                }
            }
        }
}

}  // namespace
}  // namespace kolt
