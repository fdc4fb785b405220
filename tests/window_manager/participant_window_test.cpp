// Under a real window manager (openbox), on a display of its own: a screen that holds the
// participant comes back, full screen, on top and on the desktop shown, whatever a taskbar, a
// pager or a key of the desktop asks of its window; a screen for the researcher may still be
// iconified.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "screens/instruction_screen.h"
#include "screens/lock_screen.h"
#include "support/block_run.h"
#include "support/virtual_platform.h"
#include "ui/widgets/screen_view.h"
#include "window_manager/within.h"

namespace kolt {
namespace {

// The display's view of a window, asked of the X server itself.
class X_Display {
  public:
    X_Display() : connection_(xcb_connect(nullptr, nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~X_Display() { xcb_disconnect(connection_); }

    bool Viewable(xcb_window_t window) {
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
            xcb_get_window_attributes_reply(
                connection_, xcb_get_window_attributes(connection_, window), nullptr),
            &std::free);
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }
    bool In_State(xcb_window_t window, const char* state) {
        const auto states = Atoms(window, "_NET_WM_STATE");
        return std::find(states.begin(), states.end(), Atom(state)) != states.end();
    }
    // The topmost of the window manager's windows.
    bool On_Top(xcb_window_t window) {
        const auto stacking = Atoms(root_, "_NET_CLIENT_LIST_STACKING");
        return !stacking.empty() && stacking.back() == window;
    }
    // The window the window manager has given the keyboard, as it tells the desktop.
    bool Active(xcb_window_t window) {
        const auto active = Atoms(root_, "_NET_ACTIVE_WINDOW");
        return !active.empty() && active.front() == window;
    }
    bool Showing_Desktop() {
        const auto showing = Atoms(root_, "_NET_SHOWING_DESKTOP");
        return !showing.empty() && showing.front() != 0;
    }
    // On every desktop, or on the one shown.
    bool On_Desktop_Shown(xcb_window_t window) {
        const auto own = Atoms(window, "_NET_WM_DESKTOP");
        const auto shown = Atoms(root_, "_NET_CURRENT_DESKTOP");
        return !own.empty() && !shown.empty() &&
               (own.front() == 0xFFFFFFFF || own.front() == shown.front());
    }
    std::uint32_t Desktop_Shown() {
        const auto shown = Atoms(root_, "_NET_CURRENT_DESKTOP");
        return shown.empty() ? 0 : shown.front();
    }
    bool On_Every_Desktop(xcb_window_t window) {
        const auto own = Atoms(window, "_NET_WM_DESKTOP");
        return !own.empty() && own.front() == 0xFFFFFFFF;
    }
    // What the window manager did to the window, from Watch on: how often it unmapped the window
    // (hid it), and changed the window's desktop.
    struct Done_To_Window {
        int Unmapped = 0;
        int Desktop_Changes = 0;
    };
    void Watch(xcb_window_t window) {
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &mask);
        Sync();
    }
    const Done_To_Window& Done(xcb_window_t window) {
        Sync();
        const xcb_atom_t desktop = Atom("_NET_WM_DESKTOP");
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            const auto type = event->response_type & 0x7f;
            if (type == XCB_UNMAP_NOTIFY &&
                reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window == window)
                ++done_.Unmapped;
            if (type == XCB_PROPERTY_NOTIFY) {
                const auto* p = reinterpret_cast<xcb_property_notify_event_t*>(event);
                if (p->window == window && p->atom == desktop) ++done_.Desktop_Changes;
            }
            std::free(event);
        }
        return done_;
    }

  private:
    xcb_atom_t Atom(const char* name) {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(
                connection_,
                xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)),
                                name),
                nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }
    // A property of 32-bit items: atoms, windows or cardinals.
    std::vector<std::uint32_t> Atoms(xcb_window_t window, const char* property) {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(connection_,
                                   xcb_get_property(connection_, 0, window, Atom(property),
                                                    XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                                   nullptr),
            &std::free);
        if (!reply || reply->format != 32) return {};
        const auto* items = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
        const int count = xcb_get_property_value_length(reply.get()) / 4;
        std::vector<std::uint32_t> values;
        for (int i = 0; i < count; ++i) values.push_back(items[i]);
        return values;
    }

    void Sync() {
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

    xcb_connection_t* connection_;
    xcb_window_t root_;
    Done_To_Window done_;
};

// What a taskbar, a pager or the desktop's keys ask the window manager to do. openbox has four
// desktops; the requests go from one to another and back.
struct Request {
    const char* what;
    QStringList command;  // "%1" stands for the window
};
const Request Requests[] = {
    {"an iconify request", {"xdotool", "windowminimize", "%1"}},
    {"show desktop", {"wmctrl", "-k", "on"}},
    {"Super+D", {"xdotool", "key", "super+d"}},
    {"a switch to another desktop", {"wmctrl", "-s", "1"}},
    {"a move of the window to another desktop", {"xdotool", "set_desktop_for_window", "%1", "2"}},
    {"a switch back", {"xdotool", "set_desktop", "0"}},
    {"a move to the desktop shown, off every other", {"wmctrl", "-i", "-r", "%1", "-t", "0"}},
    {"a switch again", {"xdotool", "set_desktop", "3"}},
};

void Ask(const Request& request, xcb_window_t window) {
    QStringList arguments = request.command;
    const QString program = arguments.takeFirst();
    for (QString& a : arguments) a.replace("%1", QString::number(window));
    ASSERT_EQ(QProcess::execute(program, arguments), 0) << request.what;
}

using test::Hang_Ms;
using test::Within;

class Participant_Window : public ::testing::Test {
  protected:
    X_Display x;

    bool In_Front(xcb_window_t window) {
        return x.Viewable(window) && x.In_State(window, "_NET_WM_STATE_FULLSCREEN") &&
               x.In_State(window, "_NET_WM_STATE_ABOVE") && x.On_Top(window) &&
               !x.Showing_Desktop() && x.On_Desktop_Shown(window);
    }
    // Shown and taking the keys, the window manager's activation carried out: none still on its
    // way could show the window again after a request hides it.
    bool Settled(xcb_window_t window, const QWidget& view) {
        return x.Viewable(window) && view.isActiveWindow() && x.Active(window);
    }
    std::string State(xcb_window_t window, const QWidget& view) {
        return std::string("viewable ") + (x.Viewable(window) ? "yes" : "no") + ", full screen " +
               (x.In_State(window, "_NET_WM_STATE_FULLSCREEN") ? "yes" : "no") + ", above " +
               (x.In_State(window, "_NET_WM_STATE_ABOVE") ? "yes" : "no") + ", on top " +
               (x.On_Top(window) ? "yes" : "no") + ", showing the desktop " +
               (x.Showing_Desktop() ? "yes" : "no") + ", on the desktop shown (" +
               std::to_string(x.Desktop_Shown()) + ") " +
               (x.On_Desktop_Shown(window) ? "yes" : "no") + ", active " +
               (view.isActiveWindow() ? "yes" : "no");
    }
    // Shows the view as the program does, then puts each request to the window manager: the
    // window is back in front within a second of each.
    void Expect_Back_In_Front(Screen_View& view) {
        view.Show_Full_Screen();
        const auto window = static_cast<xcb_window_t>(view.winId());
        ASSERT_TRUE(Within(Hang_Ms, [&] { return In_Front(window) && Settled(window, view); }))
            << "shown at first: " << State(window, view);
        for (const Request& request : Requests) {
            Ask(request, window);
            // Back in front, and taking the keys again.
            EXPECT_TRUE(Within(Hang_Ms, [&] { return In_Front(window) && view.isActiveWindow(); }))
                << request.what << ": " << State(window, view);
        }
    }
};

TEST_F(Participant_Window, TheInstructionScreenOnceItIsPreparedComesBack) {
    test::Virtual_Platform outside;
    Experiment experiment{outside.platform, Program_Config{}};
    Instruction_Screen screen(experiment);
    screen.Load();
    Screen_View view(screen);
    view.Show_Full_Screen();
    const auto window = static_cast<xcb_window_t>(view.winId());
    ASSERT_TRUE(Within(Hang_Ms, [&] { return Settled(window, view); })) << State(window, view);
    // Before it is prepared, the researcher may iconify it: it stays so while the program
    // handles what came of it.
    Ask(Requests[0], window);
    ASSERT_TRUE(Within(Hang_Ms, [&] { return !x.Viewable(window); }));
    QTest::qWait(300);
    EXPECT_FALSE(x.Viewable(window));

    screen.Click("Command2");
    view.Sync();
    Expect_Back_In_Front(view);
}

// A window manager that kept the window on every desktop drops that when the window is moved to
// the desktop shown: the program asks for it again, and no switch of desktops after the move hides
// the window, not even for the moment it would take to come back.
TEST_F(Participant_Window, AWindowMovedToTheDesktopShownStaysOnEveryDesktop) {
    test::Block_Run run{test::Block_Settings(6)};
    run.Open();
    Screen_View view(run.Screen());
    view.Show_Full_Screen();
    const auto window = static_cast<xcb_window_t>(view.winId());
    ASSERT_TRUE(Within(Hang_Ms, [&] {
        return In_Front(window) && Settled(window, view) && x.On_Every_Desktop(window);
    })) << State(window, view);
    x.Watch(window);
    const std::uint32_t shown = x.Desktop_Shown();
    Ask({"a move to the desktop shown", {"wmctrl", "-i", "-r", "%1", "-t", QString::number(shown)}},
        window);
    EXPECT_TRUE(Within(
        Hang_Ms, [&] { return x.Done(window).Desktop_Changes > 0 && x.On_Every_Desktop(window); }))
        << "left on desktop " << shown << " alone";
    for (const std::uint32_t desktop : {(shown + 1) % 4, (shown + 2) % 4, shown}) {
        SCOPED_TRACE(desktop);
        Ask({"a switch", {"xdotool", "set_desktop", QString::number(desktop)}}, window);
        ASSERT_TRUE(Within(Hang_Ms, [&] { return x.Desktop_Shown() == desktop; }));
        QTest::qWait(100);
        EXPECT_EQ(x.Done(window).Unmapped, 0) << "hidden by the switch";
        EXPECT_TRUE(In_Front(window)) << State(window, view);
    }
}

TEST_F(Participant_Window, TheLockScreenComesBack) {
    test::Virtual_Platform outside;
    Experiment experiment{outside.platform, Program_Config{}};
    Lock_Screen screen(experiment);
    screen.Load();
    Screen_View view(screen);
    Expect_Back_In_Front(view);
}

TEST_F(Participant_Window, ABlockScreenComesBack) {
    test::Block_Run run{test::Block_Settings(6)};
    run.Open();
    Screen_View view(run.Screen());
    Expect_Back_In_Front(view);
}

}  // namespace
}  // namespace kolt

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
