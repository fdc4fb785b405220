// The display that presents the current view at a due moment, with the X server's Present
// where it can (Qt's side of the platform's Display).
#pragma once

#include <QPointer>
#include <QSize>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/screen.h"
#include "platform/display.h"
#include "platform/marker_port.h"
#include "ui/frames/frame_log.h"
#include "ui/frames/late_stamps.h"
#include "ui/frames/painted_frames.h"
#include "ui/frames/qt_timers.h"
#include "ui/frames/x_present.h"

namespace kolt {

class Frame_Drawer;
class Screen_View;

// Presents the view of the current screen. On an X server with Present whose times are on the
// tick clock's base, a timed frame is drawn into an image and handed to the server for the
// first refresh at or after its moment (X_Present), and Present returns at once: its onset, the
// server's time of that refresh, is reported from the event loop once the server says it is on
// the screen. Meanwhile Qt does not paint the view (its paint would put the new screen on at
// once); it paints again once no frame is pending. Elsewhere (Qt's offscreen or Wayland
// platform, a remote display) Qt paints it at once, the frame is held until its moment, handed
// to the display server and, on X11, awaited (a round trip), and stamped then, before Present
// returns.
class Qt_Display final : public Display {
  public:
    // Decides which of the two applies: call once Qt's application exists.
    explicit Qt_Display(Frame_Pacer& pacer);
    ~Qt_Display() override;
    void Present(std::int64_t due_us, std::optional<std::int64_t> from_onset_us,
                 Shown shown) override;
    bool Pending() const override { return !waiting_.empty() || !painted_.Empty(); }
    // Qt's painting of the view is held for a frame that waits for its refresh: the widgets
    // need not mirror the screen until the frame is reported, which mirrors it then.
    bool Holds_Painting() const { return present_ && held_ && held_ == view_; }
    void Replace_Pending() override;
    void Draw_Ahead(const std::vector<Screen_State>& states) override;
    // The view shown from now on. A participant's screen's window, once it is on the screen, is
    // made ready for timed frames, so that the first of them does not wait for that, and the
    // display's refreshes are followed from then on; another screen's window is not followed,
    // and the program does not wake for its refreshes (a frame presented on it all the same
    // makes it ready then).
    void Set_View(Screen_View* view);
    // What went to the X server for the timed frames so far; none without Present.
    std::optional<X_Present::Traffic> Sent() const {
        return present_ ? std::optional(present_->Sent()) : std::nullopt;
    }
    // One line for the researcher: which timing applies, and why.
    const std::string& Describe() const { return timing_; }
    // With a frame log (KOLT_FRAME_LOG), the port's codes go into it too, with their times.
    std::unique_ptr<Marker_Port> Log_Markers(std::unique_ptr<Marker_Port> port) {
        return frame_log_.Log_Markers(std::move(port));
    }

  private:
    std::int64_t Present_At_Once(std::int64_t due_us);
    // Reads what the server reported and hands each frame's onset on, in order; then waits for
    // the server's next report or the next deadline.
    void Service();
    void Await_Server();
    // The display's refresh period, as the server's reports give it (60 Hz until they do).
    std::int64_t Refresh_Us() const;
    // A report of no frame awaited: the screen as it stands presented again over a replaced
    // frame the server showed after its replacement, or a failed frame the server showed after
    // all. Logged; where the window may not show the screen as it stands, Qt paints it whole.
    void Note_Unawaited(const Present_Report& report);
    struct Waiting;
    // A frame the server did not report (failed), where the server flips: its pixmap presented
    // again (X_Present::Present_Failed), awaited as a frame of its own whose report is the failed
    // frame's onset. False where it is not (Way_To_Show_Failed): it is shown as Show_Failed says.
    bool Present_Again(const Waiting& frame);
    // A frame the server did not report (failed), not presented again: its screen put on the
    // window and stamped, at its moment at the earliest however far ahead it was due; the
    // server's report of its refresh where one came before the stamp. None where the server
    // flips and the screen was painted into a pixmap it may show only once a pending flip
    // completes (Failed_Way::Paint_And_Await_Flip): the frame waits in painted_ for the
    // server's next report.
    std::optional<Frame_Onset> Show_Failed(const Waiting& frame);
    // The onset of a frame stamped late at `stamp_us`, whose `shown` is told later whether the
    // server showed it earlier (late_).
    Frame_Onset Stamp_Late(const Waiting& frame, std::int64_t stamp_us);
    // A failed frame painted whose wait for the server is over: its onset handed on, the
    // server's refresh or else stamped late at its painting.
    void Hand_On(Painted_Frames::Taken taken);
    // X_Present draws into the view's window, at its size: true, or false with the reason.
    bool Attach_View(std::string& why);
    // Whether the view's window is followed for timed frames (Attach_View); where it is not, the
    // frames pending for it are shown the other way first.
    bool Attached(std::string& why);
    // Qt's painting of the view is held while a frame is pending, and resumed once none is.
    enum class Painting { Held, Resumed };
    void Set_Painting(Painting painting);
    // No frame is pending: Qt paints the view again, once no key that has come waits for Qt to
    // read it. Such a key is judged, and the frame it leaves handed over, first: painting the
    // view as a frame is reported (milliseconds on a large screen) would hold it up.
    void Release_Painting();
    // A key pressed on the window followed has reached the program's own connection and not
    // yet been read by Qt (for at most a bound, in case Qt never gets it).
    bool Key_Coming() const;
    // Gives up Present for a reason, said once.
    void Give_Up(const std::string& why);

    Frame_Pacer& pacer_;
    Screen_View* view_ = nullptr;
    std::unique_ptr<X_Present> present_;
    // The frames handed to the server and not reported yet, in their order; a frame that took a
    // replaced one's place has no `shown`.
    struct Waiting {
        std::uint64_t Frame;
        std::int64_t Due_Us;
        Shown Then;
        // A failed frame's pixmap presented again: the failed frame, and the server's report that
        // it showed it after all, where one came.
        std::uint64_t Again_Of = 0;
        std::optional<std::int64_t> Shown_Us = std::nullopt;
    };
    std::deque<Waiting> waiting_;
    // Failed frames painted where the server flips, whose onset waits for its next report.
    Painted_Frames painted_;
    // Frames stamped late, whose `shown` gets the server's earlier report if it comes, or else
    // is told that the stamp stands (Settle_Late), and then still of an earlier report.
    Late_Stamps late_;
    // Tells the frames stamped late whose wait for an earlier report is over (all of them with
    // Ending::All) that their stamps stand.
    void Settle_Late(Ending ending);
    QTimer settle_timer_;
    std::unique_ptr<QSocketNotifier> readable_;
    QTimer deadline_;
    QPointer<Screen_View> held_;  // the view whose painting is held
    int exposures_ = 0;           // its exposures when it was held
    std::unique_ptr<Frame_Drawer> drawer_;
    // The window X_Present was attached to last, with its size in pixels as Qt had it then;
    // forgotten when the server tells of a change to the window (Window_Changes).
    struct Attached_Window {
        std::uint32_t Window = 0;
        QSize Size;
        std::uint64_t Attachment = 0;
        bool operator==(const Attached_Window&) const = default;
    };
    std::optional<Attached_Window> attached_;
    class Window_Changes;
    std::unique_ptr<Window_Changes> window_changes_;
    // The newest key press Qt has read (the server's time of it), and what notes it.
    std::optional<std::uint32_t> key_taken_ms_;
    class Keys_Taken;
    std::unique_ptr<Keys_Taken> keys_taken_;
    QTimer release_timer_;  // tries Release_Painting again while a key is coming
    // The screen of the newest frame presented: what the window shows once it is reported.
    std::optional<Screen_State> presented_;
    // Frames still to draw ahead, the likeliest first.
    std::deque<Screen_State> ahead_;
    QTimer ahead_timer_;
    std::string timing_;
    Frame_Log frame_log_;
};

}  // namespace kolt
