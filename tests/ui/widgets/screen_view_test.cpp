// A view mirrors its screen after every event: what changed is shown, what did not is left
// alone (a held key's repeats must not repaint the screen), and a widget the participant or
// researcher changed shows again what the screen made of the change.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <cctype>
#include <map>

#include "ui/find_widget.h"
#include "ui/widgets/screen_view.h"

namespace kolt {
namespace {

// A label that a 'n' changes, a check box that refuses to be checked, and a text box that
// keeps its text in capitals.
struct Strict_Screen final : Screen {
    Strict_Screen() : Screen("Strict", Colour::White) {
        Add(Make_Control("Word", Control_Kind::Label, {600, 600, 4000, 600}, "apple"));
        Add(Make_Control("Agree", Control_Kind::Check_Box, {600, 1600, 4000, 400}, "I agree"));
        Add(Make_Control("Name", Control_Kind::Text_Box, {600, 2400, 4000, 400}));
    }
    void Key_Press(const Key_Event& key) override {
        if (key.Key == 'n') (*this)["Word"].Text = "pear";
    }
    void Click(const std::string& name) override { ++clicks[name]; }
    void Edit_Text(const std::string& name, const std::string& text) override {
        std::string capitals = text;
        for (char& c : capitals) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        Screen::Edit_Text(name, capitals);
    }
    std::map<std::string, int> clicks;
};

// Counts the paint events of the widgets it watches.
struct Paint_Count final : QObject {
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints[watched];
        return false;
    }
    std::map<QObject*, int> paints;
};

TEST(Screen_View_Mirroring, OnlyWhatChangedIsShownAgainAndAChangedWidgetShowsTheScreensAnswer) {
    Strict_Screen screen;
    Screen_View view(screen);
    view.resize(1024, 768);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QApplication::processEvents();
    auto* word = Find<QLabel>(view, "Word");
    Paint_Count count;
    word->installEventFilter(&count);

    // A held key's presses and releases change nothing: nothing is painted again.
    for (int k = 0; k < 10; ++k) {
        QTest::keyPress(&view, Qt::Key_X, Qt::NoModifier);
        QTest::keyRelease(&view, Qt::Key_X, Qt::NoModifier);
    }
    QApplication::processEvents();
    EXPECT_EQ(count.paints[word], 0);
    // A key that changes the label shows its new text.
    QTest::keyClick(&view, Qt::Key_N);
    QApplication::processEvents();
    EXPECT_EQ(word->text(), "pear");
    EXPECT_GE(count.paints[word], 1);

    // The box checks itself when clicked; the screen leaves it unchecked, and so it is shown,
    // however often it is clicked.
    auto* agree = Find<QCheckBox>(view, "Agree");
    for (int k = 0; k < 2; ++k) {
        agree->click();
        EXPECT_FALSE(agree->isChecked()) << "click " << k + 1;
    }
    EXPECT_EQ(screen.clicks["Agree"], 2);

    // Typed text is shown as the screen keeps it, the second time as the first.
    auto* name = Find<QLineEdit>(view, "Name");
    for (const char* typed : {"ab", "c"}) QTest::keyClicks(name, typed);
    EXPECT_EQ(name->text(), "ABC");
    EXPECT_EQ(screen["Name"].Text, "ABC");
}

}  // namespace
}  // namespace kolt
