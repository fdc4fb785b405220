#include "ui/frames/qt_display.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "ui/frames/frame_drawer.h"
#include "ui/frames/x11_platform.h"
#include "ui/widgets/screen_view.h"

namespace kolt {

namespace {

// How often painting that waits for a key to reach Qt looks again, and how long it waits at
// most: a key read on the display's own connection reaches Qt's within a millisecond as a rule.
constexpr int Key_Look_Ms = 1;
constexpr std::int64_t Longest_Key_Wait_Us = 50'000;
// How long before the moment a virtual server counts a refresh as begun a frame is handed over.
constexpr std::int64_t Display_Margin_Us = 4'000;
// A hold the pacer gives a frame in full (it holds one for 50 ms at most): a failed frame due
// further ahead is slept for down to this first.
constexpr std::int64_t Pacer_Hold_Us = 40'000;

// Whether the server's key time `a` (milliseconds, wrapping at 32 bits) is later than `b`.
bool Later_Ms(std::uint32_t a, std::uint32_t b) {
    return static_cast<std::int32_t>(a - b) > 0;
}

// The earlier of two moments, where there are any.
std::optional<std::int64_t> Earliest(std::optional<std::int64_t> a, std::optional<std::int64_t> b) {
    if (!a || !b) return a ? a : b;
    return std::min(*a, *b);
}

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

}  // namespace

// Forgets the attached window when Qt's connection brings the server's word that its geometry
// changed, or that it went (a window manager's own word too): the next frame asks the server
// again, and the pixmaps are drawn anew only where the answer made X_Present attach them anew.
// Qt's size of the window is then the one the server answers. (The failed frames painted that
// wait for a flip are told of the change from X_Present's connection, in its order among the
// flips' completions: Service.)
class Qt_Display::Window_Changes final : public QAbstractNativeEventFilter {
  public:
    explicit Window_Changes(Qt_Display& display) : display_(display) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~Window_Changes() override {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }
    Window_Changes(const Window_Changes&) = delete;
    Window_Changes& operator=(const Window_Changes&) = delete;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override {
        (void)result;
        std::optional<Attached_Window>& attached = display_.attached_;
        if (!attached || type != "xcb_generic_event_t") return false;
        if (Window_Changed_By(message) == attached->Window) attached.reset();
        return false;
    }

  private:
    Qt_Display& display_;
};

// Notes the newest key press that Qt reads off its connection; it is delivered to the view in the
// same turn of the event loop.
class Qt_Display::Keys_Taken final : public QAbstractNativeEventFilter {
  public:
    explicit Keys_Taken(std::optional<std::uint32_t>& newest_ms) : newest_ms_(newest_ms) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~Keys_Taken() override {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }
    Keys_Taken(const Keys_Taken&) = delete;
    Keys_Taken& operator=(const Keys_Taken&) = delete;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override {
        (void)result;
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_KEY_PRESS) return false;
        const std::uint32_t time = reinterpret_cast<const xcb_key_press_event_t*>(event)->time;
        if (!newest_ms_ || Later_Ms(time, *newest_ms_)) newest_ms_ = time;
        return false;
    }

  private:
    std::optional<std::uint32_t>& newest_ms_;
};

Qt_Display::Qt_Display(Frame_Pacer& pacer) : pacer_(pacer), frame_log_(pacer.Clock()) {
    settle_timer_.setSingleShot(true);
    QObject::connect(&settle_timer_, &QTimer::timeout, &settle_timer_,
                     [this] { Settle_Late(Ending::Due); });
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
        drawer_ = std::make_unique<Frame_Drawer>(*present_);
        window_changes_ = std::make_unique<Window_Changes>(*this);
        keys_taken_ = std::make_unique<Keys_Taken>(key_taken_ms_);
        release_timer_.setSingleShot(true);
        release_timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&release_timer_, &QTimer::timeout, &release_timer_, [this] {
            // A frame presented meanwhile holds the painting again, until it is reported.
            if (!Pending() && (!present_ || !present_->Pending())) Release_Painting();
        });
        // Frames ahead are drawn one an event loop's turn: a key that comes meanwhile waits for
        // one drawing at most.
        ahead_timer_.setSingleShot(true);
        QObject::connect(&ahead_timer_, &QTimer::timeout, &ahead_timer_, [this] {
            if (ahead_.empty() || !drawer_ || !view_ || !view_->isVisible()) return;
            // A key that has come goes first: it may make the frames drawn ahead needed now.
            if (Key_Coming()) {
                ahead_timer_.start(Key_Look_Ms);
                return;
            }
            std::string why;
            if (!Attach_View(why)) return;
            drawer_->Draw_Ahead(*view_, ahead_.front());
            ahead_.pop_front();
            if (!ahead_.empty()) ahead_timer_.start(0);
            // Reports that came in while the drawing was sent may wait in the connection's
            // queue, where the socket notifier does not see them: they are read now.
            Service();
        });
    }
}

Qt_Display::~Qt_Display() {
    readable_.reset();
}

void Qt_Display::Set_View(Screen_View* view) {
    view_ = view;
    ahead_.clear();
    presented_.reset();
    attached_.reset();
    if (!present_ || !view_) return;
    if (!view_->Model().Holds_Participant()) {
        present_->Let_Go();
        // The frames pending for the window let go of are reported failed: shown the other way.
        Await_Server();
        return;
    }
    if (!view_->isVisible()) return;
    // Qt's requests that size the window reach the server first: the pixmaps take its size.
    Round_Trip_To_Display_Server();
    std::string why;
    if (!Attach_View(why)) {
        std::cerr << "KOLT: frames are not timed at the display's refresh on this window: " << why
                  << "." << std::endl;
        return;
    }
    // The window's first drawing was done as it was attached. What the server answered
    // meanwhile may already be read off the connection: it is seen to at once.
    Await_Server();
}

bool Qt_Display::Attach_View(std::string& why) {
    // The server is asked for the window's size (a round trip) only when Qt has learnt of a
    // change since it last answered: at a frame's timer the round trip would keep a key that
    // comes meanwhile waiting on a busy server, and the frame's hand-over too.
    const Attached_Window now{static_cast<std::uint32_t>(view_->winId()),
                              (QSizeF(view_->size()) * view_->devicePixelRatioF()).toSize(),
                              present_->Attachment()};
    // A window whose request the server refused since is let go of by Attach.
    if (attached_ == now && present_->Pixmaps() > 0 && !present_->Refusing()) return true;
    attached_.reset();
    const std::uint64_t attachment = present_->Attachment();
    if (!present_->Attach(now.Window, why)) return false;
    attached_ = Attached_Window{now.Window, now.Size, present_->Attachment()};
    // The same window at the same size (a window manager moved, raised or restacked it, or sent
    // the ConfigureNotify it sends as it maps a window) keeps its pixmaps and what they hold:
    // nothing is drawn. Drawing the view whole and copying it into every free pixmap takes the
    // server milliseconds at a large size, and a frame due next would wait for them.
    if (present_->Attachment() == attachment) return true;
    // The pixmaps were made, or taken over from another window. The first drawing of a screen is
    // slow (fonts, styles), and so is its first upload, and the server's first writes into each
    // new pixmap: all are done now, as the window is attached (as a participant's screen opens,
    // as a rule), so that no timed frame waits for them.
    drawer_->Start(*view_);
    return true;
}

void Qt_Display::Give_Up(const std::string& why) {
    if (!present_) return;
    std::cerr << "KOLT: frames are no longer timed at the display's refresh: " << why << "."
              << std::endl;
    readable_.reset();
    deadline_.stop();
    ahead_.clear();
    drawer_.reset();
    present_.reset();
    pacer_.Set_Display_Lead(0);
    // No report of the server's comes now.
    for (Painted_Frames::Taken& taken : painted_.Expired(pacer_.Clock().Now_Us(), Ending::All))
        Hand_On(std::move(taken));
    Settle_Late(Ending::All);
    // Painting held for a frame that will never be reported now (the screen as it stands,
    // presented again) would keep the view as it is for the rest of the screen.
    Set_Painting(Painting::Resumed);
}

std::int64_t Qt_Display::Present_At_Once(std::int64_t due_us) {
    bool held = false;
    const auto hold = [this, due_us, &held] {
        pacer_.Hold(due_us);
        held = true;
    };
    // Qt's painting goes into the pixmap a server that flips shows.
    if (present_) present_->Window_Drawn_On();
    if (view_) view_->Paint_Now(hold);
    // Nothing changed on the screen (or it is not shown): the moment still holds.
    if (!held) hold();
    Round_Trip_To_Display_Server();
    pacer_.Taken();
    const std::int64_t onset_us = pacer_.Clock().Now_Us();
    frame_log_.Frame(due_us, onset_us, nullptr);
    return onset_us;
}

void Qt_Display::Set_Painting(Painting painting) {
    if (painting == Painting::Held) {
        if (held_ == view_) return;
        Set_Painting(Painting::Resumed);  // a view that another took the place of
        held_ = view_;
        if (!held_) return;
        Set_Updates(*held_, Updates::Held);
        exposures_ = held_->Exposures();
    } else if (held_) {
        Screen_View& view = *held_;
        held_ = nullptr;
        // Qt paints the window from now on, until a frame holds it again: where the server flips,
        // into the pixmap the server shows, which is then drawn anew before it is presented again.
        if (present_) present_->Window_Drawn_On();
        Set_Updates(view, Updates::Resumed);
        view.Sync();
        // The window shows the newest frame presented: Qt paints only what changed since, at
        // once (an update asked for while the view was held is not asked for again). A window
        // exposed meanwhile, or one whose frame was not presented, is painted whole.
        if (&view != view_ || !presented_ || view.Exposures() != exposures_) {
            view.repaint();
            return;
        }
        QRegion changed;
        for (const QRect& area :
             Frame_Drawer::Changed_Areas(view, *presented_, view.Model().Snapshot()))
            changed += area;
        if (!changed.isEmpty()) view.repaint(changed);
        // What the widgets asked to paint while held (their changes as the frames were drawn)
        // is painted now: an update request of Qt's that came meanwhile was dropped.
        QEvent request(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(&view, &request);
    }
}

void Qt_Display::Present(std::int64_t due_us, std::optional<std::int64_t> from_onset_us,
                         Shown shown) {
    std::string why;
    if (present_ && view_ && view_->isVisible() && Attached(why)) {
        Screen_State state = view_->Model().Snapshot();
        const std::optional<std::size_t> slot = drawer_->Pixmap_For(*view_, state);
        pacer_.Drawn();
        if (!slot) why = "the X server let go of none of the window's pixmaps";
        if (const auto number =
                slot ? present_->Present(*slot, due_us, from_onset_us, why) : std::nullopt) {
            pacer_.Taken();
            drawer_->Presented(*slot);
            presented_ = std::move(state);
            waiting_.push_back({*number, due_us, std::move(shown)});
            Set_Painting(Painting::Held);
            Await_Server();
            return;
        }
    }
    if (present_ && !why.empty())
        std::cerr << "KOLT: a frame was stamped without the display's refresh: " << why << "."
                  << std::endl;
    shown(Frame_Onset{Present_At_Once(due_us)});
}

bool Qt_Display::Attached(std::string& why) {
    if (Attach_View(why)) return true;
    // The frames still pending for the window were failed as it was let go of (its pixmaps
    // refused, say): they are shown the other way first, in their order.
    if (!waiting_.empty()) Service();
    return false;
}

void Qt_Display::Replace_Pending() {
    if (!present_ || waiting_.empty() || !view_) return;
    Screen_State state = view_->Model().Snapshot();
    if (const auto slot = drawer_->Pixmap_For(*view_, state))
        if (const auto number = present_->Replace_Pending(*slot)) {
            drawer_->Presented(*slot);
            presented_ = std::move(state);
            waiting_.push_back({*number, waiting_.back().Due_Us, nullptr});
        }
    Await_Server();
}

void Qt_Display::Draw_Ahead(const std::vector<Screen_State>& states) {
    if (!drawer_) return;
    drawer_->Forget_Ahead();
    ahead_.assign(states.begin(), states.end());
    if (!ahead_.empty()) ahead_timer_.start(0);
}

void Qt_Display::Service() {
    if (!present_) return;
    for (const Present_Report& report : present_->Process()) {
        // The window changed, as the server ordered it among the completions: what is painted
        // from now on, and what waits, is up only as the server unflips the window, a refresh
        // after the next completion. Read on Qt's connection instead, a change could come after
        // the completion of the flip pending as it came, and a frame painted after it would then
        // be stamped a refresh before the screen showed it.
        if (report.Window_Changed) {
            if (Pending()) painted_.Window_Changed(Refresh_Us());
            continue;
        }
        // Failed frames painted whose pending flip the report says is done (or failed) came
        // before the frame it reports.
        bool painted_own = false;
        for (Painted_Frames::Taken& taken : painted_.Report(report)) {
            if (taken.Frame.Frame == report.Frame) {
                painted_own = true;
                if (taken.Shown_Us) frame_log_.Frame(taken.Frame.Due_Us, *taken.Shown_Us, &report);
            }
            Hand_On(std::move(taken));
        }
        if (painted_own) continue;
        const auto found = std::find_if(waiting_.begin(), waiting_.end(),
                                        [&](const Waiting& w) { return w.Frame == report.Frame; });
        if (found == waiting_.end()) {
            Note_Unawaited(report);
            continue;
        }
        const Waiting frame = std::move(*found);
        waiting_.erase(found);
        std::optional<Frame_Onset> onset;
        if (report.Failed) {
            const char* why = *report.Why ? report.Why : "the X server did not report it";
            presented_.reset();
            // A frame a later one took the place of is not shown: it has no onset.
            if (!report.Replaced && Present_Again(frame)) {
                std::cerr << "KOLT: a frame was presented again: " << why << "." << std::endl;
                continue;
            }
            if (!report.Replaced &&
                present_->Way_To_Show(frame.Frame) == Failed_Way::Paint_And_Await_Flip)
                std::cerr << "KOLT: a frame was painted without the display's refresh, its onset "
                             "the X server's next report: "
                          << why << "." << std::endl;
            else
                std::cerr << "KOLT: a frame was stamped without the display's refresh: " << why
                          << "." << std::endl;
            if (!report.Replaced) {
                onset = Show_Failed(frame);
                if (!onset) continue;  // it waits for the server's next report
            }
        } else {
            frame_log_.Frame(frame.Due_Us, report.Onset_Us.value_or(0), &report);
            // A failed frame presented again that the server showed after all, before this.
            if (report.Onset_Us) onset = Frame_Onset{*Earliest(report.Onset_Us, frame.Shown_Us)};
        }
        // The onset's codes are written first; Qt paints the view after them.
        if (frame.Then) frame.Then(onset);
    }
    for (Painted_Frames::Taken& taken : painted_.Expired(pacer_.Clock().Now_Us()))
        Hand_On(std::move(taken));
    if (present_ && present_->Broken()) {
        Give_Up("the connection to the X server broke");
        return;
    }
    // A frame presented again (the screen as it stands, over a replaced frame the server showed
    // last) is waited for too: painted before it, the screen as it now stands would be covered
    // by that older one.
    if (!Pending() && !present_->Pending()) Release_Painting();
    Await_Server();
}

bool Qt_Display::Present_Again(const Waiting& frame) {
    if (present_->Way_To_Show(frame.Frame) != Failed_Way::Present_Again) return false;
    const std::optional<std::uint64_t> number = present_->Present_Failed(frame.Frame, frame.Due_Us);
    if (!number) return false;
    waiting_.push_back({*number, frame.Due_Us, frame.Then, frame.Frame,
                        Earliest(frame.Shown_Us, present_->Shown_After_Failure(frame.Frame))});
    Set_Painting(Painting::Held);
    return true;
}

std::optional<Frame_Onset> Qt_Display::Show_Failed(const Waiting& frame) {
    std::int64_t stamp_us = 0;
    // Not on the screen before its moment, however far ahead it was due. The pacer holds a frame
    // for 50 ms at most, as far ahead as a timer's frame is presented (its lead): a frame due
    // further on (the program presents none so early) is slept for first, the event loop waiting
    // with it.
    for (std::int64_t ahead_us = 0;
         (ahead_us = frame.Due_Us - pacer_.Clock().Now_Us()) > Pacer_Hold_Us;)
        std::this_thread::sleep_for(std::chrono::microseconds(ahead_us - Pacer_Hold_Us));
    pacer_.Hold(frame.Due_Us);
    const Failed_Way way = present_->Way_To_Show(frame.Frame);
    if (way == Failed_Way::Copy_Onto_Window && present_->Put_On_Window(frame.Frame)) {
        // Its own screen, from the pixmap it was presented from: frames failed together are
        // each stamped with their own screen on the window, not the screen as it now stands.
        stamp_us = pacer_.Clock().Now_Us();
        frame_log_.Frame(frame.Due_Us, stamp_us, nullptr);
    } else {
        // Its pixmap is gone (the window was let go of): Qt paints the screen as it stands.
        if (!Pending()) Set_Painting(Painting::Resumed);
        stamp_us = Present_At_Once(frame.Due_Us);
    }
    // A server that was stopped may have shown the frame before it stopped, or as it ran
    // again, and sent its report only then, before the answer the stamp waited for: the
    // earliest moment the screen was shown is the onset.
    const std::optional<std::int64_t> shown_us =
        present_ ? Earliest(frame.Shown_Us, Earliest(present_->Shown_After_Failure(frame.Frame),
                                                     present_->Shown_After_Failure(frame.Again_Of)))
                 : frame.Shown_Us;
    if (shown_us && *shown_us < stamp_us) return Frame_Onset{*shown_us};
    // Painted into a pixmap the server may show only once the flip it holds up completes, the
    // stamp could come before the screen: the server's next report says when it was up.
    if (present_ &&
        painted_.Paint(way, {frame.Frame, frame.Again_Of, frame.Due_Us, stamp_us, frame.Then})) {
        Set_Painting(Painting::Held);
        return std::nullopt;
    }
    return Stamp_Late(frame, stamp_us);
}

Frame_Onset Qt_Display::Stamp_Late(const Waiting& frame, std::int64_t stamp_us) {
    if (frame.Then) {
        late_.Add(frame.Frame, frame.Again_Of, stamp_us, frame.Then);
        if (!settle_timer_.isActive()) Settle_Late(Ending::Due);
    }
    return Frame_Onset{.Us = stamp_us, .Stamped_Late = true, .Earliest_Us = frame.Due_Us};
}

void Qt_Display::Hand_On(Painted_Frames::Taken taken) {
    const Painted_Frames::Painted& painted = taken.Frame;
    const Frame_Onset onset =
        taken.Shown_Us ? Frame_Onset{*taken.Shown_Us}
                       : Stamp_Late({painted.Frame, painted.Due_Us, painted.Then, painted.Again_Of},
                                    painted.Painted_Us);
    if (painted.Then) painted.Then(onset);
}

void Qt_Display::Settle_Late(Ending ending) {
    // Keys held for the onset may have changed the screen.
    if (late_.Settle(pacer_.Clock().Now_Us(), ending) && view_ && !Holds_Painting()) view_->Sync();
    const std::optional<std::int64_t> next_us = late_.Next_Settle_Us();
    if (!next_us) {
        settle_timer_.stop();
        return;
    }
    const std::int64_t wait_us = *next_us - pacer_.Clock().Now_Us();
    settle_timer_.start(static_cast<int>((std::max<std::int64_t>(0, wait_us) + 999) / 1000));
}

void Qt_Display::Note_Unawaited(const Present_Report& report) {
    if (report.Failed) {
        // The screen as it stands, presented again over a replaced frame that the server showed
        // after its replacement, did not come: the window may show the replaced frame (a
        // too-slow message over the last key's screen). What it shows is not known, so once no
        // frame is pending Qt paints the view whole.
        std::cerr << "KOLT: the screen as it stands is painted without the display's refresh: "
                  << (*report.Why ? report.Why : "the X server did not report it") << "."
                  << std::endl;
        presented_.reset();
        return;
    }
    frame_log_.Frame(report.Due_Us, report.Onset_Us.value_or(0), &report);
    if (!report.After_Failure) return;
    // A failed frame presented again that the server showed after all, before the presentation
    // again: the earlier of the two is its onset.
    if (report.Onset_Us)
        for (Waiting& w : waiting_)
            if (w.Again_Of == report.Frame) w.Shown_Us = Earliest(w.Shown_Us, report.Onset_Us);
    // A frame stamped late (itself, or presented again from it) that the server showed before
    // the stamp: its onset is the server's, even once its stamp stood. Shown after the stamp, or
    // skipped, it keeps the stamp.
    if (late_.Report(report.Frame, report.Onset_Us)) {
        if (!late_.Waiting()) settle_timer_.stop();
        if (view_ && !Holds_Painting()) view_->Sync();
    }
    if (!report.Onset_Us) return;
    // A frame failed and painted that the server showed after all (a flip held up longer than a
    // frame may wait) came over what was painted since: the view is painted whole again, now or,
    // while a frame is pending, once none is.
    std::cerr << "KOLT: a frame stamped without the display's refresh was shown by the X server "
                 "after all, at its refresh "
              << report.Msc << ", " << (*report.Onset_Us - report.Due_Us) / 1000
              << " ms after its moment." << std::endl;
    presented_.reset();
    if (!held_ && view_ && view_->isVisible()) {
        present_->Window_Drawn_On();
        view_->repaint();
    }
}

bool Qt_Display::Key_Coming() const {
    if (!present_) return false;
    const std::optional<X_Present::Key_Seen>& seen = present_->Newest_Key();
    return seen && (!key_taken_ms_ || Later_Ms(seen->Time_Ms, *key_taken_ms_)) &&
           pacer_.Clock().Now_Us() - seen->Read_Us < Longest_Key_Wait_Us;
}

void Qt_Display::Release_Painting() {
    if (!held_) return;
    if (Key_Coming()) {
        release_timer_.start(Key_Look_Ms);
        return;
    }
    Set_Painting(Painting::Resumed);
}

std::int64_t Qt_Display::Refresh_Us() const {
    const double period_us =
        present_ && present_->Refresh_Us() > 0 ? present_->Refresh_Us() : 16'667;
    return static_cast<std::int64_t>(period_us);
}

void Qt_Display::Await_Server() {
    if (!present_) return;
    // A request must reach the server before its refresh begins to count, which a virtual
    // server counts by the nearest: half a period before the refresh. A few milliseconds more
    // leave room for a request that a busy moment holds up on its way. A frame counted from an
    // onset that a busy server reported late is due that much after its refresh (the too-slow
    // message): the lead has as much again.
    pacer_.Set_Display_Lead(Refresh_Us() / 2 + Display_Margin_Us + present_->Onsets_Late_Us());
    std::optional<std::int64_t> next_us = present_->Next_Deadline_Us();
    next_us = Earliest(next_us, painted_.Next_Deadline_Us());
    if (!next_us) {
        deadline_.stop();
        return;
    }
    const std::int64_t wait_us = std::max<std::int64_t>(0, *next_us - pacer_.Clock().Now_Us());
    deadline_.start(static_cast<int>((wait_us + 999) / 1000));
}

}  // namespace kolt
