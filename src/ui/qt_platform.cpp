#include "ui/qt_platform.h"

#include <xcb/xcb.h>

#include <QAbstractButton>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "ui/screen_view.h"
#include "ui/x11_platform.h"

namespace kolt {

namespace {

// Past this a drawn frame is not held any longer: a frame due so far ahead is a fault, and
// the program must not stop answering for it.
constexpr std::int64_t Longest_Hold_Us = 50'000;
// What the lead keeps beyond the most measured lately.
constexpr std::int64_t Lead_Margin_Us = 500;
// The longest wait of a frame's timer that is taken in one step.
constexpr std::int64_t Last_Wait_Us = 40'000;
// Below this much, a wait is spun on the clock rather than slept: a sleep may overrun by that.
constexpr std::int64_t Spin_Us = 300;

// Waits for every request sent so far to have been carried out by the X server. Elsewhere
// (the offscreen platform of the tests) there is no server to wait for.
void Round_Trip_To_Display_Server() {
    // The offscreen platform answers for X11 too, without a connection.
    if (QGuiApplication::platformName() != "xcb") return;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return;
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

// The view as it stands, drawn into an image (never through Qt's backing store, which would put
// it on the window at once). Qt paints the same on the window once the frame has been shown.
QImage Draw(Screen_View& view) {
    view.Sync();
    const qreal ratio = view.devicePixelRatioF();
    QImage frame((QSizeF(view.size()) * ratio).toSize(), QImage::Format_RGB32);
    frame.setDevicePixelRatio(ratio);
    // A view whose painting is held (a frame pending) renders none of its children: it is let
    // paint for the drawing alone, and held again before the event loop could paint it.
    const bool held = !view.updatesEnabled();
    if (held) view.setUpdatesEnabled(true);
    view.render(&frame);
    if (held) view.setUpdatesEnabled(false);
    return frame;
}

}  // namespace

void Frame_Pacer::Recent::Add(std::int64_t v) {
    us[next] = std::max<std::int64_t>(0, v);
    next = (next + 1) % us.size();
}

std::int64_t Frame_Pacer::Recent::Most() const {
    return *std::max_element(us.begin(), us.end());
}

std::int64_t Frame_Pacer::Lead_Us() const {
    // Before anything is measured the lead is generous; a frame that is ready early is held.
    const std::int64_t late = late_.Most() > 0 ? late_.Most() : 2'000;
    const std::int64_t drawing = draw_.Most() > 0 ? draw_.Most() : 8'000;
    return std::min(late + drawing + hand_over_us_ + Lead_Margin_Us + display_lead_us_,
                    Longest_Hold_Us);
}

void Frame_Pacer::Timer_Fired(std::int64_t planned_us) {
    fired_us_ = clock_.Now_Us();
    late_.Add(*fired_us_ - planned_us);
}

void Frame_Pacer::Drawn() {
    released_us_ = clock_.Now_Us();
    if (fired_us_) draw_.Add(released_us_ - *fired_us_);
    fired_us_.reset();
}

void Frame_Pacer::Hold(std::int64_t due_us) {
    Drawn();
    std::int64_t now = released_us_;
    const std::int64_t release_us = std::min(due_us - hand_over_us_, now + Longest_Hold_Us);
    if (release_us - now > Spin_Us)
        std::this_thread::sleep_for(std::chrono::microseconds(release_us - now - Spin_Us));
    while ((now = clock_.Now_Us()) < release_us) {
    }
    released_us_ = now;
}

void Frame_Pacer::Taken(std::optional<std::int64_t> at_us) {
    // Mostly steady; an odd slow hand-over moves the estimate only a little.
    const std::int64_t took = at_us.value_or(clock_.Now_Us()) - released_us_;
    hand_over_us_ += (std::clamp<std::int64_t>(took, 0, 5'000) - hand_over_us_) / 8;
}

Qt_Timer::Qt_Timer(Tick_Clock& clock, Frame_Pacer& pacer, std::function<void()> after_fire)
    : clock_(clock), pacer_(pacer), after_fire_(std::move(after_fire)) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { On_Timeout(); });
}

void Qt_Timer::Set_Interval(int ms) {
    interval_ = ms;
    Restart(clock_.Now_Us());
}

void Qt_Timer::Set_Enabled(bool enabled) {
    enabled_ = enabled;
    ends_at_frame_ = false;
    Restart(clock_.Now_Us());
}

void Qt_Timer::Set_Enabled_From(std::int64_t start_us) {
    enabled_ = true;
    ends_at_frame_ = true;
    Restart(start_us);
}

void Qt_Timer::Restart(std::int64_t start_us) {
    ++restarts_;
    due_us_ = start_us + std::int64_t{interval_} * 1000;
    Schedule();
}

void Qt_Timer::Schedule() {
    // An interval of 0 keeps a timer from firing, as an enabled timer without interval does.
    if (!enabled_ || interval_ <= 0) {
        timer_.stop();
        return;
    }
    const std::int64_t fire_us = due_us_ - (ends_at_frame_ ? pacer_.Lead_Us() : 0);
    const std::int64_t now_us = clock_.Now_Us();
    // A long wait overruns more than a short one: it ends a little before the moment, and a
    // short wait follows.
    approaching_ = ends_at_frame_ && fire_us - now_us > Last_Wait_Us;
    const std::int64_t until_us = approaching_ ? fire_us - Last_Wait_Us / 2 : fire_us;
    const std::int64_t wait_ms = (std::max<std::int64_t>(0, until_us - now_us) + 999) / 1000;
    planned_us_ = now_us + wait_ms * 1000;
    timer_.start(static_cast<int>(wait_ms));
}

void Qt_Timer::On_Timeout() {
    if (approaching_) {
        Schedule();
        return;
    }
    const std::uint64_t restarts = restarts_;
    if (ends_at_frame_) pacer_.Timer_Fired(planned_us_);
    Fire();
    if (after_fire_) after_fire_();
    // Every next firing falls due an interval after the last, unless the handler restarted it.
    if (restarts == restarts_) {
        due_us_ += std::int64_t{interval_} * 1000;
        Schedule();
    }
}

std::unique_ptr<Timer> Qt_Timer_Factory::Create_Timer() {
    return std::make_unique<Qt_Timer>(clock_, pacer_, [this] {
        if (after_fire_) after_fire_();
    });
}

Qt_Display::Qt_Display(Frame_Pacer& pacer) : pacer_(pacer) {
    const std::string platform = QGuiApplication::platformName().toStdString();
    std::string why_not;
    if (platform != "xcb") {
        why_not = "Qt's platform '" + platform + "' is no X11 display";
        if (platform.starts_with("wayland"))
            why_not += X11_Platform_Note().empty()
                           ? " (unset QT_QPA_PLATFORM to run through XWayland)"
                           : " (" + X11_Platform_Note() + ")";
    } else {
        present_ = X_Present::Open(pacer_.Clock(), why_not);
    }
    timing_ = present_ ? "Frame timing: each timed frame is shown at a refresh of the display, "
                         "and its onset is the time the X server reports for that refresh "
                         "(X Present); frames may be flipped onto the screen, each drawn "
                         "into a buffer the server no longer shows, and the too-slow message "
                         "comes its delay's whole refreshes after the onset."
                       : "Frame timing: onsets are stamped once the X server has taken the "
                         "frame, without the wait for the display's refresh: " +
                             why_not + ".";
    if (const char* log = std::getenv("KOLT_FRAME_LOG"); log && *log)
        frame_log_ = std::fopen(log, "a");
    if (present_) {
        // The server's reports are read as they come, and the schedule's deadlines kept, on the
        // event loop: nothing waits for a frame's refresh.
        readable_ =
            std::make_unique<QSocketNotifier>(present_->File_Descriptor(), QSocketNotifier::Read);
        QObject::connect(readable_.get(), &QSocketNotifier::activated, readable_.get(),
                         [this] { Service(); });
        deadline_.setSingleShot(true);
        deadline_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&deadline_, &QTimer::timeout, &deadline_, [this] { Service(); });
    }
}

Qt_Display::~Qt_Display() {
    readable_.reset();
    if (frame_log_) std::fclose(frame_log_);
}

void Qt_Display::Set_View(Screen_View* view) {
    view_ = view;
    if (!present_ || !view_ || !view_->isVisible()) return;
    // Qt's requests that size the window reach the server first: the pixmaps take its size.
    Round_Trip_To_Display_Server();
    std::string why;
    if (!present_->Attach(static_cast<std::uint32_t>(view_->winId()), why)) {
        std::cerr << "KOLT: frames are not timed at the display's refresh on this window: " << why
                  << "." << std::endl;
        return;
    }
    Await_Server();
    // The first drawing of a screen is slow (fonts, styles), and so is its first upload: both
    // are done now, so that the screen's first timed frame is ready in time.
    present_->Upload(Draw(*view_));
}

void Qt_Display::Give_Up(const std::string& why) {
    if (!present_) return;
    std::cerr << "KOLT: frames are no longer timed at the display's refresh: " << why << "."
              << std::endl;
    readable_.reset();
    deadline_.stop();
    present_.reset();
    pacer_.Set_Display_Lead(0);
}

namespace {

class Logged_Marker_Port final : public Marker_Port {
  public:
    Logged_Marker_Port(std::unique_ptr<Marker_Port> port, std::function<void(std::uint8_t)> log)
        : port_(std::move(port)), log_(std::move(log)) {}
    void Write(std::uint8_t code) override {
        port_->Write(code);
        log_(code);
    }
    std::string Describe() const override { return port_->Describe(); }

  private:
    std::unique_ptr<Marker_Port> port_;
    std::function<void(std::uint8_t)> log_;
};

}  // namespace

std::unique_ptr<Marker_Port> Qt_Display::Log_Markers(std::unique_ptr<Marker_Port> port) {
    if (!frame_log_) return port;
    return std::make_unique<Logged_Marker_Port>(std::move(port), [this](std::uint8_t code) {
        const std::int64_t written_us = pacer_.Clock().Now_Us();
        std::fprintf(frame_log_, "marker %u %lld\n", static_cast<unsigned>(code),
                     static_cast<long long>(written_us));
        std::fflush(frame_log_);
    });
}

void Qt_Display::Log(std::int64_t due_us, std::int64_t onset_us, const Present_Report* report) {
    if (!frame_log_) return;
    std::fprintf(frame_log_, "%lld %lld %llu %s %s", static_cast<long long>(due_us),
                 static_cast<long long>(onset_us),
                 static_cast<unsigned long long>(report ? report->Msc : 0),
                 report ? "present" : "fallback",
                 X_Present::Mode_Name(report ? report->How : Present_Mode::None));
    if (report && report->Counted)
        std::fprintf(frame_log_, " after %llu %lld",
                     static_cast<unsigned long long>(report->Counted->first),
                     static_cast<long long>(report->Counted->second));
    if (report && report->Replacement) std::fputs(" replacing", frame_log_);
    std::fputc('\n', frame_log_);
    std::fflush(frame_log_);
}

std::int64_t Qt_Display::Present_At_Once(std::int64_t due_us) {
    bool held = false;
    const auto hold = [this, due_us, &held] {
        pacer_.Hold(due_us);
        held = true;
    };
    if (view_) view_->Paint_Now(hold);
    // Nothing changed on the screen (or it is not shown): the moment still holds.
    if (!held) hold();
    Round_Trip_To_Display_Server();
    pacer_.Taken();
    const std::int64_t onset_us = pacer_.Clock().Now_Us();
    Log(due_us, onset_us, nullptr);
    return onset_us;
}

void Qt_Display::Hold_Painting(bool hold) {
    if (hold) {
        if (held_ == view_) return;
        Hold_Painting(false);  // a view that another took the place of
        held_ = view_;
        if (held_) held_->setUpdatesEnabled(false);
    } else if (held_) {
        // Qt paints the view as it now stands: the frame shown, or the screen changed since. It
        // paints at once: an update asked for while the view was held is not asked for again.
        held_->setUpdatesEnabled(true);
        held_->repaint();
        held_ = nullptr;
    }
}

void Qt_Display::Present(std::int64_t due_us, std::optional<std::int64_t> from_onset_us,
                         Shown shown) {
    std::string why;
    if (present_ && view_ && view_->isVisible() &&
        present_->Attach(static_cast<std::uint32_t>(view_->winId()), why)) {
        const QImage frame = Draw(*view_);
        pacer_.Drawn();
        if (const auto number = present_->Present(frame, due_us, from_onset_us, why)) {
            pacer_.Taken();
            waiting_.push_back({*number, due_us, std::move(shown)});
            Hold_Painting(true);
            Await_Server();
            return;
        }
    }
    if (present_ && !why.empty())
        std::cerr << "KOLT: a frame was stamped without the display's refresh: " << why << "."
                  << std::endl;
    shown(Present_At_Once(due_us));
}

void Qt_Display::Replace_Pending() {
    if (!present_ || waiting_.empty() || !view_) return;
    const QImage frame = Draw(*view_);
    if (const auto number = present_->Replace_Pending(frame))
        waiting_.push_back({*number, waiting_.back().Due_Us, nullptr});
    Await_Server();
}

void Qt_Display::Service() {
    if (!present_) return;
    for (const Present_Report& report : present_->Process()) {
        const auto waiting = std::find_if(waiting_.begin(), waiting_.end(), [&](const Waiting& w) {
            return w.Frame == report.Frame;
        });
        if (waiting == waiting_.end()) continue;
        const Waiting frame = std::move(*waiting);
        waiting_.erase(waiting);
        std::optional<std::int64_t> onset_us = report.Onset_Us;
        if (report.Failed) {
            // The server said nothing of it: it is shown as it is shown without Present.
            std::cerr << "KOLT: a frame was stamped without the display's refresh: the X server "
                         "did not report it."
                      << std::endl;
            if (waiting_.empty()) Hold_Painting(false);
            onset_us = Present_At_Once(frame.Due_Us);
        } else {
            Log(frame.Due_Us, onset_us.value_or(0), &report);
        }
        // The onset's codes are written first; Qt paints the view after them.
        if (frame.Then) frame.Then(onset_us);
    }
    if (present_ && present_->Broken()) {
        Give_Up("the connection to the X server broke");
        return;
    }
    if (waiting_.empty()) Hold_Painting(false);
    Await_Server();
}

void Qt_Display::Await_Server() {
    if (!present_) return;
    // A request must reach the server before its refresh begins to count, which a virtual
    // server counts by the nearest: half a period before the refresh.
    const double period_us = present_->Refresh_Us() > 0 ? present_->Refresh_Us() : 16'667;
    pacer_.Set_Display_Lead(static_cast<std::int64_t>(period_us / 2) + 1'000);
    const std::optional<std::int64_t> next_us = present_->Next_Deadline_Us();
    if (!next_us) {
        deadline_.stop();
        return;
    }
    const std::int64_t wait_us = std::max<std::int64_t>(0, *next_us - pacer_.Clock().Now_Us());
    deadline_.start(static_cast<int>((wait_us + 999) / 1000));
}

Alert_Answer Qt_Alerts::Show(const std::string& title, const std::string& text,
                             Alert_Buttons buttons) {
    QMessageBox box(parent_);
    box.setWindowTitle(QString::fromStdString(title));
    box.setText(QString::fromStdString(text));
    box.setIcon(QMessageBox::Warning);
    box.setWindowModality(Qt::ApplicationModal);
    struct Choice {
        const char* label;
        QMessageBox::ButtonRole role;
        Alert_Answer answer;
    };
    std::vector<Choice> choices;
    switch (buttons) {
        case Alert_Buttons::Ok:
            choices = {{"OK", QMessageBox::AcceptRole, Alert_Answer::Ok}};
            break;
        case Alert_Buttons::Yes_No:
            choices = {{"&Yes", QMessageBox::YesRole, Alert_Answer::Yes},
                       {"&No", QMessageBox::NoRole, Alert_Answer::No}};
            break;
        case Alert_Buttons::Cancel_Try_Again_Continue:
            choices = {{"Cancel", QMessageBox::RejectRole, Alert_Answer::Cancel},
                       {"&Try Again", QMessageBox::ActionRole, Alert_Answer::Try_Again},
                       {"&Continue", QMessageBox::AcceptRole, Alert_Answer::Continue}};
            break;
    }
    std::vector<std::pair<QAbstractButton*, Alert_Answer>> made;
    for (const auto& c : choices)
        made.emplace_back(box.addButton(QString::fromUtf8(c.label), c.role), c.answer);
    box.setDefaultButton(static_cast<QPushButton*>(made.front().first));
    box.exec();
    for (const auto& [button, answer] : made)
        if (box.clickedButton() == button) return answer;
    // Closed without a button (Escape): the safest answer of the set.
    return buttons == Alert_Buttons::Yes_No ? Alert_Answer::No
           : buttons == Alert_Buttons::Ok   ? Alert_Answer::Ok
                                            : Alert_Answer::Cancel;
}

}  // namespace kolt
