// Keys through a short loss of the keyboard, under openbox on a display of its own: another
// program grabs the keyboard for a moment, shorter than Qt waits before it reports the window's
// loss of it. A key released meanwhile is released for the key rule, so its next press counts; a
// key held all the while stays held.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QProcess>
#include <cstdlib>
#include <memory>
#include <vector>

#include "model/key_rule.h"
#include "model/screen.h"
#include "ui/widgets/screen_view.h"
#include "window_manager/within.h"

namespace kolt {
namespace {

using test::Hang_Ms;
using test::Within;

// Every press the rule hands on, as it judged it.
class Key_Log final : public Screen {
  public:
    Key_Log() : Screen("Key_Log", Colour::White) {}
    void Key_Press(const Key_Event& key) override { presses.push_back(key); }
    std::vector<Key_Event> presses;
};

void Xdotool(const QStringList& arguments) {
    ASSERT_EQ(QProcess::execute("xdotool", arguments), 0) << arguments.join(' ').toStdString();
}

// Another client's grab of the keyboard, on a connection of the test's own. The test holds Qt's
// event loop while the grab lasts, so Qt handles the window's loss of the keyboard and its return
// one after the other: to Qt the loss lasts no time at all.
class Keyboard_Grab {
  public:
    Keyboard_Grab() {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        const std::unique_ptr<xcb_grab_keyboard_reply_t, decltype(&std::free)> grab(
            xcb_grab_keyboard_reply(c_,
                                    xcb_grab_keyboard(c_, 0, root, XCB_CURRENT_TIME,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                    nullptr),
            &std::free);
        grabbed_ = grab && grab->status == XCB_GRAB_STATUS_SUCCESS;
    }
    ~Keyboard_Grab() { xcb_disconnect(c_); }
    bool Grabbed() const { return grabbed_; }
    void Release() {
        xcb_ungrab_keyboard(c_, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }

  private:
    xcb_connection_t* c_ = xcb_connect(nullptr, nullptr);
    bool grabbed_ = false;
};

struct Case {
    const char* what;
    bool released_during_grab;
};

TEST(Keyboard_On_X, AKeyReleasedDuringAShortGrabCountsAgainAndOneHeldStaysHeld) {
    for (const Case& c : {Case{"released during the grab", true}, Case{"held through it", false}}) {
        SCOPED_TRACE(c.what);
        Key_Log screen;
        Key_Rule keys;
        Screen_View view(screen, nullptr, &keys);
        view.Show_Full_Screen();
        ASSERT_TRUE(Within(Hang_Ms, [&] { return view.isActiveWindow(); }));

        Xdotool({"keydown", "d"});
        ASSERT_TRUE(Within(Hang_Ms, [&] { return !screen.presses.empty(); }));
        EXPECT_FALSE(screen.presses.front().Auto_Repeat);
        {
            Keyboard_Grab grab;
            ASSERT_TRUE(grab.Grabbed());
            if (c.released_during_grab) Xdotool({"keyup", "d"});
            grab.Release();
        }
        // The loss and the return handled (a hold of the loop only, asserting nothing of time).
        QTest::qWait(100);
        const std::size_t before = screen.presses.size();
        Xdotool({c.released_during_grab ? "key" : "keydown", "d"});
        ASSERT_TRUE(Within(Hang_Ms, [&] { return screen.presses.size() > before; }));
        if (c.released_during_grab)
            EXPECT_FALSE(screen.presses[before].Auto_Repeat) << "the press after the grab was lost";
        else
            for (std::size_t k = before; k < screen.presses.size(); ++k)
                EXPECT_TRUE(screen.presses[k].Auto_Repeat) << "a held key answered again";
        if (!c.released_during_grab) Xdotool({"keyup", "d"});
        view.hide();
    }
}

}  // namespace
}  // namespace kolt
