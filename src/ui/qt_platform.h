// The Qt side of the platform layer: precise timers on the event loop, the display that
// presents the current view at a due moment, and message boxes.
#pragma once

#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/alerts.h"
#include "platform/clocks.h"
#include "platform/display.h"
#include "platform/marker_port.h"
#include "platform/timers.h"
#include "ui/x_present.h"

namespace kolt {

class Screen_View;

// Puts timed frames on the screen at their due moments. A QTimer fires a millisecond or more
// late, and a handler takes time to set up and draw its frame: so a timer that ends at a frame
// fires ahead of its moment by the lead (the most that its firing was late and that the drawing
// took over the last frames, and what handing a frame over takes), and the drawn frame is held
// back until the moment, less what handing it to the server takes.
class Frame_Pacer {
  public:
    explicit Frame_Pacer(Tick_Clock& clock) : clock_(clock) {}
    std::int64_t Lead_Us() const;
    // What the lead keeps on top for the display: a frame presented for a refresh must reach
    // the server that long before it.
    void Set_Display_Lead(std::int64_t us) { display_lead_us_ = us; }
    Tick_Clock& Clock() { return clock_; }
    // A timer that ends at a frame fires now; it was meant to at `planned_us`.
    void Timer_Fired(std::int64_t planned_us);
    // The frame due at `due_us` is drawn: waits until it is to be handed over. Never long: a
    // frame that is early by more than a lead is only held for that.
    void Hold(std::int64_t due_us);
    // The frame is drawn and handed over at once (the display server holds it to its moment).
    void Drawn();
    // The frame drawn last has been taken by the display server, now or at `at_us`.
    void Taken(std::optional<std::int64_t> at_us = std::nullopt);

  private:
    // The last few of something measured, and the most of them.
    struct Recent {
        std::array<std::int64_t, 32> us{};
        std::size_t next = 0;
        void Add(std::int64_t v);
        std::int64_t Most() const;
    };
    Tick_Clock& clock_;
    std::optional<std::int64_t> fired_us_;
    std::int64_t released_us_ = 0;
    Recent late_;                      // how late a timer fired
    Recent draw_;                      // from the firing to the drawn frame
    std::int64_t hand_over_us_ = 300;  // a running estimate
    std::int64_t display_lead_us_ = 0;
};

class Qt_Timer final : public QObject, public Timer {
    Q_OBJECT
  public:
    Qt_Timer(Tick_Clock& clock, Frame_Pacer& pacer, std::function<void()> after_fire);
    void Set_Interval(int ms) override;
    int Interval() const override { return interval_; }
    void Set_Enabled(bool enabled) override;
    bool Enabled() const override { return enabled_; }
    void Set_Enabled_From(std::int64_t start_us) override;
    std::int64_t Due_Us() const override { return due_us_; }

  private:
    void Restart(std::int64_t start_us);
    void Schedule();
    void On_Timeout();
    Tick_Clock& clock_;
    Frame_Pacer& pacer_;
    QTimer timer_;
    int interval_ = 0;
    bool enabled_ = false;
    bool ends_at_frame_ = false;
    bool approaching_ = false;  // the QTimer runs a first, longer part of the wait
    std::int64_t due_us_ = 0;
    std::int64_t planned_us_ = 0;  // when the QTimer is meant to fire
    std::uint64_t restarts_ = 0;
    std::function<void()> after_fire_;
};

// Precise timers: a coarse timer may fire a 400 ms interval up to 20 ms off.
class Qt_Timer_Factory final : public Timer_Factory {
  public:
    Qt_Timer_Factory(Tick_Clock& clock, Frame_Pacer& pacer) : clock_(clock), pacer_(pacer) {}
    std::unique_ptr<Timer> Create_Timer() override;
    // Runs after every firing, so the view can show what the timer changed.
    void After_Fire(std::function<void()> hook) { after_fire_ = std::move(hook); }

  private:
    Tick_Clock& clock_;
    Frame_Pacer& pacer_;
    std::function<void()> after_fire_;
};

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
    bool Pending() const override { return !waiting_.empty(); }
    void Replace_Pending() override;
    // The view shown from now on; once it is on the screen, its window is made ready for timed
    // frames, so that the first of them does not wait for that.
    void Set_View(Screen_View* view);
    // One line for the researcher: which timing applies, and why.
    const std::string& Describe() const { return timing_; }
    // With a frame log (KOLT_FRAME_LOG), the port's codes go into it too, with their times.
    std::unique_ptr<Marker_Port> Log_Markers(std::unique_ptr<Marker_Port> port);

  private:
    std::int64_t Present_At_Once(std::int64_t due_us);
    // Reads what the server reported and hands each frame's onset on, in order; then waits for
    // the server's next report or the next deadline.
    void Service();
    void Await_Server();
    // Qt's painting of the view is held while a frame is pending.
    void Hold_Painting(bool hold);
    // A line of the frame log: "due_us onset_us msc path mode" (the path "present" or
    // "fallback", the server's completion mode "copy", "flip" or "skip", or "none"), and for a
    // frame counted from an onset " after onset_msc refreshes".
    void Log(std::int64_t due_us, std::int64_t onset_us, const Present_Report* report);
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
    };
    std::deque<Waiting> waiting_;
    std::unique_ptr<QSocketNotifier> readable_;
    QTimer deadline_;
    QPointer<QWidget> held_;  // the view whose painting is held
    std::string timing_;
    std::FILE* frame_log_ = nullptr;
};

class Qt_Alerts final : public Alerts {
  public:
    Alert_Answer Show(const std::string& title, const std::string& text,
                      Alert_Buttons buttons) override;
    void Set_Parent(QWidget* parent) { parent_ = parent; }

  private:
    QWidget* parent_ = nullptr;
};

}  // namespace kolt
