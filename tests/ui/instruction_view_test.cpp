#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <cstdlib>

#include "support/virtual_platform.h"
#include "ui/checks/qt_layout_check.h"
#include "ui/program.h"
#include "ui/widgets/bounded_document.h"

namespace kolt {
namespace {

// Keeps the value of the progress bar at every paint it gets.
class Paint_Recorder final : public QObject {
  public:
    explicit Paint_Recorder(QProgressBar* bar) : bar_(bar) { bar->installEventFilter(this); }
    std::vector<int> values;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == bar_ && event->type() == QEvent::Paint) values.push_back(bar_->value());
        return false;
    }

  private:
    QProgressBar* bar_;
};

// Saves what the screen shows when KOLT_SCREENSHOT_DIR names a folder.
void Screenshot(QWidget& view, const char* name) {
    if (const char* folder = std::getenv("KOLT_SCREENSHOT_DIR"))
        view.grab().save(QString("%1/%2.png").arg(folder, name));
}

TEST(Instruction_View, LoadFileSetUpWithRepaintsAndPrepare) {
    test::Temp_Folder_Files folder;
    Program program(folder.Folder(), Program_Config{}, std::make_unique<Null_Marker_Port>());
    Experiment_Settings& s = program.Core().Run().Settings;
    // The slowest set-up: a maximum run of 2 samples with 12 exemplars.
    s.Number_Of_Samples = 12;
    s.Max_Run_Samples_Option = 1;
    s.Max_Run_Setting = 3;
    s.Consistent_First = 1;
    s.Number_Of_Test_Blocks = 6;
    program.Start(Screen_Id::Instruction);
    Screen_View& view = *program.View();
    ASSERT_EQ(view.objectName(), "Form1");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    // The box shows the picture its check decoded and handed back.
    const std::string picture = (folder.Folder() / "picture.png").string();
    QImage blue(60, 40, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    ASSERT_TRUE(blue.save(QString::fromStdString(picture)));
    ASSERT_TRUE(folder.Replace("instructions.html",
                               "<html><body><p>Press <b>d</b> for similar and <b>k</b> for "
                               "opposite.<img src=\"" +
                                   picture + "\"></p></body></html>"));
    auto* file_name = view.findChild<QLineEdit*>("Text1");
    ASSERT_NE(file_name, nullptr);
    file_name->clear();
    QTest::keyClicks(file_name, "instructions.html");
    QTest::mouseClick(view.findChild<QPushButton*>("Command1"), Qt::LeftButton);
    auto* box = view.findChild<QTextEdit*>("RichTextBox1");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->toPlainText(), QString("Press d for similar and k for opposite.") +
                                      QChar::ObjectReplacementCharacter);
    const auto shown_in_box = [&] {
        return static_cast<Bounded_Document*>(box->document())
            ->Shown(QString::fromStdString(picture));
    };
    ASSERT_NE(shown_in_box(), nullptr);
    EXPECT_EQ(shown_in_box()->Pixels.toImage().pixel(30, 20), QColor(Qt::blue).rgb());
    // The pictures came to the box with its text: a check of another text since, and the box
    // mirrored again, leave them shown.
    ASSERT_EQ(Qt_Layout_Check()
                  .Try("<p>Another <img src=\"" + picture + "\" width=10></p>", true)
                  .Outcome,
              Layout_Check_Outcome::Fits);
    view.Sync();
    ASSERT_NE(shown_in_box(), nullptr);
    EXPECT_EQ(shown_in_box()->Pixels.toImage().pixel(30, 20), QColor(Qt::blue).rgb());

    auto* bar = view.findChild<QProgressBar*>("ProgressBar1");
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isVisible());
    Paint_Recorder paints(bar);
    auto* set_up = view.findChild<QPushButton*>("Command4");
    Screenshot(view, "instruction_screen_loaded");
    QTest::mouseClick(set_up, Qt::LeftButton);

    EXPECT_TRUE(program.Core().Run().Block_Sequences_Built);
    // The bar was painted while the builder ran, with its progress; now it is hidden again.
    ASSERT_FALSE(paints.values.empty());
    EXPECT_TRUE(
        std::any_of(paints.values.begin(), paints.values.end(), [](int v) { return v > 0; }));
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(set_up->isEnabled());

    QTest::mouseClick(view.findChild<QPushButton*>("Command2"), Qt::LeftButton);
    for (const char* hidden : {"Text1", "Command1", "Command2", "Command4"})
        EXPECT_FALSE(view.findChild<QWidget*>(hidden)->isVisible()) << hidden;
    EXPECT_TRUE(view.findChild<QWidget*>("Command3")->isVisible());
    EXPECT_TRUE(box->isVisible());
    // The participant cannot close the prepared screen through the window system.
    EXPECT_FALSE(view.close());
    EXPECT_TRUE(view.isVisible());
    Screenshot(view, "instruction_screen_prepared");
}

}  // namespace
}  // namespace kolt
