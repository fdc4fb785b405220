// Every screen on monitors of other shapes than its 4:3 design: the layout is scaled whole into
// the window and centred, the margins show nothing but the screen's background, every caption
// is shown whole, disabled ones readable, and buttons in a colour of their own are flat. Each
// screen is walked through the states in which its controls show, on the virtual platform. With
// KOLT_SHOTS set to a folder, the pictures of every state and size are saved there.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOption>
#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "app/app.h"
#include "block/block_screen.h"
#include "support/block_run.h"
#include "support/scripted_participant.h"
#include "support/virtual_platform.h"
#include "ui/widgets/screen_view.h"

namespace kolt {
namespace {

const QSize Sizes[] = {{1920, 1080}, {1024, 768}, {1280, 1024}};

// The layout scaled whole into a window of `size` and centred.
QRect Layout_Area(QSize size) {
    const double s = std::min(size.width() / double(Screen_Width_Twips),
                              size.height() / double(Screen_Height_Twips));
    const int w = static_cast<int>(std::lround(Screen_Width_Twips * s));
    const int h = static_cast<int>(std::lround(Screen_Height_Twips * s));
    return {(size.width() - w) / 2, (size.height() - h) / 2, w, h};
}

// A control's place on the screen, through the frames that hold it.
Twips_Rect On_Screen(const Screen& screen, const Control& c) {
    Twips_Rect place = c.Place;
    for (const Control* k = &c; !k->Container.empty();) {
        k = &screen[k->Container];
        place.Left += k->Place.Left;
        place.Top += k->Place.Top;
    }
    return place;
}

bool Shown(const Screen& screen, const Control& c) {
    for (const Control* k = &c;; k = &screen[k->Container]) {
        if (!k->Visible) return false;
        if (k->Container.empty()) return true;
    }
}

bool Within_Layout(const Twips_Rect& r) {
    return r.Left >= 0 && r.Top >= 0 && r.Left + r.Width <= Screen_Width_Twips &&
           r.Top + r.Height <= Screen_Height_Twips;
}

// What keeps a widget's caption from being seen whole; empty when nothing does.
std::string Caption_Fault(QWidget* w) {
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        if (button->text().isEmpty()) return {};
        QStyleOptionButton option;
        option.initFrom(button);
        const auto room_of = qobject_cast<QRadioButton*>(w) ? QStyle::SE_RadioButtonContents
                             : qobject_cast<QCheckBox*>(w)  ? QStyle::SE_CheckBoxContents
                                                            : QStyle::SE_PushButtonContents;
        const QRect room = button->style()->subElementRect(room_of, &option, button);
        const QSize text = button->fontMetrics().size(0, button->text());
        const bool lines = button->text().contains('\n');
        if (text.width() > room.width() || (lines && text.height() > room.height()))
            return "caption " + std::to_string(text.width()) + "x" + std::to_string(text.height()) +
                   " in " + std::to_string(room.width()) + "x" + std::to_string(room.height());
        return {};
    }
    if (auto* label = qobject_cast<QLabel*>(w)) {
        const QString caption = label->text().trimmed();  // a blank at its end shows nothing
        if (caption.isEmpty() || !label->pixmap().isNull()) return {};
        const QRect room = label->contentsRect();
        const int flags =
            static_cast<int>(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
        const QRect text = label->fontMetrics().boundingRect(room, flags, caption);
        if (text.width() > room.width() || text.height() > room.height())
            return "text " + std::to_string(text.width()) + "x" + std::to_string(text.height()) +
                   " in " + std::to_string(room.width()) + "x" + std::to_string(room.height());
        return {};
    }
    if (auto* frame = qobject_cast<QGroupBox*>(w)) {
        if (frame->fontMetrics().horizontalAdvance(frame->title()) > frame->width())
            return "title wider than its frame";
    }
    return {};
}

// What is wrong with how a button is drawn; empty when nothing is. A disabled caption is dark
// grey, readable on the grey face yet unlike an enabled black one; a button in a colour of its
// own has a flat face of it, the same at each inner corner.
std::string Look_Fault(const Control& c, QWidget* w) {
    auto* button = qobject_cast<QAbstractButton*>(w);
    if (!button) return {};
    const QImage image = button->grab().toImage();
    if (!button->isEnabled() && !button->text().isEmpty()) {
        QStyleOptionButton option;
        option.initFrom(button);
        const auto room_of = qobject_cast<QRadioButton*>(w) ? QStyle::SE_RadioButtonContents
                             : qobject_cast<QCheckBox*>(w)  ? QStyle::SE_CheckBoxContents
                                                            : QStyle::SE_PushButtonContents;
        const QRect room = button->style()->subElementRect(room_of, &option, button) &
                           QRect(QPoint(0, 0), image.size());
        int darkest = 255;
        for (int y = room.top(); y <= room.bottom(); ++y)
            for (int x = room.left(); x <= room.right(); ++x)
                darkest = std::min(darkest, qGray(image.pixel(x, y)));
        if (darkest < 0x60 || darkest > 0xA0)
            return "disabled caption's darkest grey " + std::to_string(darkest);
    }
    if (c.Kind == Control_Kind::Button && c.Back_Colour >= 0) {
        const QRgb face = 0xFF000000u | static_cast<QRgb>(c.Back_Colour);
        const int r = image.width() - 4, b = image.height() - 4;
        for (const QPoint corner : {QPoint(3, 3), QPoint(r, 3), QPoint(3, b), QPoint(r, b)})
            if (image.pixel(corner) != face)
                return "face not flat at " + std::to_string(corner.x()) + "," +
                       std::to_string(corner.y());
    }
    return {};
}

struct Screen_Layout : ::testing::Test {
    test::Virtual_Platform outside;
    App app{outside.platform, Program_Config{}};

    Screen_Layout() {
        app.Run().Config.Picture_Folder =
            (QCoreApplication::applicationDirPath() + "/pictures").toStdString();
    }
    Screen& Current() { return *app.Current(); }

    // The current screen as it is now, in a window of every size: each shown control within
    // the window at its place, its caption whole, and nothing but the background beside the
    // layout. Returns the controls shown beyond the layout.
    std::set<std::string> Check(const std::string& state) {
        SCOPED_TRACE(state);
        Screen& screen = Current();
        std::set<std::string> beyond;
        for (const QSize size : Sizes) {
            SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
            Screen_View view(screen);
            view.resize(size);
            view.Sync();
            const QRect window = view.rect();
            for (const Control& c : screen.Controls()) {
                if (!Shown(screen, c)) continue;
                QWidget* w = view.Widget_Of(c.Name);
                EXPECT_TRUE(w->isVisibleTo(&view)) << c.Name;
                EXPECT_EQ(Caption_Fault(w), "") << c.Name << ": " << c.Text;
                EXPECT_EQ(Look_Fault(c, w), "") << c.Name;
                if (!Within_Layout(On_Screen(screen, c))) {
                    beyond.insert(c.Name);
                    continue;
                }
                const QRect area(w->mapTo(&view, QPoint(0, 0)), w->size());
                EXPECT_TRUE(window.contains(area)) << c.Name;
            }
            const QImage image = view.grab().toImage();
            if (const QByteArray shots = qgetenv("KOLT_SHOTS"); !shots.isEmpty())
                image.save(QString("%1/%2-%3x%4.png")
                               .arg(shots, QString::fromStdString(state))
                               .arg(size.width())
                               .arg(size.height()));
            const QRgb background = view.palette().color(QPalette::Window).rgb();
            const QRect layout = Layout_Area(size);
            int margin_pixels = 0, not_background = 0;
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x) {
                    if (layout.contains(x, y)) continue;
                    ++margin_pixels;
                    if (image.pixel(x, y) != background) ++not_background;
                }
            EXPECT_EQ(margin_pixels > 0, layout != window);
            EXPECT_EQ(not_background, 0) << "pixels of the margins";
        }
        return beyond;
    }

    // A block from its instructions to its end: a trial waited out past the too-slow delay,
    // a wrong key, the feedback and, where the block has one, the message before its end.
    void Walk_Block(Block_Key key, const Experiment_Settings& settings) {
        const std::string form = Parameters_Of(key).Form_Name;
        app.Run().Settings = settings;
        app.Run().Settings.Latency_Feedback_Mode = 1;
        app.Open(Screen_Id::Block, key);
        test::Scripted_Participant participant(
            outside.time, [this] { return app.Current(); }, app.Run().Settings,
            test::Told_Rule(key, app.Run().Settings));
        ASSERT_TRUE(participant.Wait_For([&] { return participant.Showing_Instructions(); }));
        EXPECT_EQ(Check(form + "-instructions"), std::set<std::string>{});
        participant.Start_Block();
        participant.Answer_Trial({});
        outside.time.Advance(3000);
        ASSERT_TRUE(Current()["Too_Slow"].Visible);
        EXPECT_EQ(Check(form + "-too-slow"), std::set<std::string>{});
        participant.Answer_Trial({{test::Choice::Wrong, 3100}});
        ASSERT_TRUE(Current()["Error_X"].Visible);
        EXPECT_EQ(Check(form + "-red-x"), std::set<std::string>{});
        participant.Answer_Trial(test::Right_After(3200));
        participant.Answer_Block([](int) { return test::Right_After(600); });
        ASSERT_TRUE(participant.Showing_Feedback());
        EXPECT_EQ(Check(form + "-feedback"), std::set<std::string>{});
        if (!Parameters_Of(key).Incompatible_Task_Message_Label ||
            settings.Incompatible_Task != 1 || settings.Number_Of_Samples != 12)
            return;
        participant.Press(' ');
        ASSERT_TRUE(participant.Showing_Message());
        EXPECT_EQ(Check(form + "-message"), std::set<std::string>{});
    }
};

TEST_F(Screen_Layout, FrontScreensWholeAtEverySize) {
    app.Open(Screen_Id::Start);
    outside.time.Advance(1'000);  // the four title words are in
    EXPECT_EQ(Check("start-title"), std::set<std::string>{});
    outside.time.Advance(59'000);  // the animation has come to rest but for its banners
    // The title words have dropped below the screen, and the banners scroll across its edges:
    // the top one is caught halfway in at the left, where the margin must not show it.
    const Control& banner = Current()["Label5"];
    for (int tick = 0; tick < 1000 && banner.Place.Left != -600; ++tick) outside.time.Advance(1);
    ASSERT_EQ(banner.Place.Left, -600);
    const std::set<std::string> moving = {"Label1", "Label2", "Label3",
                                          "Label4", "Label5", "Label7"};
    const std::set<std::string> beyond = Check("start");
    EXPECT_TRUE(beyond.contains("Label5"));
    EXPECT_TRUE(std::includes(moving.begin(), moving.end(), beyond.begin(), beyond.end()));

    app.Open(Screen_Id::Setup);
    // The rules' frame overhangs the bottom edge by a pixel, by design; what it holds does not.
    const std::set<std::string> overhang = {"Rules_Frame"};
    EXPECT_EQ(Check("setup"), overhang);
    // With the training and the IT-KOLT sequence chosen, several options show disabled.
    Current().Click("Check1");
    Current().Click("Check3");
    Current().Click("Option8");
    EXPECT_EQ(Check("setup-training"), overhang);

    Experiment_Settings& settings = app.Run().Settings;
    settings = test::Block_Settings(6);
    settings.Max_Run_Trial_Types_Option = 1;
    settings.Max_Run_Setting = 2;
    app.Open(Screen_Id::Instruction);
    EXPECT_EQ(Check("instruction"), std::set<std::string>{});
    Current().Click("Command4");
    Current().Click("Command2");
    ASSERT_TRUE(Current()["Command3"].Visible);
    EXPECT_EQ(Check("instruction-prepared"), std::set<std::string>{});

    settings.Incompatible_Task = 1;
    app.Run().Practice.Consistent_Practice_Percent = 75;
    app.Run().Practice.Inconsistent_Practice_Percent = 90;
    app.Run().Practice.Consistent_Practice_Median = 1800;
    app.Run().Practice.Inconsistent_Practice_Median = 2100;
    app.Open(Screen_Id::Practise_Again_Practice);
    EXPECT_EQ(Check("practise-again"), std::set<std::string>{});
    app.Open(Screen_Id::Practise_Again_Training);
    EXPECT_EQ(Check("practise-again-training"), std::set<std::string>{});

    app.Open(Screen_Id::Lock);
    Current().Key_Press({'q'});
    ASSERT_TRUE(Current()["Password_Box"].Visible);
    EXPECT_EQ(Check("lock"), std::set<std::string>{});
}

// One block screen of each look: the shared design, the second test pair's and the last
// inconsistent block's own looks with their messages, and the training block's.
TEST_F(Screen_Layout, BlockScreensWholeAtEverySize) {
    Walk_Block(Block_Key::Con_Prac, test::Block_Settings(6));
    Experiment_Settings incompatible = test::Block_Settings(12);
    incompatible.Incompatible_Task = 1;
    Walk_Block(Block_Key::Incon_Test2, incompatible);
    Walk_Block(Block_Key::Incon_Test3, incompatible);
    Walk_Block(Block_Key::Con_Test3, test::Block_Settings(6));
    Experiment_Settings training = test::Block_Settings(6);
    training.Training_Block = 1;
    training.Consistent_First = 0;
    training.Number_Of_Test_Blocks = 0;
    Walk_Block(Block_Key::Training, training);
}

}  // namespace
}  // namespace kolt
