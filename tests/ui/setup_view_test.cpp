#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "setup/setup_screen.h"
#include "support/virtual_platform.h"
#include "ui/find_widget.h"
#include "ui/program.h"

namespace kolt {
namespace {

TEST(Setup_View, TypedSetupAndStartWriteTheDataFileHead) {
    test::Temp_Folder_Files folder;
    Program program(folder.Folder(), Program_Config{}, std::make_unique<Null_Marker_Port>());
    program.Start(Screen_Id::Setup);
    Screen_View& view = *program.View();
    EXPECT_EQ(view.objectName(), "Form3");

    const auto type = [&](const std::string& name, const QString& text) {
        QLineEdit* edit = Find<QLineEdit>(view, name);
        edit->clear();
        QTest::keyClicks(edit, text);
    };
    type("Subject_Name_Box", "P01");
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
    view.Sync();
    EXPECT_EQ(Find<QLineEdit>(view, "Min_Percent_Correct_Box")->text(), "0.55");
    QLineEdit* exposures = Find<QLineEdit>(view, "Max_Exposures_Box");
    QTest::keyClicks(exposures, "1234");
    EXPECT_EQ(exposures->text(), "12");
    EXPECT_EQ(view.Model()["Max_Exposures_Box"].Text, "12");
}

}  // namespace
}  // namespace kolt
