// The program's display on an X server with Present under a window manager, as a participant's
// screen and a researcher's use it: a key that has come when a frame is reported is judged, and
// the frame it leaves handed over, before Qt paints anything (painting a large screen takes
// milliseconds), whatever keys that type nothing came before it; a researcher's screen, whose
// frames are not timed, does not wake the program at every refresh of the display.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QBackingStore>
#include <QEventLoop>
#include <QImage>
#include <QProcess>
#include <QTimer>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "model/screen.h"
#include "platform/clocks.h"
#include "ui/frames/qt_display.h"
#include "ui/widgets/screen_view.h"
#include "window_manager/within.h"

namespace kolt {
namespace {

using test::Hang_Ms;
using test::Within;

// A trial in small: a word, and a message that a 'd' takes away, as a block's answer does.
class Answer_Screen final : public Screen {
  public:
    explicit Answer_Screen(bool participant)
        : Screen("Answer", Colour::White), participant_(participant) {
        Add(Make_Control("Word", Control_Kind::Label, {600, 600, 8000, 1200}, "apple"));
        Add(Make_Control("Message", Control_Kind::Label, {600, 3000, 8000, 1200}, "Too slow"))
            .Visible = false;
    }
    bool Holds_Participant() const override { return participant_; }
    void Key_Press(const Key_Event& key) override {
        if (key.Key == 'd' && answer) answer();
    }
    std::function<void()> answer;

  private:
    bool participant_;
};

// Counts the keys Qt delivers (a key that types nothing included).
struct Qt_Events final : QObject {
    Qt_Events() { QCoreApplication::instance()->installEventFilter(this); }
    ~Qt_Events() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        (void)watched;
        if (event->type() == QEvent::KeyRelease) ++releases;
        return false;
    }
    int releases = 0;
};

// What Qt has painted of the view: its window's buffer (a rendering of the view into a frame's
// image, which the display draws its frames with, leaves it alone).
QImage Painted(Screen_View& view) {
    const auto* image = dynamic_cast<const QImage*>(view.backingStore()->paintDevice());
    return image ? image->copy() : QImage();
}

void Xdotool(const QStringList& arguments) {
    ASSERT_EQ(QProcess::execute("xdotool", arguments), 0) << arguments.join(' ').toStdString();
}

// The times this thread has gone to sleep and been woken.
long Wakes() {
    std::ifstream status("/proc/self/task/" + std::to_string(gettid()) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("voluntary_ctxt_switches:")) return std::stol(line.substr(24));
    return -1;
}

// Runs the event loop for a while, sleeping whenever it has nothing to do.
void Run_Loop(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Shown_View {
    explicit Shown_View(bool participant) : screen(participant), view(screen) {
        view.Show_Full_Screen();
        shown = Within(Hang_Ms, [&] { return view.isVisible() && view.isActiveWindow(); });
        display.Set_View(&view);
    }
    Answer_Screen screen;
    Screen_View view;
    Steady_Tick_Clock clock;
    Frame_Pacer pacer{clock};
    Qt_Display display{pacer};
    bool shown = false;
};

TEST(Participant_Display, AKeyComeAtAFramesReportIsJudgedAndHandedOverBeforeAnyPainting) {
    for (const char* typing_nothing : {"shift", "Left", "ctrl"}) {
        SCOPED_TRACE(typing_nothing);
        Shown_View shown(true);
        ASSERT_TRUE(shown.shown);
        // Xvfb has Present: a display without it here is a fault.
        ASSERT_NE(shown.display.Describe().find("X Present"), std::string::npos);
        Answer_Screen& screen = shown.screen;
        Qt_Display& display = shown.display;
        Qt_Events events;
        Run_Loop(300);  // the refreshes asked for as the view opened come in
        Xdotool({"key", typing_nothing});
        ASSERT_TRUE(Within(Hang_Ms, [&] { return events.releases > 0; }));

        // The message's frame, drawn ahead as a trial's is at its onset, then handed over for
        // the next refresh: the view's widgets still show the screen without it.
        Screen_State message = screen.Snapshot();
        for (Control& c : message.Controls) c.Visible = true;
        display.Draw_Ahead({message});
        Run_Loop(100);
        screen["Message"].Visible = true;
        bool message_reported = false;
        display.Present(shown.clock.Now_Us(), std::nullopt,
                        [&](std::optional<Frame_Onset>) { message_reported = true; });
        // The answer takes the message away and hands its screen over at once.
        std::optional<bool> reported_at_answer;
        std::optional<QImage> painted_at_answer;
        bool answer_reported = false;
        screen.answer = [&] {
            reported_at_answer = message_reported;
            painted_at_answer = Painted(shown.view);
            screen["Message"].Visible = false;
            screen["Word"].Text = "pear";
            display.Present(shown.clock.Now_Us(), std::nullopt,
                            [&](std::optional<Frame_Onset>) { answer_reported = true; });
        };
        // 'd' reaches the X server (xdotool returns once it has sent it) while the event loop is
        // held, and stays held past the message's refresh: the loop then finds the frame's report
        // and the key together.
        Xdotool({"keydown", "d"});
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        const QImage painted_before = Painted(shown.view);
        ASSERT_FALSE(painted_before.isNull());
        ASSERT_TRUE(Within(Hang_Ms, [&] { return painted_at_answer.has_value(); }));
        Xdotool({"keyup", "d"});
        ASSERT_TRUE(*reported_at_answer) << "the key was read before the frame's report";
        EXPECT_TRUE(*painted_at_answer == painted_before) << "Qt painted before the key was judged";
        // Once the answer's frame is reported, Qt paints the view again.
        EXPECT_TRUE(Within(Hang_Ms, [&] { return answer_reported && !display.Holds_Painting(); }));
        shown.view.hide();
    }
}

// Over half a second with nothing to do, a researcher's screen sleeps; a participant's screen
// wakes at the display's refreshes, whose reports it keeps asking for from its opening.
TEST(Participant_Display, OnlyAParticipantsScreenWakesAtTheRefreshes) {
    for (const bool participant : {true, false}) {
        SCOPED_TRACE(participant ? "a participant's screen" : "a researcher's screen");
        Shown_View shown(participant);
        ASSERT_TRUE(shown.shown);
        Run_Loop(300);
        const long before = Wakes();
        Run_Loop(500);
        const long wakes = Wakes() - before;
        if (participant)
            EXPECT_GE(wakes, 5);  // some 30 refreshes: the count sees the loop wake
        else
            EXPECT_LE(wakes, 3);
        shown.view.hide();
    }
}

}  // namespace
}  // namespace kolt
