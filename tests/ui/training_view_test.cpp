// The training block in the real widgets: its own places and fonts, the key prompts from the
// instructions on, the correct option under the red X after a wrong key, and its feedback.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <cstdlib>

#include "block/block_screen.h"
#include "support/block_run.h"
#include "ui/widgets/screen_view.h"

namespace kolt {
namespace {

TEST(Training_View, TheCorrectOptionUnderTheRedXAndTheFeedback) {
    Experiment_Settings settings = test::Block_Settings(6);
    settings.Training_Block = 1;
    settings.Consistent_First = 0;
    settings.Number_Of_Test_Blocks = 0;
    test::Block_Run run(settings, Block_Key::Training);
    run.Open();
    Screen_View view(run.Screen());
    view.resize(1024, 768);
    const auto advance = [&](std::int64_t ms) {
        run.outside.time.Advance(ms);
        view.Sync();
    };
    const auto label = [&](const char* name) {
        auto* widget = view.findChild<QLabel*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    };
    const auto shown = [&](const char* name) { return label(name)->isVisibleTo(&view); };
    const auto shot = [&](const char* name) {
        if (const char* folder = std::getenv("KOLT_SCREENSHOTS"))
            view.grab().save(QString("%1/%2.png").arg(folder, name));
    };
    EXPECT_EQ(view.objectName(), "Form15");
    advance(500);
    EXPECT_TRUE(shown("Instruct1"));
    EXPECT_TRUE(shown("Label1"));
    EXPECT_EQ(label("Instruct1")->font().family(), "Arial Black");
    EXPECT_TRUE(label("Instruct1")->font().italic());
    // The training screen's sample label is narrower than the other screens'.
    EXPECT_EQ(label("Sample")->geometry().left(), 224);  // 3360 twips at 1024 pixels
    shot("training-instructions");
    QTest::keyClick(&view, ' ');
    advance(500);
    ASSERT_FALSE(label("Target")->text().isEmpty());

    // A wrong key: the red X and, under the stimulus, the option that was right.
    const char right = static_cast<char>(run.participant.Right_Key_For_Shown_Trial());
    const QString right_option = label(right == 'd' ? "Left_Res" : "Right_Res")->text();
    QTest::keyClick(&view, right == 'd' ? 'k' : 'd');
    EXPECT_TRUE(shown("Error_X"));
    EXPECT_TRUE(shown("Training_Feedback"));
    EXPECT_EQ(label("Training_Feedback")->text(), "Correct Response = " + right_option);
    shot("training-correct-answer");
    advance(400);
    QTest::keyClick(&view, right);
    EXPECT_EQ(label("Training_Feedback")->text(), "");
    advance(400);
    for (int trial = 2; trial <= 24; ++trial) {
        advance(600);
        QTest::keyClick(&view, static_cast<char>(run.participant.Right_Key_For_Shown_Trial()));
        advance(400);
    }
    EXPECT_TRUE(shown("Percent"));
    EXPECT_EQ(label("Percent")->text(), "96%.");
    EXPECT_EQ(label("Percent")->font().family(), "Courier New");
    EXPECT_FALSE(shown("Label1"));
    EXPECT_FALSE(shown("Final_Instruct"));
    shot("training-feedback");
    QTest::keyClick(&view, ' ');
    EXPECT_EQ(run.opened, std::vector<Next_Screen>{{Screen_Id::Lock}});  // 96 % in 600 ms
}

}  // namespace
}  // namespace kolt
