// Timed frames through Present on a real X server of the test's own (Xvfb, whose Present keeps a
// 60 Hz refresh on the monotonic clock and copies every frame): a frame comes at a refresh at
// or after its moment, whole, and is stamped with the server's time of it; a key before the
// moment drops a frame that asks so; a frame timed from an onset comes its delay's refreshes
// after it; a frame shown while the window was unmapped is shown again once it is back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QImage>
#include <QPainter>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/clocks.h"
#include "ui/x_present.h"

namespace kolt {
namespace {

// An Xvfb on a display number it chooses itself, so that tests beside it do not collide.
struct Own_X_Server {
    pid_t pid = -1;
    std::string display;
    Own_X_Server() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "320x240x24",
                   "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // The server writes its number and the line's end apart, and dies if the pipe is closed
        // in between: read up to the line's end.
        std::string number;
        char ch = 0;
        while (read(fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
        close(fds[0]);
        if (ch != '\n' || number.empty()) return;
        display = ":" + number;
        // It names its display as it starts to listen: wait until it answers.
        for (int tries = 0; tries < 250; ++tries) {
            xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
            const bool up = !xcb_connection_has_error(c);
            xcb_disconnect(c);
            if (up) return;
            usleep(20'000);
        }
        display.clear();
    }
    ~Own_X_Server() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
};

// A mapped window of the screen's size, on a connection of the test's own, as Qt would make it.
struct Test_Window {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_window_t window = 0;
    Test_Window() {
        window = xcb_generate_id(c);
        xcb_create_window(c, screen->root_depth, window, screen->root, 0, 0, 320, 240, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(c, window);
        Sync();
    }
    ~Test_Window() { xcb_disconnect(c); }
    void Sync() { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }
    // What the window shows.
    QImage Content() {
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, 320, 240, ~0u), nullptr);
        QImage image(320, 240, QImage::Format_RGB32);
        if (reply && xcb_get_image_data_length(reply) == 320 * 240 * 4)
            std::memcpy(image.bits(), xcb_get_image_data(reply), 320 * 240 * 4);
        std::free(reply);
        return image;
    }
};

bool Same_Pixels(const QImage& a, const QImage& b) {
    for (int row = 0; row < a.height(); ++row)
        for (int x = 0; x < a.width(); ++x)
            if ((a.pixel(x, row) & 0xffffff) != (b.pixel(x, row) & 0xffffff)) return false;
    return true;
}

// An X server of the test's own, and Present opened on it for a window of the test's own.
class X_Present_On_Own_Server : public ::testing::Test {
  protected:
    void SetUp() override {
        if (server.display.empty()) GTEST_SKIP() << "no Xvfb to run";
        setenv("DISPLAY", server.display.c_str(), 1);
        std::string why;
        present = X_Present::Open(clock, why);
        ASSERT_TRUE(present) << why;
        w = std::make_unique<Test_Window>();
        ASSERT_TRUE(present->Attach(w->window, why)) << why;
    }
    Own_X_Server server;
    Steady_Tick_Clock clock;
    std::unique_ptr<X_Present> present;
    std::unique_ptr<Test_Window> w;
};

TEST_F(X_Present_On_Own_Server, FramesAtTheRefreshStampedWithItAndDroppedForAnEarlierKey) {
    xcb_connection_t* c = w->c;
    const xcb_window_t window = w->window;
    EXPECT_GT(present->Refresh_Us(), 0);

    QImage frame(320, 240, QImage::Format_RGB32);
    frame.fill(Qt::white);
    // Due ahead, due at once and long past: each comes at a refresh at or after its moment and
    // after it was handed over, and is stamped with that refresh by the time it returns.
    for (const std::int64_t ahead_us : {30'000, 0, -200'000}) {
        SCOPED_TRACE(ahead_us);
        frame.fill(ahead_us == 0 ? Qt::red : Qt::blue);
        const std::int64_t due = clock.Now_Us() + ahead_us;
        const std::int64_t handed = clock.Now_Us();
        const X_Present::Result shown = present->Present(frame, due, false);
        ASSERT_EQ(shown.What, X_Present::Outcome::Shown) << shown.Why;
        EXPECT_GE(shown.Onset_Us, std::max(due, handed));
        EXPECT_GT(shown.Msc, 0u);
        EXPECT_LE(shown.Onset_Us, clock.Now_Us());
    }

    // A key pressed before the moment (its time from the server's clock, as a key's is) keeps a
    // frame that asks so off the screen; a frame that does not ask is shown all the same.
    frame.fill(Qt::green);
    usleep(20'000);  // the key comes after the last frame shown
    const std::int64_t due = clock.Now_Us() + 40'000;
    xcb_key_press_event_t key{};
    key.response_type = XCB_KEY_PRESS;
    key.detail = 40;
    key.time = static_cast<xcb_timestamp_t>((clock.Now_Us() - 5'000) / 1000);
    key.root = w->screen->root;
    key.event = window;
    key.same_screen = 1;
    xcb_send_event(c, 0, window, XCB_EVENT_MASK_KEY_PRESS, reinterpret_cast<const char*>(&key));
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    EXPECT_EQ(present->Present(frame, due, true).What, X_Present::Outcome::Dropped);
    EXPECT_EQ(present->Present(frame, due, false).What, X_Present::Outcome::Shown);
}

TEST_F(X_Present_On_Own_Server, EveryFrameWholeInItsCompletionsModeAndCountedFromAnOnset) {
    // Frames that change in different bands, some rows as an earlier frame had them: each is on
    // the window whole, as it was drawn, and every one named a copy (Xvfb never flips). More
    // frames than there are pixmaps: the server lets go of them.
    QImage frame(320, 240, QImage::Format_RGB32);
    X_Present::Result shown;
    for (int k = 0; k < 10; ++k) {
        SCOPED_TRACE(k);
        frame.fill(k % 3 == 0 ? Qt::white : Qt::gray);
        QPainter painter(&frame);
        painter.fillRect(0, (k * 37) % 200, 320, 40, QColor::fromHsv(k * 30, 255, 255));
        painter.end();
        shown = present->Present(frame, clock.Now_Us(), false);
        ASSERT_EQ(shown.What, X_Present::Outcome::Shown) << shown.Why;
        EXPECT_EQ(shown.How, X_Present::Mode::Copy);
        EXPECT_TRUE(Same_Pixels(w->Content(), frame));
    }

    // 500 ms from an onset: the frame comes at the refresh counted from the onset's own, 30 of
    // the server's refreshes of 16.666 ms (the rule itself is tried with the virtual display).
    // Whether the 20 us they fall short of 500 ms is seen as such depends on the period the
    // program has learnt from Xvfb's scattered reports, to a few parts in ten thousand: on a
    // busy machine it may count a 31st. The refreshes asked for at the start, the last of them
    // 4 s on, mostly give that. A report that a busy machine held up starts the refresh line
    // anew, and until it is drawn again no frame is counted: the count is tried a few times.
    usleep(4'100'000);
    X_Present::Result counted;
    for (int tries = 0; tries < 5 && !counted.Counted; ++tries) {
        frame.fill(Qt::white);
        shown = present->Present(frame, clock.Now_Us(), false);
        ASSERT_EQ(shown.What, X_Present::Outcome::Shown) << shown.Why;
        frame.fill(Qt::red);
        counted = present->Present(frame, shown.Onset_Us + 500'000, false, shown.Onset_Us);
        ASSERT_EQ(counted.What, X_Present::Outcome::Shown) << counted.Why;
    }
    ASSERT_TRUE(counted.Counted);
    EXPECT_EQ(counted.Counted->first, shown.Msc);
    EXPECT_GE(counted.Counted->second, 30);
    EXPECT_LE(counted.Counted->second, 31);
    EXPECT_EQ(counted.Msc, shown.Msc + static_cast<std::uint64_t>(counted.Counted->second));

    // Unmapped (as a window manager does to a window it hides): the frame's refresh passes
    // unseen, and the frame is shown again once the window is back.
    xcb_unmap_window(w->c, w->window);
    w->Sync();
    std::atomic<std::int64_t> mapped_us{0};
    std::thread manager([&] {
        usleep(150'000);
        xcb_connection_t* c = xcb_connect(server.display.c_str(), nullptr);
        mapped_us = clock.Now_Us();
        xcb_map_window(c, w->window);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        xcb_disconnect(c);
    });
    frame.fill(Qt::blue);
    const X_Present::Result hidden = present->Present(frame, clock.Now_Us(), false);
    manager.join();
    ASSERT_EQ(hidden.What, X_Present::Outcome::Shown) << hidden.Why;
    EXPECT_GE(hidden.Onset_Us, mapped_us.load());
    EXPECT_TRUE(Same_Pixels(w->Content(), frame));
}

// Only a key the screen will take drops a frame: one that types a character and is no repeat
// of a key held down. Which keys type is read off the server's own keyboard map.
TEST_F(X_Present_On_Own_Server, OnlyAKeyThatCountsDropsAFrame) {
    xcb_connection_t* c = w->c;
    const xcb_window_t window = w->window;

    // Key events as the server sends them, with its time (the monotonic clock's milliseconds).
    constexpr std::uint8_t D = 40, Shift = 50, Right_Arrow = 114;
    const auto key = [&](std::uint8_t code, bool press, std::uint32_t time_ms) {
        xcb_key_press_event_t e{};
        e.response_type = press ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
        e.detail = code;
        e.time = time_ms;
        e.root = w->screen->root;
        e.event = window;
        e.same_screen = 1;
        xcb_send_event(c, 0, window, press ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                       reinterpret_cast<const char*>(&e));
    };
    const auto now_ms = [&] { return static_cast<std::uint32_t>(clock.Now_Us() / 1000); };
    QImage frame(320, 240, QImage::Format_RGB32);
    frame.fill(Qt::white);
    const auto present_after_keys = [&](bool drop_after_key) {
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        return present->Present(frame, clock.Now_Us() + 40'000, drop_after_key).What;
    };
    // A 'd' held down from before the last frame shown.
    key(D, true, now_ms());
    usleep(5'000);
    ASSERT_EQ(present_after_keys(false), X_Present::Outcome::Shown);
    struct Case {
        const char* what;
        std::function<void()> keys;
        X_Present::Outcome outcome;
    } cases[] = {
        {"a Shift",
         [&] {
             key(Shift, true, now_ms() - 20);
             key(Shift, false, now_ms() - 5);
         },
         X_Present::Outcome::Shown},
        {"an arrow",
         [&] {
             key(Right_Arrow, true, now_ms() - 20);
             key(Right_Arrow, false, now_ms() - 5);
         },
         X_Present::Outcome::Shown},
        {"a repeat of the held 'd' (a release and a press with one time)",
         [&] {
             const std::uint32_t at = now_ms() - 5;
             key(D, false, at);
             key(D, true, at);
         },
         X_Present::Outcome::Shown},
        {"a repeat of the held 'd' (a press alone)", [&] { key(D, true, now_ms() - 5); },
         X_Present::Outcome::Shown},
        {"a 'd' pressed again",
         [&] {
             key(D, false, now_ms() - 30);
             key(D, true, now_ms() - 5);
         },
         X_Present::Outcome::Dropped},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        usleep(40'000);  // the keys come after the last frame shown
        k.keys();
        EXPECT_EQ(present_after_keys(true), k.outcome);
    }
}

// On a Wayland desktop the X11 platform is asked for only where an X server answers.
TEST(X_Present, TheX11PlatformOnlyWhereAnXServerAnswers) {
    Own_X_Server server;
    if (server.display.empty()) GTEST_SKIP() << "no Xvfb to run";
    char name[] = "kolt";
    char* argv[] = {name, nullptr};
    setenv("WAYLAND_DISPLAY", "wayland-0", 1);
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("DISPLAY");
    Prefer_X11_Platform(1, argv);
    EXPECT_EQ(std::getenv("QT_QPA_PLATFORM"), nullptr);
    EXPECT_NE(X11_Platform_Note(), "");
    setenv("DISPLAY", server.display.c_str(), 1);
    Prefer_X11_Platform(1, argv);
    ASSERT_NE(std::getenv("QT_QPA_PLATFORM"), nullptr);
    EXPECT_EQ(std::string(std::getenv("QT_QPA_PLATFORM")), "xcb");
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("WAYLAND_DISPLAY");
}

}  // namespace
}  // namespace kolt
