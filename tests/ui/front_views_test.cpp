// The start, lock and practise-again screens on real widgets, and the way from the start screen
// through "Load File" of the example settings file to START. With KOLT_SHOTS set to a folder,
// the tests also save pictures of the screens there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <filesystem>

#include "support/virtual_platform.h"
#include "ui/find_widget.h"
#include "ui/program.h"

namespace kolt {
namespace {

void Shot(Screen_View& view, const char* name) {
    const QByteArray folder = qgetenv("KOLT_SHOTS");
    if (folder.isEmpty()) return;
    view.grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
}

struct Front_View : ::testing::Test {
    test::Temp_Folder_Files folder;
    Program program{folder.Folder(), Program_Config{}, std::make_unique<Null_Marker_Port>()};
    Front_View() { program.Set_Show_Windows(false); }
    Screen_View& View() { return *program.View(); }
};

TEST_F(Front_View, StartScreenAnimatesAndAKeyLeadsToTheSetupScreenAndTheSample) {
    std::filesystem::copy_file(std::string(KOLT_ASSETS_DIR) + "/settings/sample",
                               folder.Folder() / "sample");
    program.Start(Screen_Id::Start);
    EXPECT_EQ(View().objectName(), "Form2");
    QLabel* word = Find<QLabel>(View(), "Label1");
    EXPECT_TRUE(word->isHidden());
    // The timers drive the model, and the view follows: the first word drops in from above
    // and stands at its place, where the view shows it while the other words come in. A busy
    // machine may catch up the ticks of the whole drop at once, so the test waits for where
    // the word ends, not for a move it could miss; the bound only guards against a hang.
    // The drop's first step past its limit of 360 twips, held for seconds.
    constexpr int Word_Stands_At_Twips = 400;
    const Control& model = program.Core().Current()->operator[]("Label1");
    const auto at_place = [&] {
        // The screen's twips are scaled whole into the area the view lays its controls in.
        const double shown_at =
            Word_Stands_At_Twips * word->parentWidget()->height() / double(Screen_Height_Twips);
        return !word->isHidden() && model.Place.Top == Word_Stands_At_Twips &&
               std::abs(word->y() - shown_at) <= 1.0;
    };
    EXPECT_TRUE(QTest::qWaitFor(at_place, 60'000))
        << "the word at " << model.Place.Top << " twips, shown at " << word->y() << " px";
    // The pictures are found beside the executable.
    EXPECT_TRUE(std::filesystem::exists(program.Core().Run().Config.Picture_Folder +
                                        "/start_picture_1.png"));
    Shot(View(), "start_early");

    QTest::keyClick(&View(), Qt::Key_A);
    Screen_View& setup = View();
    ASSERT_EQ(setup.objectName(), "Form3");

    QLineEdit* name = Find<QLineEdit>(setup, "Read_File_Name");
    name->selectAll();
    QTest::keyClicks(name, "sample");
    QTest::mouseClick(Find<QPushButton>(setup, "Load_File_Button"), Qt::LeftButton);
    EXPECT_EQ(Find<QLineEdit>(setup, "Sample1_text_box")->text(), "apple");
    EXPECT_EQ(Find<QLineEdit>(setup, "Max_Median_Latency_Box")->text(), "2000");
    Shot(setup, "setup_loaded");
    QLineEdit* subject = Find<QLineEdit>(setup, "Subject_Name_Box");
    QTest::keyClicks(subject, "P01");
    QTest::mouseClick(Find<QPushButton>(setup, "Start_Experiment"), Qt::LeftButton);
    EXPECT_NE(folder.Content(Data_File_Name).find("\"Subject Name: \",\"P01\""), std::string::npos);
}

TEST_F(Front_View, LockScreenShowsTheCodeBoxOnQAndEndsOnTheCode) {
    program.Start(Screen_Id::Lock);
    ASSERT_EQ(View().objectName(), "Form4");
    QLineEdit* box = Find<QLineEdit>(View(), "Password_Box");
    QPushButton* enter = Find<QPushButton>(View(), "Enter_Password");
    EXPECT_TRUE(box->isHidden());
    QTest::keyClick(&View(), Qt::Key_D);
    EXPECT_TRUE(box->isHidden());
    QTest::keyClick(&View(), Qt::Key_Q);
    EXPECT_FALSE(box->isHidden());
    EXPECT_FALSE(enter->isHidden());
    EXPECT_EQ(box->echoMode(), QLineEdit::Password);
    // The window system cannot close it.
    EXPECT_FALSE(View().close());

    QTest::keyClicks(box, "QOTX");
    QTest::mouseClick(enter, Qt::LeftButton);
    EXPECT_FALSE(program.Core().Quitting());
    Shot(View(), "lock");
    box->selectAll();
    QTest::keyClicks(box, "QOTB");
    QTest::mouseClick(enter, Qt::LeftButton);
    EXPECT_TRUE(program.Core().Quitting());
}

// The lock screen refuses the window system's close requests; the unlock code must still end
// the program's event loop.
TEST(Front_View_Program, TheUnlockCodeEndsTheEventLoop) {
    test::Temp_Folder_Files folder;
    Program program{folder.Folder(), Program_Config{}, std::make_unique<Null_Marker_Port>()};
    program.Start(Screen_Id::Lock);
    Screen_View& view = *program.View();
    QTimer::singleShot(0, [&] {
        QTest::keyClick(&view, Qt::Key_Q);
        QTest::keyClicks(Find<QLineEdit>(view, "Password_Box"), "QOTB");
        QTest::mouseClick(Find<QPushButton>(view, "Enter_Password"), Qt::LeftButton);
    });
    // A watchdog against a hang, never reached.
    QTimer::singleShot(60'000, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

TEST_F(Front_View, PractiseAgainScreenShowsItsTextsAndTheButtonGoesOn) {
    Experiment& run = program.Core().Run();
    run.Settings.Min_Percent_Correct = 82.5;
    run.Settings.Max_Median_Latency = 2000;
    run.Settings.Incompatible_Task = 1;
    run.Settings.Consistent_First = 1;
    run.Practice.Consistent_Practice_Percent = 75;
    run.Practice.Inconsistent_Practice_Percent = 90;
    run.Practice.Consistent_Practice_Median = 1800;
    run.Practice.Inconsistent_Practice_Median = 2100;
    program.Start(Screen_Id::Practise_Again_Practice);
    ASSERT_EQ(View().objectName(), "Form14");
    EXPECT_EQ(Find<QLabel>(View(), "Label2")->text(),
              "Your percentage accuracy correct scores must above 82.5% correct.");
    EXPECT_EQ(Find<QLabel>(View(), "Label5")->text(), "Your two accuracy scores were: 75 and 90");
    EXPECT_FALSE(Find<QLabel>(View(), "IT_Warning")->isHidden());
    EXPECT_FALSE(View().close());
    Shot(View(), "practise_again");
    // The space bar is the button: the pair begins again with the consistent practice block.
    QTest::keyClick(&View(), Qt::Key_Space);
    EXPECT_FALSE(program.Core().Quitting());
    EXPECT_EQ(View().objectName(), "Form6");
}

}  // namespace
}  // namespace kolt
