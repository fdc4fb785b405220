// Timed frames through Present on a real X server of the test's own (Xvfb, whose Present keeps a
// 60 Hz refresh on the monotonic clock and copies every frame): a frame handed over comes at a
// refresh at or after its moment, whole, and is reported with the server's time of it; a frame
// replaced before its refresh is skipped and never on the window; a frame timed from an onset
// comes its delay's refreshes after it; a frame shown while the window was unmapped is shown
// again once it is back; a window whose pixmaps the server refuses, or a frame whose request it
// refuses, goes the other way at once.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QImage>
#include <QPainter>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "model/screen.h"
#include "platform/clocks.h"
#include "ui/frames/frame_drawer.h"
#include "ui/frames/x11_platform.h"
#include "ui/frames/x_present.h"
#include "ui/widgets/screen_view.h"

namespace kolt {
namespace {

// Whether an Xvfb can be run here: only a machine without one skips the tests that need it.
bool Xvfb_Installed() {
    return std::system("command -v Xvfb >/dev/null 2>&1") == 0;
}

// The address space a process holds, in bytes; 0 when it cannot be read.
std::uint64_t Address_Space(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmSize:")) return std::stoull(line.substr(7)) * 1024;
    return 0;
}

// An Xvfb on a display number it chooses itself, so that tests beside it do not collide. With
// `room`, once it answers it may take only that many bytes more memory, as a server whose (video)
// memory is nearly full.
struct Own_X_Server {
    pid_t pid = -1;
    std::string display;
    const bool installed = Xvfb_Installed();
    explicit Own_X_Server(std::uint64_t room = 0) {
        Start();
        if (display.empty() || !room) return;
        const std::uint64_t held = Address_Space(pid);
        const rlimit limit{held + room, held + room};
        if (!held || prlimit(pid, RLIMIT_AS, &limit, nullptr) != 0) display.clear();
    }
    void Start() {
        if (!installed) return;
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
        // It names its display as it starts to listen: wait until it answers, up to a bound that
        // only guards against a hang (a busy machine starts it slowly).
        for (int tries = 0; tries < 1'500; ++tries) {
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

// A mapped window of the screen's size (or another), on a connection of the test's own, as Qt
// would make it.
struct Test_Window {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_window_t window = 0;
    explicit Test_Window(std::uint16_t width = 320, std::uint16_t height = 240) {
        window = xcb_generate_id(c);
        xcb_create_window(c, screen->root_depth, window, screen->root, 0, 0, width, height, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(c, window);
        Sync();
    }
    ~Test_Window() { xcb_disconnect(c); }
    void Sync() { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }
    // Above the other windows, so that it shows what is drawn into it.
    void Raise() {
        const std::uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        Sync();
    }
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
        server = std::make_unique<Own_X_Server>(room);
        if (!server->installed) GTEST_SKIP() << "no Xvfb installed";
        ASSERT_FALSE(server->display.empty()) << "Xvfb did not start";
        setenv("DISPLAY", server->display.c_str(), 1);
        std::string why;
        present = X_Present::Open(clock, why);
        ASSERT_TRUE(present) << why;
        w = std::make_unique<Test_Window>();
        ASSERT_TRUE(present->Attach(w->window, why)) << why;
    }
    // Draws a whole frame into a free pixmap.
    std::size_t Draw(const QImage& frame) {
        const auto slot = present->Take_Pixmap();
        EXPECT_TRUE(slot);
        present->Put(slot.value_or(0), QPoint(), frame);
        present->Drawn(slot.value_or(0));
        return slot.value_or(0);
    }
    // Hands a frame over and returns at once with its number.
    std::uint64_t Hand_Over(const QImage& frame, std::int64_t due_us,
                            std::optional<std::int64_t> from_onset_us = std::nullopt) {
        std::string why;
        const auto number = present->Present(Draw(frame), due_us, from_onset_us, why);
        EXPECT_TRUE(number) << why;
        return number.value_or(0);
    }
    // Runs as the program's event loop does (reads when the connection has something, and at
    // the deadlines) until the frame is reported, calling `meanwhile` at every turn.
    Present_Report Await(std::uint64_t frame, const std::function<void()>& meanwhile = {}) {
        for (int turns = 0; turns < 5'000; ++turns) {
            for (const Present_Report& r : present->Process()) reports[r.Frame] = r;
            if (reports.count(frame)) return reports[frame];
            if (meanwhile) meanwhile();
            int wait_ms = 10;
            if (const auto next = present->Next_Deadline_Us())
                wait_ms = static_cast<int>(
                    std::clamp<std::int64_t>((*next - clock.Now_Us() + 999) / 1000, 0, 10));
            pollfd fd{present->File_Descriptor(), POLLIN, 0};
            poll(&fd, 1, wait_ms);
        }
        ADD_FAILURE() << "frame " << frame << " was never reported";
        return {};
    }
    std::uint64_t room = 0;  // the memory the server may take once it answers; 0: no bound
    std::unique_ptr<Own_X_Server> server;
    Steady_Tick_Clock clock;
    std::unique_ptr<X_Present> present;
    std::unique_ptr<Test_Window> w;
    std::map<std::uint64_t, Present_Report> reports;
};

TEST_F(X_Present_On_Own_Server, FramesAtTheirRefreshWholeStampedWithItAndCountedFromAnOnset) {
    // Due ahead, due at once and long past; frames that change in different bands, some rows as
    // an earlier frame had them; more frames than there are pixmaps. Each comes at a refresh at
    // or after its moment and after it was handed over, whole, as a copy (Xvfb never flips).
    QImage frame(320, 240, QImage::Format_RGB32);
    Present_Report shown;
    const std::int64_t aheads_us[] = {30'000, 0, -200'000, 0, 5'000, 0, 0, 16'000, 0, 0};
    for (int k = 0; k < 10; ++k) {
        SCOPED_TRACE(k);
        frame.fill(k % 3 == 0 ? Qt::white : Qt::gray);
        QPainter painter(&frame);
        painter.fillRect(0, (k * 37) % 200, 320, 40, QColor::fromHsv(k * 30, 255, 255));
        painter.end();
        const std::int64_t handed = clock.Now_Us();
        const std::int64_t due = handed + aheads_us[k];
        shown = Await(Hand_Over(frame, due));
        ASSERT_TRUE(shown.Onset_Us);
        EXPECT_GE(*shown.Onset_Us, std::max(due, handed));
        EXPECT_LE(*shown.Onset_Us, clock.Now_Us());
        EXPECT_GT(shown.Msc, 0u);
        EXPECT_EQ(shown.How, Present_Mode::Copy);
        EXPECT_TRUE(Same_Pixels(w->Content(), frame));
    }
    EXPECT_GT(present->Refresh_Us(), 0);

    // 500 ms from an onset: the frame comes at the refresh counted from the onset's own, 30 of
    // the server's refreshes of 16.666 ms (the rule itself is tried with the virtual display).
    // Whether the 20 us they fall short of 500 ms is seen as such depends on the period the
    // program has learnt from Xvfb's scattered reports, to a few parts in ten thousand: on a
    // busy machine it may count a 31st. The refreshes asked for at the start, the last of them
    // 8 s on, mostly give that. A report that a busy machine held up starts the refresh line
    // anew, and until it is drawn again no frame is counted; and a frame that the busy machine
    // sent only as its refresh came cannot come at it. Either is tried again, up to a bound that
    // only guards against a hang. A count that never comes in time is a failure.
    usleep(4'100'000);
    Present_Report counted;
    bool sent_in_time = false;
    for (int tries = 0; tries < 60 && !(counted.Counted && sent_in_time); ++tries) {
        // The line drawn again first: a frame on no line is not counted.
        for (int turns = 0; turns < 200 && !present->Refreshes_Known(); ++turns) {
            present->Process();
            pollfd fd{present->File_Descriptor(), POLLIN, 0};
            poll(&fd, 1, 10);
        }
        frame.fill(Qt::white);
        shown = Await(Hand_Over(frame, clock.Now_Us()));
        ASSERT_TRUE(shown.Onset_Us);
        frame.fill(Qt::red);
        counted = Await(Hand_Over(frame, *shown.Onset_Us + 500'000, shown.Onset_Us));
        ASSERT_TRUE(counted.Onset_Us);
        // Uncounted, the frame still comes at a refresh at or after its moment.
        if (!counted.Counted) {
            EXPECT_GE(*counted.Onset_Us, *shown.Onset_Us + 500'000);
            continue;
        }
        // Xvfb takes a refresh as begun half a period before its time.
        const double refresh_us =
            static_cast<double>(*shown.Onset_Us) +
            static_cast<double>(counted.Counted->second) * present->Refresh_Us();
        sent_in_time = counted.Sent_Us &&
                       static_cast<double>(*counted.Sent_Us) < refresh_us - present->Refresh_Us();
    }
    ASSERT_TRUE(counted.Counted && sent_in_time) << "no frame was counted from its onset in time";
    EXPECT_EQ(counted.Counted->first, shown.Msc);
    EXPECT_GE(counted.Counted->second, 30);
    EXPECT_LE(counted.Counted->second, 31);
    EXPECT_EQ(counted.Msc, shown.Msc + static_cast<std::uint64_t>(counted.Counted->second));
}

// A key answered before the frame's moment: the screen as it then stands takes the frame's
// place for the same refresh. The server skips the old frame, which the window never shows.
TEST_F(X_Present_On_Own_Server, AFrameReplacedBeforeItsRefreshIsSkippedAndNeverShown) {
    QImage frame(320, 240, QImage::Format_RGB32);
    frame.fill(Qt::white);
    ASSERT_TRUE(Await(Hand_Over(frame, clock.Now_Us())).Onset_Us);
    for (int tries = 0; tries < 3; ++tries) {
        SCOPED_TRACE(tries);
        frame.fill(Qt::red);
        const std::uint64_t old = Hand_Over(frame, clock.Now_Us() + 150'000);
        QImage answered(320, 240, QImage::Format_RGB32);
        answered.fill(tries % 2 ? Qt::green : Qt::blue);
        const auto replacement = present->Replace_Pending(Draw(answered));
        ASSERT_TRUE(replacement);
        bool red_seen = false;
        const Present_Report now_shown =
            Await(*replacement, [&] { red_seen = red_seen || Same_Pixels(w->Content(), frame); });
        const Present_Report& replaced = reports[old];
        EXPECT_EQ(replaced.How, Present_Mode::Skip);
        EXPECT_FALSE(replaced.Onset_Us);
        ASSERT_TRUE(now_shown.Onset_Us);
        EXPECT_FALSE(red_seen);
        EXPECT_TRUE(Same_Pixels(w->Content(), answered));
    }
    EXPECT_FALSE(present->Replace_Pending(Draw(frame)));  // nothing pending
}

// A screen of a word and a red X, white behind them.
class Word_Screen final : public Screen {
  public:
    Word_Screen() : Screen("Word_Screen", Colour::White) {
        Control word = Make_Control("Word", Control_Kind::Label, {0, 1680, 15360, 1455}, "dog");
        word.Text_Font = {"Arial", 26.25, true};
        word.Align = Text_Align::Centre;
        Add(word);
        Control x = Make_Control("X", Control_Kind::Label, {7200, 7800, 975, 1095}, "X");
        x.Text_Font = {"Arial", 48, true};
        x.Fore_Colour = Colour::Red;
        x.Visible = false;
        Add(x);
    }
};

// Screens drawn by their state: the first drawing fills the background on the server and sends
// only the pixels its controls change on it; one drawn ahead sends
// only the rectangle its change spans, no wider than the change; presenting it, and putting
// another drawn ahead in its place, sends no pixel: a PresentPixmap request alone. The window
// then shows what Qt renders for the screen as it stands.
TEST_F(X_Present_On_Own_Server, ScreensDrawnAheadArePresentedWithoutDrawing) {
    Word_Screen screen;
    Screen_View view(screen);
    view.resize(320, 240);
    view.Sync();
    Frame_Drawer drawer(*present);
    drawer.Start(view);
    EXPECT_EQ(present->Sent().Fills, 1u);
    EXPECT_GT(present->Sent().Pixel_Bytes, 0u);
    EXPECT_LT(present->Sent().Pixel_Bytes, 320u * 240 * 4 / 8);
    std::string why;
    const auto start_slot = drawer.Pixmap_For(view, screen.Snapshot());
    ASSERT_TRUE(start_slot);
    const auto start = present->Present(*start_slot, clock.Now_Us(), std::nullopt, why);
    ASSERT_TRUE(start) << why;
    drawer.Presented(*start_slot);
    ASSERT_TRUE(Await(*start).Onset_Us);
    EXPECT_TRUE(Same_Pixels(w->Content(), view.grab().toImage()));

    const auto sent = [this] { return present->Sent(); };
    screen["Word"].Text = "cat";
    const Screen_State word = screen.Snapshot();
    screen["X"].Visible = true;
    const Screen_State word_and_x = screen.Snapshot();
    const QRect word_area = view.Area_Of(screen["Word"]);
    ASSERT_EQ(word_area.width(), 320);
    X_Present::Traffic before = sent();
    drawer.Draw_Ahead(view, word);
    EXPECT_GT(sent().Pixel_Bytes, before.Pixel_Bytes);
    // Narrower than the word's label, which spans the window: only the columns the word took.
    EXPECT_LT(sent().Pixel_Bytes - before.Pixel_Bytes,
              static_cast<std::uint64_t>(word_area.height()) * 320 * 4 / 2);
    before = sent();
    drawer.Draw_Ahead(view, word_and_x);
    const QRect x_area = view.Area_Of(screen["X"]);
    EXPECT_GT(sent().Pixel_Bytes, before.Pixel_Bytes);
    EXPECT_LE(sent().Pixel_Bytes - before.Pixel_Bytes,
              static_cast<std::uint64_t>(x_area.width()) * x_area.height() * 4);

    // The word's frame, due later; a key puts the red X in its place.
    screen["X"].Visible = false;
    before = sent();
    const auto word_slot = drawer.Pixmap_For(view, screen.Snapshot());
    ASSERT_TRUE(word_slot);
    const auto old = present->Present(*word_slot, clock.Now_Us() + 150'000, std::nullopt, why);
    ASSERT_TRUE(old) << why;
    drawer.Presented(*word_slot);
    screen["X"].Visible = true;
    const auto x_slot = drawer.Pixmap_For(view, screen.Snapshot());
    ASSERT_TRUE(x_slot);
    EXPECT_NE(*x_slot, *word_slot);
    const auto replacement = present->Replace_Pending(*x_slot);
    ASSERT_TRUE(replacement);
    ASSERT_TRUE(Await(*replacement).Onset_Us);
    EXPECT_EQ(reports[*old].How, Present_Mode::Skip);
    // Nothing was drawn for them, as they were handed over or as they were sent.
    EXPECT_EQ(sent().Pixel_Bytes, before.Pixel_Bytes);
    EXPECT_EQ(sent().Images, before.Images);
    EXPECT_EQ(sent().Copies, before.Copies);
    EXPECT_GT(sent().Presents, before.Presents);
    view.Sync();
    EXPECT_TRUE(Same_Pixels(w->Content(), view.grab().toImage()));
}

// Unmapped (as a window manager does to a window it iconifies): the frame's refresh passes
// unseen, no onset is reported while the window is off the screen, and the frame is shown
// again once the window is back, that refresh its onset.
TEST_F(X_Present_On_Own_Server, AFrameShownWhileTheWindowWasUnmappedComesAgainOnceItIsBack) {
    QImage frame(320, 240, QImage::Format_RGB32);
    frame.fill(Qt::white);
    ASSERT_TRUE(Await(Hand_Over(frame, clock.Now_Us())).Onset_Us);
    xcb_unmap_window(w->c, w->window);
    w->Sync();
    frame.fill(Qt::blue);
    const std::int64_t due = clock.Now_Us() + 20'000;
    const std::uint64_t hidden = Hand_Over(frame, due);
    // The window comes back once the frame's refresh has long passed unseen.
    std::int64_t mapped_us = 0;
    const Present_Report shown = Await(hidden, [&] {
        if (mapped_us || clock.Now_Us() < due + 150'000) return;
        mapped_us = clock.Now_Us();
        xcb_map_window(w->c, w->window);
        w->Sync();
    });
    ASSERT_NE(mapped_us, 0) << "reported while the window was off the screen";
    ASSERT_TRUE(shown.Onset_Us);
    EXPECT_GE(*shown.Onset_Us, mapped_us);
    EXPECT_TRUE(Same_Pixels(w->Content(), frame));
}

// The window's changes (here moved, as a window manager moves it) come on the connection that
// reads the completions, in the server's order among them, read in one turn: a change made while a
// frame is pending comes before its report, one made after its completion after it. A try whose
// order is not known (the server's completion not clearly before or after the change, on a busy
// machine) is made again.
TEST_F(X_Present_On_Own_Server, AWindowChangeComesInTheServersOrderAmongTheCompletions) {
    QImage frame(320, 240, QImage::Format_RGB32);
    frame.fill(Qt::white);
    ASSERT_TRUE(Await(Hand_Over(frame, clock.Now_Us())).Onset_Us);
    std::uint32_t x = 0;
    for (const bool pending : {true, false}) {
        SCOPED_TRACE(pending ? "changed while the frame was pending"
                             : "changed after it completed");
        bool known = false;
        for (int tries = 0; tries < 5 && !known; ++tries) {
            for (int turns = 0; turns < 200 && !present->Refreshes_Known(); ++turns) {
                present->Process();
                pollfd fd{present->File_Descriptor(), POLLIN, 0};
                poll(&fd, 1, 10);
            }
            present->Process();
            frame.fill(tries % 2 ? Qt::blue : Qt::gray);
            const std::int64_t due = clock.Now_Us() + (pending ? 60'000 : 0);
            const std::uint64_t number = Hand_Over(frame, due);
            if (!pending) usleep(80'000);
            const std::int64_t moving_us = clock.Now_Us();
            x = 1 - x;
            xcb_configure_window(w->c, w->window, XCB_CONFIG_WINDOW_X, &x);
            w->Sync();
            const std::int64_t moved_us = clock.Now_Us();
            usleep(pending ? 140'000 : 20'000);
            // One turn reads both: the frame's report and the change, in the order handed on.
            std::optional<std::size_t> change_at, frame_at;
            std::optional<std::int64_t> onset;
            const std::vector<Present_Report> read = present->Process();
            for (std::size_t k = 0; k < read.size(); ++k) {
                if (read[k].Window_Changed && !change_at) change_at = k;
                if (read[k].Frame == number && !read[k].Window_Changed) {
                    frame_at = k;
                    onset = read[k].Onset_Us;
                }
            }
            ASSERT_TRUE(change_at) << "the change was not read";
            // Not shown by then, or shown too near the change, on a busy machine: tried again.
            known = frame_at && onset && (pending ? *onset > moved_us : *onset < moving_us);
            if (known) {
                EXPECT_EQ(*change_at < *frame_at, pending) << "the change handed on out of order";
            }
        }
        EXPECT_TRUE(known) << "the server's order was never known";
    }
}

// Each change of the window that unflips a window the server flips is read as a change of it:
// moved (ConfigureNotify), put into another window, as a window manager frames it
// (ReparentNotify), destroyed (DestroyNotify), and a window manager's word that it moved it (a
// ConfigureNotify it sends). Unmapped and mapped again, or another window moved, the window has
// not changed.
TEST_F(X_Present_On_Own_Server, EachChangeOfTheWindowIsReadAsOne) {
    struct Case {
        const char* what;
        std::function<void(Test_Window&)> change;
        bool changed;
    };
    const Case cases[] = {
        {"moved",
         [](Test_Window& t) {
             const std::uint32_t x = 1;
             xcb_configure_window(t.c, t.window, XCB_CONFIG_WINDOW_X, &x);
         },
         true},
        {"put into another window",
         [](Test_Window& t) {
             const xcb_window_t frame = xcb_generate_id(t.c);
             xcb_create_window(t.c, t.screen->root_depth, frame, t.screen->root, 0, 0, 320, 240, 0,
                               XCB_WINDOW_CLASS_INPUT_OUTPUT, t.screen->root_visual, 0, nullptr);
             xcb_map_window(t.c, frame);
             xcb_reparent_window(t.c, t.window, frame, 0, 0);
         },
         true},
        {"destroyed", [](Test_Window& t) { xcb_destroy_window(t.c, t.window); }, true},
        {"told moved by a window manager",
         [](Test_Window& t) {
             // A sent event takes 32 bytes, more than a ConfigureNotify holds.
             union {
                 xcb_configure_notify_event_t event;
                 char bytes[32];
             } told{};
             told.event.response_type = XCB_CONFIGURE_NOTIFY;
             told.event.event = t.window;
             told.event.window = t.window;
             told.event.width = 320;
             told.event.height = 240;
             xcb_send_event(t.c, 0, t.window, XCB_EVENT_MASK_STRUCTURE_NOTIFY, told.bytes);
         },
         true},
        {"unmapped and mapped again",
         [](Test_Window& t) {
             xcb_unmap_window(t.c, t.window);
             xcb_map_window(t.c, t.window);
         },
         false},
        {"another window moved",
         [this](Test_Window&) {
             const std::uint32_t x = 1;
             xcb_configure_window(w->c, w->window, XCB_CONFIG_WINDOW_X, &x);
             w->Sync();
         },
         false},
    };
    // Each case on a window of its own, all kept to the end: a connection closed lets the server
    // give its windows' numbers to the next.
    std::list<Test_Window> windows;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Test_Window& own = windows.emplace_back();
        std::string why;
        ASSERT_TRUE(present->Attach(own.window, why)) << why;
        // The server takes the program's selection of the window's events from its connection
        // in its own order: a busy one can take the test's change first, and send no event.
        bool selected = false;
        for (int turn = 0; !selected && turn < 1'000; ++turn) {
            present->Process();
            xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
                own.c, xcb_get_window_attributes(own.c, own.window), nullptr);
            selected =
                attributes && (attributes->all_event_masks & XCB_EVENT_MASK_STRUCTURE_NOTIFY) != 0;
            std::free(attributes);
            if (!selected) poll(nullptr, 0, 5);
        }
        ASSERT_TRUE(selected) << "the program's selection of the window's events never came";
        c.change(own);
        own.Sync();
        // A change is waited for until it is read, seconds on a busy computer; the cases that
        // are no change wait as long as a quiet server takes to send an event.
        const std::int64_t wait_us = c.changed ? 10'000'000 : 300'000;
        bool changed = false;
        const std::int64_t since_us = clock.Now_Us();
        while (!changed && clock.Now_Us() - since_us < wait_us) {
            for (const Present_Report& r : present->Process())
                changed = changed || r.Window_Changed;
            pollfd fd{present->File_Descriptor(), POLLIN, 0};
            poll(&fd, 1, 10);
        }
        EXPECT_EQ(changed, c.changed);
    }
}

// A new view's count is answered while the program draws and uploads its first frame, the event
// loop held: the upload may read the answer off the connection into libxcb's queue, where the
// file descriptor no longer shows it, so it is read then and due at once; and a frame handed
// over after the silence a held loop makes is not failed for it, the answer being handed to the
// schedule before it checks for silence.
TEST_F(X_Present_On_Own_Server, ACountAnsweredDuringAnUploadIsReadAndNoFrameFailsForIt) {
    Test_Window other;
    std::string why;
    ASSERT_TRUE(present->Attach(other.window, why)) << why;
    // The answer comes (unless attaching read it already).
    pollfd fd{present->File_Descriptor(), POLLIN, 0};
    const auto answered = [&] {
        const std::optional<std::int64_t> due = present->Next_Deadline_Us();
        return fd.revents != 0 || (due && *due <= clock.Now_Us());
    };
    for (int tries = 0; tries < 500 && !answered(); ++tries) poll(&fd, 1, 10);
    ASSERT_TRUE(answered()) << "the server never answered";
    QImage frame(320, 240, QImage::Format_RGB32);
    for (int row = 0; row < 240; ++row)
        for (int x = 0; x < 320; ++x)
            frame.setPixel(x, row, 0xff000000u | (row * 7919u + x * 104729u));
    Draw(frame);  // a large request, as the first drawing of a view
    const std::optional<std::int64_t> next = present->Next_Deadline_Us();
    ASSERT_TRUE(next);
    EXPECT_LE(*next, clock.Now_Us());
    usleep(600'000);  // the loop held past the 500 ms that a count may take
    frame.fill(Qt::blue);
    const Present_Report shown = Await(Hand_Over(frame, clock.Now_Us() + 20'000));
    EXPECT_FALSE(shown.Failed);
    EXPECT_TRUE(shown.Onset_Us);
}

// A participant's screens follow one another in windows of one size, and the pixmaps are kept
// from one to the next: frames presented on each window in turn, and on the first again, each
// show on their own window whole, none failed, whatever the window before them left in the
// pixmaps.
TEST_F(X_Present_On_Own_Server, WindowsOfOneSizeInTurnShowTheirOwnFramesWhole) {
    Test_Window other;
    Test_Window* windows[] = {w.get(), &other, w.get(), &other};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        windows[k]->Raise();
        std::string why;
        ASSERT_TRUE(present->Attach(windows[k]->window, why)) << why;
        EXPECT_EQ(present->Pixmaps(), 5u);
        for (const QRgb colour : {0xff2040c0u, 0xffc04020u}) {
            QImage frame(320, 240, QImage::Format_RGB32);
            frame.fill(colour + static_cast<QRgb>(k));
            const Present_Report shown = Await(Hand_Over(frame, clock.Now_Us() + 20'000));
            EXPECT_FALSE(shown.Failed);
            EXPECT_TRUE(shown.Onset_Us);
            EXPECT_TRUE(Same_Pixels(windows[k]->Content(), frame));
        }
    }
}

// The window's frames go to the server and a frame is refused: the window is destroyed (its
// connection's own) between the frame's drawing and its presentation. The server's error for the
// program's own request is read, and the frame failed at once, for the caller to show it the
// other way; not after the half second of silence that waits for a count the server never sends
// for a window it no longer has. No frame is handed over for the window after that.
TEST_F(X_Present_On_Own_Server, AFrameWhoseRequestTheServerRefusesIsFailedAtOnce) {
    QImage frame(320, 240, QImage::Format_RGB32);
    frame.fill(Qt::white);
    ASSERT_TRUE(Await(Hand_Over(frame, clock.Now_Us())).Onset_Us);
    xcb_destroy_window(w->c, w->window);
    w->Sync();
    frame.fill(Qt::blue);
    const std::int64_t due = clock.Now_Us() + 200'000;
    const Present_Report refused = Await(Hand_Over(frame, due));
    EXPECT_TRUE(refused.Failed);
    EXPECT_FALSE(refused.Onset_Us);
    EXPECT_NE(std::string(refused.Why).find("refused"), std::string::npos) << refused.Why;
    EXPECT_LT(clock.Now_Us() - due, 200'000);
    EXPECT_FALSE(present->Take_Pixmap(X_Present::Pixmap_Wait::None));
    std::string why;
    EXPECT_FALSE(present->Present(0, clock.Now_Us(), std::nullopt, why));
    EXPECT_NE(why.find("BadWindow"), std::string::npos) << why;
}

// A server short of memory, as a lab computer whose video memory is nearly full: here it has room
// for one of the five pixmaps of a 1920x1080 window (8.3 MB each). The frame pending as the window
// grows is failed, and the window is not followed at that size: attaching it says why, at once
// and at every try, and no frame is handed over for it, so that the caller shows its frames the
// other way (as without Present) rather than from pixmaps the server never made. Back at a size
// that fits, it is followed again and its frames come at their refresh.
class X_Present_Short_Of_Memory : public X_Present_On_Own_Server {
  protected:
    X_Present_Short_Of_Memory() { room = 12u << 20; }
};

TEST_F(X_Present_Short_Of_Memory, AWindowWhosePixmapsTheServerRefusesGoesTheOtherWay) {
    QImage frame(320, 240, QImage::Format_RGB32);
    frame.fill(Qt::white);
    ASSERT_TRUE(Await(Hand_Over(frame, clock.Now_Us())).Onset_Us);
    frame.fill(Qt::blue);
    const std::uint64_t pending = Hand_Over(frame, clock.Now_Us() + 300'000);
    const auto resize = [&](std::uint32_t width, std::uint32_t height) {
        const std::uint32_t size[] = {width, height};
        xcb_configure_window(w->c, w->window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                             size);
        w->Sync();
    };
    resize(1920, 1080);
    for (int tries = 0; tries < 3; ++tries) {
        SCOPED_TRACE(tries);
        std::string why;
        const std::int64_t asked = clock.Now_Us();
        EXPECT_FALSE(present->Attach(w->window, why));
        EXPECT_LT(clock.Now_Us() - asked, 500'000);
        EXPECT_NE(why.find("refused"), std::string::npos) << why;
        EXPECT_NE(why.find("1920x1080"), std::string::npos) << why;
        EXPECT_NE(why.find("BadAlloc"), std::string::npos) << why;
        EXPECT_EQ(present->Pixmaps(), 0u);
        EXPECT_FALSE(present->Take_Pixmap(X_Present::Pixmap_Wait::None));
        EXPECT_FALSE(present->Present(0, clock.Now_Us(), std::nullopt, why));
    }
    const std::int64_t failed_by = clock.Now_Us();
    const Present_Report failed = Await(pending);
    EXPECT_TRUE(failed.Failed);
    EXPECT_FALSE(failed.Onset_Us);
    EXPECT_LE(clock.Now_Us() - failed_by, 50'000);

    resize(320, 240);
    std::string why;
    ASSERT_TRUE(present->Attach(w->window, why)) << why;
    frame.fill(Qt::green);
    const std::int64_t due = clock.Now_Us() + 20'000;
    const Present_Report shown = Await(Hand_Over(frame, due));
    ASSERT_TRUE(shown.Onset_Us);
    EXPECT_GE(*shown.Onset_Us, due);
    EXPECT_TRUE(Same_Pixels(w->Content(), frame));
}

// A server with room for the five pixmaps of a 1920x1080 window and not for a sixth: Qt's own image
// of the window, made as Qt first paints it, would not fit beside them, and Qt's connection to the
// server would break at that paint. The window is not followed, and says why: its frames are shown
// the other way, and there is room for Qt's image.
class X_Present_Without_Room_For_Qts_Image : public X_Present_On_Own_Server {
  protected:
    X_Present_Without_Room_For_Qts_Image() { room = 44u << 20; }
};

TEST_F(X_Present_Without_Room_For_Qts_Image, AWindowIsNotFollowedWhereQtsImageWouldNotFit) {
    const std::uint32_t size[] = {1920, 1080};
    xcb_configure_window(w->c, w->window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    w->Sync();
    std::string why;
    EXPECT_FALSE(present->Attach(w->window, why));
    EXPECT_NE(why.find("1920x1080"), std::string::npos) << why;
    EXPECT_NE(why.find("Qt's own image"), std::string::npos) << why;
    EXPECT_EQ(present->Pixmaps(), 0u);
    // Images of the window's size as another client makes them: five fit, a sixth does not, and
    // one fits once the window was let go of.
    std::vector<xcb_void_cookie_t> made;
    std::vector<xcb_pixmap_t> images;
    for (int k = 0; k < 6; ++k) {
        images.push_back(xcb_generate_id(w->c));
        made.push_back(xcb_create_pixmap_checked(w->c, w->screen->root_depth, images.back(),
                                                 w->window, 1920, 1080));
    }
    for (std::size_t k = 0; k < made.size(); ++k) {
        xcb_generic_error_t* error = xcb_request_check(w->c, made[k]);
        EXPECT_EQ(error != nullptr, k == 5) << "image " << k;
        if (!error) xcb_free_pixmap(w->c, images[k]);
        std::free(error);
    }
}

// On a Wayland desktop the X11 platform is asked for only where an X server answers.
TEST(X_Present, TheX11PlatformOnlyWhereAnXServerAnswers) {
    Own_X_Server server;
    if (!server.installed) GTEST_SKIP() << "no Xvfb installed";
    ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
    char name[] = "kolt";
    char* argv[] = {name, nullptr};
    setenv("WAYLAND_DISPLAY", "wayland-0", 1);
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("DISPLAY");
    Prefer_X11_Platform(1, argv);
    EXPECT_EQ(std::getenv("QT_QPA_PLATFORM"), nullptr);
    EXPECT_EQ(X11_Platform_Note(), "DISPLAY is not set, so Qt's own choice of platform stands");
    setenv("DISPLAY", ":9999", 1);
    Prefer_X11_Platform(1, argv);
    EXPECT_EQ(std::getenv("QT_QPA_PLATFORM"), nullptr);
    EXPECT_EQ(X11_Platform_Note(),
              "no X server answers at DISPLAY :9999, so Qt's own choice of platform stands");
    setenv("DISPLAY", server.display.c_str(), 1);
    Prefer_X11_Platform(1, argv);
    ASSERT_NE(std::getenv("QT_QPA_PLATFORM"), nullptr);
    EXPECT_EQ(std::string(std::getenv("QT_QPA_PLATFORM")), "xcb");
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("WAYLAND_DISPLAY");
}

}  // namespace
}  // namespace kolt
