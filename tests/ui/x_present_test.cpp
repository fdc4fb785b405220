// Timed frames through Present on a real X server of the test's own (Xvfb, whose Present keeps a
// 60 Hz refresh on the monotonic clock): a frame comes at a refresh at or after its moment and
// is stamped with the server's time of it; a key before the moment drops a frame that asks so.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QImage>
#include <cstdlib>
#include <functional>
#include <string>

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
        char number[16] = {};
        const ssize_t n = read(fds[0], number, sizeof number - 1);
        close(fds[0]);
        if (n <= 0) return;
        display = ":" + std::string(number, number + n - (number[n - 1] == '\n'));
        // It names its display as it starts to listen: wait until it answers.
        for (int tries = 0; tries < 100; ++tries) {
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

TEST(X_Present, FramesAtTheRefreshStampedWithItAndDroppedForAnEarlierKey) {
    Own_X_Server server;
    if (server.display.empty()) GTEST_SKIP() << "no Xvfb to run";
    setenv("DISPLAY", server.display.c_str(), 1);
    Steady_Tick_Clock clock;
    std::string why;
    auto present = X_Present::Open(clock, why);
    ASSERT_TRUE(present) << why;

    // A window as Qt would make it, mapped, on a connection of the test's own.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, screen->root_depth, window, screen->root, 0, 0, 320, 240, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(c, window);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    ASSERT_TRUE(present->Attach(window, why)) << why;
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
    key.root = screen->root;
    key.event = window;
    key.same_screen = 1;
    xcb_send_event(c, 0, window, XCB_EVENT_MASK_KEY_PRESS, reinterpret_cast<const char*>(&key));
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    EXPECT_EQ(present->Present(frame, due, true).What, X_Present::Outcome::Dropped);
    EXPECT_EQ(present->Present(frame, due, false).What, X_Present::Outcome::Shown);
    xcb_disconnect(c);
}

// Only a key the screen will take drops a frame: one that types a character and is no repeat
// of a key held down. Which keys type is read off the server's own keyboard map.
TEST(X_Present, OnlyAKeyThatCountsDropsAFrame) {
    Own_X_Server server;
    if (server.display.empty()) GTEST_SKIP() << "no Xvfb to run";
    setenv("DISPLAY", server.display.c_str(), 1);
    Steady_Tick_Clock clock;
    std::string why;
    auto present = X_Present::Open(clock, why);
    ASSERT_TRUE(present) << why;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, screen->root_depth, window, screen->root, 0, 0, 320, 240, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(c, window);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    ASSERT_TRUE(present->Attach(window, why)) << why;

    // Key events as the server sends them, with its time (the monotonic clock's milliseconds).
    constexpr std::uint8_t D = 40, Shift = 50, Right_Arrow = 114;
    const auto key = [&](std::uint8_t code, bool press, std::uint32_t time_ms) {
        xcb_key_press_event_t e{};
        e.response_type = press ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
        e.detail = code;
        e.time = time_ms;
        e.root = screen->root;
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
    xcb_disconnect(c);
}

}  // namespace
}  // namespace kolt
