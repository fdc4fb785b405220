// The block screen in the real widgets: the view shows the engine's state and hands it the
// participant's 'd', 'k' and space bar, through a whole block to its feedback.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "block/block_screen.h"
#include "support/block_run.h"
#include "ui/checks/qt_picture_check.h"
#include "ui/widgets/screen_view.h"

namespace kolt {
namespace {

struct Block_View : ::testing::Test {
    test::Block_Run run{test::Block_Settings(6)};
    std::unique_ptr<Screen_View> view;

    void SetUp() override {
        run.Open();
        view = std::make_unique<Screen_View>(run.Screen());
        view->resize(1024, 768);
    }
    // Time passes; the program's view follows every timer firing.
    void Advance(std::int64_t ms) {
        run.outside.time.Advance(ms);
        view->Sync();
    }
    QLabel* Label(const char* name) {
        auto* label = view->findChild<QLabel*>(name);
        EXPECT_NE(label, nullptr) << name;
        return label;
    }
    bool Shown(const char* name) { return Label(name)->isVisibleTo(view.get()); }
    QString Text(const char* name) { return Label(name)->text(); }
    // What a person reads off the widgets: a word goes with targets of its own set under
    // "similar".
    char Right_Key() {
        const bool same_sets = Text("Sample").at(1) == Text("Target").at(1);
        return (Text("Left_Res") == "similar") == same_sets ? 'd' : 'k';
    }
    void Key(char key) { QTest::keyClick(view.get(), key); }
    void Shot(const char* name) {
        if (const char* folder = std::getenv("KOLT_SCREENSHOTS"))
            view->grab().save(QString("%1/%2.png").arg(folder, name));
    }
};

TEST_F(Block_View, KeysReachTheEngineAndTheWidgetsShowItsState) {
    EXPECT_EQ(view->objectName(), "Form6");
    Key(' ');  // before the instructions: nothing
    Advance(500);
    EXPECT_TRUE(Shown("Instruct1"));
    EXPECT_TRUE(Shown("Instruct2"));
    EXPECT_EQ(Text("Instruct2"), "PRESS SPACE BAR TO START");
    Shot("block-instructions");
    Key(' ');
    Advance(100);
    EXPECT_FALSE(Shown("Instruct1"));
    Advance(400);
    ASSERT_TRUE(Shown("Label1"));
    EXPECT_EQ(Text("Label1"), "PRESS 'd' FOR");
    EXPECT_FALSE(Text("Sample").isEmpty());
    EXPECT_FALSE(Text("Target").isEmpty());

    // The first trial: the wrong key brings the red X, the right one ends the trial.
    Shot("block-trial");
    Key(Right_Key() == 'd' ? 'k' : 'd');
    EXPECT_TRUE(Shown("Error_X"));
    Shot("block-red-x");
    Advance(300);
    Key(Right_Key());
    EXPECT_TRUE(Text("Target").isEmpty());
    Advance(200);
    EXPECT_FALSE(Shown("Error_X"));
    Advance(200);
    for (int trial = 2; trial <= 24; ++trial) {
        ASSERT_FALSE(Text("Target").isEmpty()) << trial;
        Advance(500);
        Key(Right_Key());
        Advance(400);
    }
    EXPECT_TRUE(Shown("Percent"));
    EXPECT_EQ(Text("Percent"), "96%.");
    EXPECT_EQ(Text("Median_Label"), "500 milliseconds.");
    EXPECT_FALSE(Shown("Left_Res"));
    Shot("block-feedback");
    EXPECT_TRUE(run.opened.empty());
    Key(' ');
    const Next_Screen next{Screen_Id::Block, Block_Key::Incon_Prac};
    EXPECT_EQ(run.opened, std::vector<Next_Screen>{next});
}

// A key that types no character (a modifier, Caps Lock, an arrow, a function key) is no key
// press: in a trial it writes no marker, shows no red X and leaves the trial to be answered.
// A control key with a letter types a control character, never that letter.
TEST_F(Block_View, OnlyTheCharacterAKeyTypesCounts) {
    Advance(500);
    Key(' ');
    Advance(500);
    ASSERT_EQ(run.Screen().Phase(), Block_Phase::Trial);
    const std::size_t markers = run.outside.port.markers.size();
    for (Qt::Key key :
         {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt, Qt::Key_CapsLock, Qt::Key_Left, Qt::Key_F1})
        QTest::keyClick(view.get(), key);
    EXPECT_FALSE(Shown("Error_X"));
    EXPECT_EQ(run.outside.port.markers.size(), markers);

    // Control with the right key, as the keyboard delivers it, is another key.
    const char right = Right_Key();
    QKeyEvent control(QEvent::KeyPress, right == 'd' ? Qt::Key_D : Qt::Key_K, Qt::ControlModifier,
                      QString(QChar(right & 0x1f)));
    QApplication::sendEvent(view.get(), &control);
    EXPECT_TRUE(Shown("Error_X"));
    EXPECT_EQ(run.outside.port.Codes().back(), 0);
    Key(right);
    EXPECT_EQ(run.State().Trials[1].Accuracy, "Wrong");
}

// A held key's repeats, as the X server sends them and whether Qt marks them or not, reach the
// engine as repeats by the key's own code and times: the key answers its trial once, and the
// next trial, which comes while it is held, not at all.
TEST_F(Block_View, AHeldKeyAnswersOnceWhateverQtMarks) {
    Advance(500);
    Key(' ');
    Advance(500);
    ASSERT_EQ(run.Screen().Phase(), Block_Phase::Trial);
    const char right = Right_Key();
    const std::size_t markers = run.outside.port.markers.size();
    const auto send = [&](QEvent::Type type, std::uint32_t ms, bool qt_repeat = false) {
        QKeyEvent key(type, right == 'd' ? Qt::Key_D : Qt::Key_K, Qt::NoModifier,
                      right == 'd' ? 40u : 45u, 0, 0, QString(QChar(right)), qt_repeat);
        key.setTimestamp(ms);
        QApplication::sendEvent(view.get(), &key);
    };
    send(QEvent::KeyPress, 7'000);
    Advance(400);
    ASSERT_EQ(run.Screen().Phase(), Block_Phase::Trial);
    send(QEvent::KeyRelease, 7'660, true);
    send(QEvent::KeyPress, 7'660, true);
    send(QEvent::KeyRelease, 7'700);
    send(QEvent::KeyPress, 7'700);
    send(QEvent::KeyPress, 7'740);
    const auto codes = run.outside.port.Codes();
    ASSERT_EQ(codes.size(), markers + 4);  // the key's 0 and 88, the next onset's 0 and type
    EXPECT_EQ(codes[markers + 1], 88);
    EXPECT_EQ(run.State().Trial_Number, 2);
    send(QEvent::KeyRelease, 7'750);
    send(QEvent::KeyPress, 7'900);  // pressed again: an answer (right or wrong) to the trial
    EXPECT_EQ(run.outside.port.Codes().size(), markers + 6);
}

// The participant's keys go to the window, never to a child widget that could take them.
TEST_F(Block_View, TheWindowKeepsTheKeyboardFocus) {
    view->Show_Full_Screen();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    Advance(500);
    for (QWidget* child : view->findChildren<QWidget*>())
        EXPECT_EQ(child->focusPolicy(), Qt::NoFocus) << child->objectName().toStdString();
    EXPECT_EQ(QApplication::focusWidget(), view.get());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(run.Screen().Phase(), Block_Phase::Starting);
}

// The inconsistent practice block of the incompatible task with 10 exemplars: each trial takes
// its keys in a key box of its own, and the participant's keys at the window reach it.
TEST(Block_View_Inconsistent, KeysAtTheWindowReachTheTrialsOwnKeyBox) {
    Experiment_Settings settings = test::Block_Settings(10);
    settings.Incompatible_Task = 1;
    test::Block_Run run(settings, Block_Key::Incon_Prac);
    run.Open();
    Screen_View view(run.Screen());
    view.resize(1024, 768);
    const auto advance = [&](std::int64_t ms) {
        run.outside.time.Advance(ms);
        view.Sync();
    };
    EXPECT_EQ(view.objectName(), "Form7");
    QWidget* main_box = view.findChild<QWidget*>("Yes_No_Response");
    QWidget* trial_box = view.findChild<QWidget*>("Yes_No_Response10");
    ASSERT_NE(main_box, nullptr);
    ASSERT_NE(trial_box, nullptr);
    advance(500);
    EXPECT_EQ(view.findChild<QLabel*>("Instruct3")->text(), "Choose opposite for a pleasant word");
    QTest::keyClick(&view, ' ');
    advance(500);
    for (int trial = 1; trial <= 40; ++trial) {
        ASSERT_TRUE(trial_box->isEnabled()) << trial;
        EXPECT_FALSE(main_box->isEnabled()) << trial;
        if (trial == 1)
            if (const char* shots = std::getenv("KOLT_SCREENSHOTS"))
                view.grab().save(QString("%1/incon-prac-trial.png").arg(shots));
        advance(600);
        QTest::keyClick(&view, static_cast<char>(run.participant.Right_Key_For_Shown_Trial()));
        EXPECT_FALSE(trial_box->isEnabled()) << trial;
        advance(400);
    }
    EXPECT_EQ(view.findChild<QLabel*>("Percent")->text(), "100%.");
    EXPECT_EQ(view.findChild<QLabel*>("Final_Instruct")->text(),
              "Your scores on the previous block are shown below");
    EXPECT_TRUE(main_box->isEnabled());
    EXPECT_FALSE(trial_box->isEnabled());
    if (const char* shots = std::getenv("KOLT_SCREENSHOTS"))
        view.grab().save(QString("%1/incon-prac-feedback.png").arg(shots));
    QTest::keyClick(&view, ' ');
    EXPECT_EQ(run.opened.size(), 1u);
}

// The heading over the last consistent test block's scores, and the message screen of an
// inconsistent test block with the incompatible task and 12 exemplars: the keys at the window
// reach the box that ends the block, and the whole text fits in its label.
TEST(Block_View_Test_Screens, HeadingAndMessageFitTheirLabels) {
    const struct {
        Block_Key key;
        int n;
        int incompatible_task;
        const char* ending_box;
        const char* label;  // shown over the scores, or in their place after the space bar
        bool message;
    } cases[] = {
        {Block_Key::Con_Test3, 6, 0, "Yes_No_Response", "Final_Instruct", false},
        {Block_Key::Incon_Test1, 12, 1, "Yes_No_Response12", "Final_Instruct", true},
        {Block_Key::Incon_Test3, 12, 1, "Yes_No_Response12", "Final_Instruct2", true},
    };
    for (const auto& c : cases) {
        const std::string form = Parameters_Of(c.key).Form_Name;
        SCOPED_TRACE(form);
        Experiment_Settings settings = test::Block_Settings(c.n);
        settings.Incompatible_Task = c.incompatible_task;
        settings.Consistent_First = 0;  // every screen here has a block after it
        settings.Inconsistent_First = 1;
        test::Block_Run run(settings, c.key);
        run.Open();
        Screen_View view(run.Screen());
        view.resize(1024, 768);
        const auto shot = [&](const char* what) {
            if (const char* shots = std::getenv("KOLT_SCREENSHOTS"))
                view.grab().save(QString("%1/%2-%3.png").arg(shots, form.c_str(), what));
        };
        run.participant.Start_Block();
        run.participant.Answer_Block([&](int trial) {
            if (trial == 1) {
                view.Sync();
                shot("trial");
            }
            return test::Right_After(500);
        });
        ASSERT_TRUE(run.participant.Showing_Feedback());
        view.Sync();
        EXPECT_TRUE(view.findChild<QWidget*>(c.ending_box)->isEnabled());
        auto* label = view.findChild<QLabel*>(c.label);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->isVisibleTo(&view), !c.message);
        shot("feedback");
        if (c.message) {
            QTest::keyClick(&view, ' ');
            EXPECT_TRUE(label->isVisibleTo(&view));
            EXPECT_FALSE(view.findChild<QLabel*>("Percent")->isVisibleTo(&view));
            shot("message");
        }
        EXPECT_FALSE(label->text().isEmpty());
        EXPECT_LE(label->heightForWidth(label->width()), label->height())
            << label->text().toStdString();
        EXPECT_TRUE(run.opened.empty());
        QTest::keyClick(&view, ' ');
        EXPECT_EQ(run.opened.size(), 1u);
    }
}

// The stimulus pictures START's trial holds for the session.
void Hold_Stimulus_Pictures(Stimulus_Pictures& held, const Experiment_Settings& settings) {
    std::vector<std::string> paths;
    for (const auto* list : {&settings.Sample1_Stimuli, &settings.Sample2_Stimuli,
                             &settings.Target1_Stimuli, &settings.Target2_Stimuli})
        for (std::size_t k = 1; k < list->size(); ++k)
            if (!Text_Of((*list)[k]).empty()) paths.push_back(Text_Of((*list)[k]));
    Qt_Picture_Check(held).Try(paths);
}

// Picture samples are stretched to their box; a target the session does not hold (START refuses
// a missing file, so only a block run without START meets one) shows nothing, and the block
// goes on.
TEST(Block_View_Pictures, PicturesStretchedAndUnloadableOnesShowNothing) {
    test::Temp_Folder_Files folder;
    Experiment_Settings settings = test::Block_Settings(6);
    settings.Word_Samples = 0;
    settings.Picture_Samples = 1;
    settings.Word_Targets = 0;
    settings.Picture_Targets = 1;
    for (int set = 1; set <= 2; ++set)
        for (int k = 1; k <= 6; ++k) {
            const std::string path =
                (folder.Folder() / ("s" + std::to_string(set) + "_" + std::to_string(k) + ".png"))
                    .string();
            QImage image(20, 10, QImage::Format_RGB32);
            image.fill(set == 1 ? Qt::blue : Qt::darkYellow);
            ASSERT_TRUE(image.save(QString::fromStdString(path)));
            auto& list = set == 1 ? settings.Sample1_Stimuli : settings.Sample2_Stimuli;
            list[static_cast<std::size_t>(k)] = path;
        }
    for (int k = 1; k <= 6; ++k) {  // no such files
        settings.Target1_Stimuli[static_cast<std::size_t>(k)] = "missing/t1_" + std::to_string(k);
        settings.Target2_Stimuli[static_cast<std::size_t>(k)] = "missing/t2_" + std::to_string(k);
    }
    test::Block_Run run(settings);
    run.Open();
    Stimulus_Pictures held;
    Hold_Stimulus_Pictures(held, settings);
    Screen_View view(run.Screen(), &held);
    run.outside.display.on_present = [&view] { view.Paint_Now({}); };
    run.participant.Start_Block();
    for (int trial = 1; trial <= 24; ++trial) {
        ASSERT_TRUE(run.participant.Wait_For([&] { return run.participant.Showing_Trial(); }));
        // The onset presented the view, which loaded the pictures, before it stamped the onset
        // time.
        auto* sample = view.findChild<QLabel*>("Sample_Box");
        auto* target = view.findChild<QLabel*>("Target_Box");
        ASSERT_FALSE(sample->pixmap().isNull()) << trial;
        EXPECT_TRUE(sample->hasScaledContents());
        EXPECT_TRUE(target->pixmap().isNull());
        if (trial == 1)
            if (const char* shots = std::getenv("KOLT_SCREENSHOTS"))
                view.grab().save(QString("%1/block-picture-trial.png").arg(shots));
        const Trial_Record& record = run.State().Trials[static_cast<std::size_t>(trial)];
        const int option = record.Trial_Type == 1 || record.Trial_Type == 4 ? 1 : 2;
        run.participant.Answer_Trial(
            {{test::Choice::Key, 600, option == record.Layout ? 'd' : 'k'}});
        view.Sync();
        EXPECT_TRUE(sample->pixmap().isNull());  // cleared when the trial ends
    }
    ASSERT_TRUE(run.participant.Wait_For([&] { return run.participant.Showing_Feedback(); }));
    EXPECT_EQ(run.Screen()["Percent"].Text, "100%.");
}

// The block's pictures are read, decoded and sized for their box when its view is made, before
// the first trial: files gone by then still show, and an onset reads nothing.
TEST(Block_View_Pictures, PicturesAreReadBeforeTheFirstTrial) {
    test::Temp_Folder_Files folder;
    Experiment_Settings settings = test::Block_Settings(6);
    settings.Word_Samples = 0;
    settings.Picture_Samples = 1;
    std::vector<std::filesystem::path> files;
    for (auto* list : {&settings.Sample1_Stimuli, &settings.Sample2_Stimuli})
        for (int k = 1; k <= 6; ++k) {
            files.push_back(folder.Folder() / ("p" + std::to_string(files.size()) + ".png"));
            QImage image(1600, 1200, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            ASSERT_TRUE(image.save(QString::fromStdString(files.back().string())));
            (*list)[static_cast<std::size_t>(k)] = files.back().string();
        }
    test::Block_Run run(settings);
    run.Open();
    Stimulus_Pictures held;
    Hold_Stimulus_Pictures(held, settings);
    Screen_View view(run.Screen(), &held);
    view.resize(1024, 768);
    for (const auto& file : files) std::filesystem::remove(file);

    run.outside.display.on_present = [&view] { view.Sync(); };
    run.participant.Start_Block();
    auto* sample = view.findChild<QLabel*>("Sample_Box");
    for (int trial = 1; trial <= 3; ++trial) {
        ASSERT_TRUE(run.participant.Wait_For([&] { return run.participant.Showing_Trial(); }));
        ASSERT_FALSE(sample->pixmap().isNull()) << trial;
        EXPECT_EQ(sample->pixmap().size(), sample->contentsRect().size());
        run.participant.Press(run.participant.Right_Key_For_Shown_Trial());
    }
}

}  // namespace
}  // namespace kolt
