// The program's display on a real X server with Present (Xvfb) under a window manager, with a
// Qt window whose events Qt selects as it does in the program: a frame replaced before its
// refresh never reaches the window, and a frame that waits while the window is iconified is
// shown once the window is back, its onset then, while the event loop goes on. Frames that the
// X server leaves unreported while it is stopped are each stamped with their own screen on the
// window, and a window let go of with a frame pending ends on the screen as it stands, that frame
// not stamped before its moment. A configure of the window that keeps its size makes the next
// frame draw and send no more than any frame.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "model/experiment.h"
#include "platform/clocks.h"
#include "screens/instruction_screen.h"
#include "support/virtual_platform.h"
#include "ui/frames/qt_display.h"
#include "ui/widgets/screen_view.h"
#include "window_manager/within.h"

namespace kolt {
namespace {

// The X server's view of a window, on a connection of the test's own.
class X_Window {
  public:
    explicit X_Window(xcb_window_t window) : c_(xcb_connect(nullptr, nullptr)), window_(window) {}
    ~X_Window() { xcb_disconnect(c_); }
    bool Viewable() {
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window_), nullptr);
        const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        return viewable;
    }
    // The pixel the window shows at (x, y); none while it is off the screen.
    std::optional<std::uint32_t> Pixel(int x, int y) {
        xcb_get_image_reply_t* image = xcb_get_image_reply(
            c_,
            xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y), 1, 1, ~0u),
            nullptr);
        std::optional<std::uint32_t> pixel;
        if (image && xcb_get_image_data_length(image) >= 4)
            pixel = *reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image)) & 0xffffff;
        std::free(image);
        return pixel;
    }
    // The window's size as the server has it.
    QSize Size() {
        xcb_get_geometry_reply_t* g =
            xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window_), nullptr);
        const QSize size = g ? QSize(g->width, g->height) : QSize();
        std::free(g);
        return size;
    }
    // What a taskbar's iconify button asks of the window manager (ICCCM WM_CHANGE_STATE).
    void Ask_To_Iconify() {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window_;
        message.type = Atom("WM_CHANGE_STATE");
        message.data.data32[0] = 3;  // IconicState
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        xcb_send_event(c_, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }

    // What a client asks of the window manager to raise the window (a pager, or the program
    // itself): the window manager restacks it, and tells the window of its unchanged geometry.
    void Ask_To_Raise() {
        const std::uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(c_, window_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }
    // Moved a pixel and back by a request of its own that no window manager stands between (as
    // on a display without one): the server's own ConfigureNotify, of the same size.
    void Move_Past_The_Window_Manager() {
        std::uint32_t past = 1;
        xcb_change_window_attributes(c_, window_, XCB_CW_OVERRIDE_REDIRECT, &past);
        for (const std::uint32_t x : {1u, 0u})
            xcb_configure_window(c_, window_, XCB_CONFIG_WINDOW_X, &x);
        past = 0;
        xcb_change_window_attributes(c_, window_, XCB_CW_OVERRIDE_REDIRECT, &past);
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }
    // The ConfigureNotify a window manager sends a window it moved or left as it was (as
    // openbox does when it maps one): its geometry on the root window, unchanged.
    void Send_Configure(QSize size) {
        xcb_configure_notify_event_t notify{};
        notify.response_type = XCB_CONFIGURE_NOTIFY;
        notify.event = window_;
        notify.window = window_;
        notify.width = static_cast<std::uint16_t>(size.width());
        notify.height = static_cast<std::uint16_t>(size.height());
        xcb_send_event(c_, 0, window_, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&notify));
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }

  private:
    xcb_atom_t Atom(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t atom = reply ? reply->atom : 0;
        std::free(reply);
        return atom;
    }
    xcb_connection_t* c_;
    xcb_window_t window_;
};

using test::Hang_Ms;
using test::Within;

// A screen for the researcher (the instruction screen before it is prepared: a window manager
// may iconify it, and the program leaves it so), shown full screen, with the program's display.
class Display_On_X : public ::testing::Test {
  protected:
    void SetUp() override {
        screen.Load();
        view.Show_Full_Screen();
        ASSERT_TRUE(Within(Hang_Ms, [&] { return view.isVisible() && x().Viewable(); }));
        display = std::make_unique<Qt_Display>(pacer);
        // Xvfb has Present: a display without it here is a fault.
        ASSERT_NE(display->Describe().find("X Present"), std::string::npos) << display->Describe();
        // A researcher's screen is followed from its first frame on, not from its opening: one
        // frame presented and shown first, and a moment for the refreshes asked for then to come
        // in, give the frames below the line a participant's screen has from its opening.
        display->Set_View(&view);
        bool first_shown = false;
        display->Present(clock.Now_Us(), std::nullopt,
                         [&](std::optional<Frame_Onset>) { first_shown = true; });
        ASSERT_TRUE(Within(Hang_Ms, [&] { return first_shown && !display->Pending(); }));
        QTest::qWait(300);
        auto* box = view.findChild<QWidget*>(Instruction_Controls::File_Name_Box);
        ASSERT_NE(box, nullptr);
        spot = box->mapTo(&view, box->rect().center());
    }
    X_Window& x() {
        if (!x_) x_ = std::make_unique<X_Window>(static_cast<xcb_window_t>(view.winId()));
        return *x_;
    }
    // The screen in one of its looks: the file name box in a colour of its own.
    void Look(std::int32_t colour) {
        screen[Instruction_Controls::File_Name_Box].Back_Colour = colour;
        view.Sync();
    }
    std::optional<std::uint32_t> Shown() { return x().Pixel(spot.x(), spot.y()); }
    // The pixel each look shows (as Qt renders it), once Qt has painted it on the window with
    // no frame pending.
    std::uint32_t Painted(std::int32_t colour) {
        Look(colour);
        const std::uint32_t pixel = view.grab().toImage().pixel(spot) & 0xffffff;
        EXPECT_TRUE(Within(Hang_Ms, [&] { return Shown() == pixel; }));
        return pixel;
    }

    test::Virtual_Platform outside;
    Experiment experiment{outside.platform, Program_Config{}};
    Instruction_Screen screen{experiment};
    Screen_View view{screen};
    Steady_Tick_Clock clock;
    Frame_Pacer pacer{clock};
    std::unique_ptr<Qt_Display> display;
    std::unique_ptr<X_Window> x_;
    QPoint spot;
};

constexpr std::int32_t Grey = 0x808080, Red = 0x0000ff, Green = 0x00ff00, Blue = 0xff0000;

TEST_F(Display_On_X, AFrameReplacedBeforeItsRefreshNeverReachesTheWindow) {
    const std::uint32_t red = Painted(Red), green = Painted(Green), grey = Painted(Grey);
    ASSERT_NE(red, green);
    ASSERT_NE(red, grey);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        Look(Grey);
        ASSERT_TRUE(Within(Hang_Ms, [&] { return Shown() == grey; }));
        // The red look is handed over for 500 ms on; a key answers before then, and the green
        // look, as the screen then stands, takes its place (well before: a busy machine, the
        // sanitizers' build among other tests, can hold the test for a while between the two).
        Look(Red);
        std::vector<std::optional<Frame_Onset>> onsets;
        display->Present(clock.Now_Us() + 500'000, std::nullopt,
                         [&](std::optional<Frame_Onset> onset) { onsets.push_back(onset); });
        ASSERT_TRUE(display->Pending());
        Look(Green);
        display->Replace_Pending();
        bool red_seen = false;
        EXPECT_TRUE(Within(Hang_Ms, [&] {
            red_seen = red_seen || Shown() == red;
            return !display->Pending();
        }));
        ASSERT_EQ(onsets.size(), 1u);
        EXPECT_FALSE(onsets[0]);
        EXPECT_FALSE(red_seen);
        // Qt paints the view again: the same green.
        EXPECT_TRUE(Within(Hang_Ms, [&] { return Shown() == green; }));
    }
}

TEST_F(Display_On_X, AFrameWaitingWhileTheWindowIsIconifiedComesOnceItIsBack) {
    const std::uint32_t blue = Painted(Blue);
    Painted(Grey);
    x().Ask_To_Iconify();
    ASSERT_TRUE(Within(Hang_Ms, [&] { return !x().Viewable(); }));
    const std::int64_t hidden_us = clock.Now_Us();
    // The frame's refresh passes while the window is off the screen; a timer of the event loop
    // keeps firing meanwhile, and the window is shown again a while later.
    Look(Blue);
    std::optional<std::int64_t> onset;
    int reports = 0;
    bool viewable_at_report = false;
    display->Present(clock.Now_Us(), std::nullopt, [&](std::optional<Frame_Onset> at) {
        ++reports;
        if (at) onset = at->Us;
        viewable_at_report = x().Viewable();
    });
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (++ticks != 20) return;
        view.setWindowState(Qt::WindowFullScreen);
        view.Show_Full_Screen();
    });
    tick.start(10);
    ASSERT_TRUE(Within(Hang_Ms, [&] { return reports > 0; }));
    tick.stop();
    EXPECT_GE(ticks, 20);
    EXPECT_EQ(reports, 1);
    ASSERT_TRUE(onset);
    EXPECT_GT(*onset, hidden_us);
    EXPECT_TRUE(viewable_at_report);
    EXPECT_TRUE(Within(Hang_Ms, [&] { return Shown() == blue; }));
}

// The display asks the server for the window's size only when it learns of a change: a window
// made smaller and then full screen again, each time by the window manager, gets each next frame
// whole at its new size, as the frame's report shows it (before Qt paints the view again).
TEST_F(Display_On_X, AFrameAfterTheWindowWasResizedCoversItsNewSize) {
    const QSize full = view.size();
    const QRect small(0, 0, full.width() / 4, full.height() / 4);
    const auto server_size = [&] {
        X_Window own(static_cast<xcb_window_t>(view.winId()));
        return own.Size();
    };
    const auto frame_shows = [&](std::int32_t colour) {
        Look(colour);
        std::optional<std::uint32_t> at_report;
        bool reported = false;
        display->Present(clock.Now_Us(), std::nullopt, [&](std::optional<Frame_Onset> onset) {
            EXPECT_TRUE(onset);
            at_report = Shown();
            reported = true;
        });
        EXPECT_TRUE(Within(Hang_Ms, [&] { return reported; }));
        return at_report;
    };
    const std::uint32_t green = Painted(Green);
    const std::uint32_t grey = Painted(Grey);

    view.setWindowState(Qt::WindowNoState);
    view.setGeometry(small);
    ASSERT_TRUE(Within(
        Hang_Ms, [&] { return view.size() == small.size() && server_size() == small.size(); }));
    auto* box = view.findChild<QWidget*>(Instruction_Controls::File_Name_Box);
    spot = box->mapTo(&view, box->rect().center());
    // The box's pixel as Qt paints it at this size.
    const std::uint32_t small_green = Painted(Green);
    Painted(Grey);
    EXPECT_EQ(frame_shows(Green), small_green);

    view.Show_Full_Screen();
    ASSERT_TRUE(Within(
        Hang_Ms, [&] { return view.size() == full && server_size() == full && x().Viewable(); }));
    spot = box->mapTo(&view, box->rect().center());
    // The box lies beyond what a frame of the small window's size would cover.
    ASSERT_FALSE(small.contains(spot));
    EXPECT_EQ(Painted(Grey), grey);
    EXPECT_EQ(frame_shows(Green), green);
}

// Counts the ConfigureNotify events for a window that Qt's connection reads, the server's own
// and those sent by another client apart.
struct Configures final : QAbstractNativeEventFilter {
    explicit Configures(xcb_window_t w) : window(w) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~Configures() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if (type != "xcb_generic_event_t" ||
            (event->response_type & 0x7f) != XCB_CONFIGURE_NOTIFY ||
            reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window != window)
            return false;
        ++((event->response_type & 0x80) ? sent : own);
        return false;
    }
    xcb_window_t window;
    int own = 0, sent = 0;
};

// What went to the X server between two counts of it.
X_Present::Traffic operator-(const X_Present::Traffic& a, const X_Present::Traffic& b) {
    return {a.Pixel_Bytes - b.Pixel_Bytes, a.Images - b.Images, a.Copies - b.Copies,
            a.Fills - b.Fills, a.Presents - b.Presents};
}

// A window manager moves, raises or restacks the window, or sends it the ConfigureNotify it sends
// as it maps a window, and its size stays: the window keeps its pixmaps and what they hold, so
// the next frame costs what a frame costs, not a whole drawing of the view and a copy of it into
// every pixmap. At the display's size and at 3840x2160.
TEST_F(Display_On_X, AConfigureOfTheWindowAtItsSizeDrawsNothingMore) {
    const QSize screen_size = view.size();
    const auto frame = [&](std::int32_t colour) {
        Look(colour);
        const X_Present::Traffic before = display->Sent().value();
        bool reported = false;
        display->Present(clock.Now_Us(), std::nullopt,
                         [&](std::optional<Frame_Onset>) { reported = true; });
        // Whatever the frame takes is sent by the time Present returns.
        const X_Present::Traffic took = display->Sent().value() - before;
        EXPECT_TRUE(Within(Hang_Ms, [&] { return reported && !display->Pending(); }));
        return took;
    };
    for (const QSize size : {screen_size, QSize(3840, 2160)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        if (size != view.size()) {
            view.setWindowState(Qt::WindowNoState);
            view.setGeometry(QRect(QPoint(0, 0), size));
            ASSERT_TRUE(
                Within(Hang_Ms,
                       [&] { return view.size() == size && x().Size() == size && x().Viewable(); }))
                << "the window is " << x().Size().width() << "x" << x().Size().height();
        }
        Configures configures(static_cast<xcb_window_t>(view.winId()));
        // The window attached at this size, its pixmaps holding the blue look; then a frame
        // drawn over it, and another over that: the box's pixels sent, nothing else.
        frame(Blue);
        frame(Grey);
        const X_Present::Traffic plain = frame(Red);
        ASSERT_EQ(plain.Presents, 1u);
        ASSERT_GT(plain.Pixel_Bytes, 0u);
        std::int32_t colour = Grey;
        // The server's own ConfigureNotify, and the window manager's (which it sends for every
        // move or raise of a window that keeps its size).
        const struct {
            const char* what;
            std::function<void()> configure;
            bool own;
        } kinds[] = {
            {"moved where no window manager stands between",
             [&] { x().Move_Past_The_Window_Manager(); }, true},
            {"a raise asked of the window manager", [&] { x().Ask_To_Raise(); }, false},
            {"sent as a window manager sends it as it maps a window",
             [&] { x().Send_Configure(size); }, false},
        };
        for (const auto& kind : kinds) {
            SCOPED_TRACE(kind.what);
            const int own = configures.own, sent = configures.sent;
            kind.configure();
            ASSERT_TRUE(Within(
                Hang_Ms, [&] { return kind.own ? configures.own > own : configures.sent > sent; }));
            // Any more the window manager sends in answer come in too.
            QTest::qWait(100);
            const X_Present::Traffic took = frame(colour);
            colour = colour == Grey ? Red : Grey;
            EXPECT_EQ(took.Fills, 0u);
            EXPECT_EQ(took.Copies, 0u);
            EXPECT_EQ(took.Images, plain.Images);
            EXPECT_EQ(took.Pixel_Bytes, plain.Pixel_Bytes);
            EXPECT_EQ(took.Presents, plain.Presents);
        }
    }
}

// The X server of the test's display, stopped from `after_ms` on for `for_ms` (as a swapping
// computer or a hung GPU stops it).
class Server_Stop {
  public:
    Server_Stop(int after_ms, int for_ms) {
        // The process at the other end of a connection's socket.
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        ucred peer{};
        socklen_t size = sizeof peer;
        if (!xcb_connection_has_error(c) &&
            getsockopt(xcb_get_file_descriptor(c), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0)
            pid_ = peer.pid;
        xcb_disconnect(c);
        if (pid_ <= 0) return;
        thread_ = std::thread([this, after_ms, for_ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(after_ms));
            kill(pid_, SIGSTOP);
            stopped_us_ = Steady_Tick_Clock().Now_Us();
            std::this_thread::sleep_for(std::chrono::milliseconds(for_ms));
            kill(pid_, SIGCONT);
        });
    }
    ~Server_Stop() {
        if (thread_.joinable()) thread_.join();
    }
    Server_Stop(const Server_Stop&) = delete;
    Server_Stop& operator=(const Server_Stop&) = delete;
    bool Found() const { return pid_ > 0; }
    // When it was stopped (once it has been), on the tick clock.
    std::int64_t Stopped_Us() const { return stopped_us_; }

  private:
    pid_t pid_ = 0;
    std::atomic<std::int64_t> stopped_us_{0};
    std::thread thread_;
};

// The X server stops before a frame's refresh, for longer than a count may go unanswered: every
// frame pending is failed together, and each is put on the window another way. Each is stamped
// with its own screen on the window (read at its report), not the screen as it now stands or the
// one before it; a frame a key's screen took the place of has no onset, and the window ends on
// the screen as it stands.
TEST_F(Display_On_X, FramesFailedTogetherAreEachStampedWithTheirOwnScreenOnTheWindow) {
    const std::uint32_t red = Painted(Red), green = Painted(Green), grey = Painted(Grey);
    ASSERT_NE(red, green);
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "the first frame replaced" : "two frames");
        Look(Grey);
        ASSERT_TRUE(Within(Hang_Ms, [&] { return Shown() == grey && !display->Pending(); }));
        std::vector<std::pair<std::optional<Frame_Onset>, std::optional<std::uint32_t>>> seen;
        const auto note = [&](std::optional<Frame_Onset> onset) {
            // A frame stamped late is told later that its stamp stands (or of an earlier
            // showing): its stamp is what is looked at here.
            if (onset && (onset->Earlier || onset->Settled)) return;
            seen.emplace_back(onset, onset ? Shown() : std::nullopt);
        };
        const std::int64_t due = clock.Now_Us() + 600'000;
        Look(Red);
        display->Present(due, std::nullopt, note);
        Look(Green);
        if (replaced)
            display->Replace_Pending();
        else
            display->Present(due + 50'000, std::nullopt, note);
        // Stopped before the frames' refreshes, for longer than a count may go unanswered after
        // them (four refreshes and half a second).
        const Server_Stop stop(0, 1'500);
        ASSERT_TRUE(stop.Found());
        const std::size_t reports = replaced ? 1 : 2;
        ASSERT_TRUE(Within(Hang_Ms, [&] { return seen.size() == reports && !display->Pending(); }));
        if (stop.Stopped_Us() > due - 20'000)
            GTEST_SKIP() << "the machine was too busy to stop the X server before the frame's "
                            "refresh";
        if (replaced) {
            EXPECT_FALSE(seen[0].first);
        } else {
            ASSERT_TRUE(seen[0].first && seen[1].first);
            EXPECT_EQ(seen[0].second, red);
            EXPECT_EQ(seen[1].second, green);
            EXPECT_LE(seen[0].first->Us, seen[1].first->Us);
        }
        EXPECT_TRUE(Within(Hang_Ms, [&] { return Shown() == green; }));
    }
}

// A frame waits for its refresh at the server as the display lets its window go (a screen not
// followed shown in it, as a size change or a request the server refused lets it go too): the
// frame let go of never comes over what the window shows after, and its screen is not on the
// window before its moment, however far ahead it was due. Due within the refreshes sent to the
// server at once (30, 50 and 70 ms on), and beyond them (200 ms on, which waits to be sent). The
// window ends on the screen as it stands.
TEST_F(Display_On_X, AWindowLetGoOfWithAFramePendingEndsOnTheScreenAsItStands) {
    const std::uint32_t red = Painted(Red), grey = Painted(Grey);
    ASSERT_NE(red, grey);
    for (const std::int64_t ahead_us : {30'000, 50'000, 70'000, 200'000}) {
        SCOPED_TRACE(std::to_string(ahead_us / 1000) + " ms ahead");
        // The red look drawn ahead, so that presenting it sends its request at once.
        Look(Red);
        const Screen_State red_look = screen.Snapshot();
        Look(Grey);
        display->Draw_Ahead({red_look});
        QTest::qWait(200);
        Look(Red);
        // The report outlives the row: a frame stamped late is told later that its stamp
        // stands, which may come as the next row runs.
        struct Report {
            std::optional<Frame_Onset> onset;
            bool reported = false;
        };
        const auto red_report = std::make_shared<Report>();
        const std::int64_t due = clock.Now_Us() + ahead_us;
        display->Present(due, std::nullopt, [red_report](std::optional<Frame_Onset> onset) {
            if (red_report->reported) return;  // the stamp's second call
            red_report->onset = onset;
            red_report->reported = true;
        });
        ASSERT_TRUE(display->Pending());
        Look(Grey);
        display->Set_View(&view);
        ASSERT_TRUE(Within(Hang_Ms, [&] { return red_report->reported && !display->Pending(); }));
        // Stamped where it could not be shown at its refresh: never before its moment (less
        // the few milliseconds at most that handing a frame over is reckoned to take).
        ASSERT_TRUE(red_report->onset);
        EXPECT_GE(red_report->onset->Us, due - 5'000);
        // Past the red frame's refresh, and some more.
        QTest::qWait(static_cast<int>(ahead_us / 1000) + 500);
        EXPECT_EQ(Shown(), grey);
    }
}

}  // namespace
}  // namespace kolt
