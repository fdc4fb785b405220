// Precise timers on Qt's event loop, and the pacing of the frames that they end at.
#pragma once

#include <QObject>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/clocks.h"
#include "platform/timers.h"

namespace kolt {

// Puts timed frames on the screen at their due moments. A QTimer fires a millisecond or more
// late, and a handler takes time to set up and draw its frame: so a timer that ends at a frame
// fires ahead of its moment by the lead (the most that its firing was late over the last
// frames, the most that what was left to do once it fired took, the single slowest left out, and
// what handing a frame over takes), and the drawn frame is held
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
        std::size_t count = 0;  // measured so far
        void Add(std::int64_t v);
        std::int64_t Most() const;
        std::int64_t Most_But_One() const;  // the most, the single largest left out, once 3 are in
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

}  // namespace kolt
