// Timers with millisecond intervals, enabled and disabled from code, as the screens use them:
// an enabled timer fires every interval until it is disabled; enabling it again, or changing
// its interval, starts the interval afresh.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace kolt {

class Timer {
  public:
    virtual ~Timer() = default;
    virtual void Set_Interval(int ms) = 0;
    virtual int Interval() const = 0;
    virtual void Set_Enabled(bool enabled) = 0;
    virtual bool Enabled() const = 0;
    // Enables the timer with its first interval counted from `start_us`, a moment on the tick
    // clock that may have passed, rather than from now: a wait that runs from when something
    // happened, not from when its handler got to it. Such a timer ends at a frame: its handler
    // presents what it changed due at Due_Us() (Display::Present), so an implementation may
    // fire it a little ahead of that moment and leave the rest of the wait to the display.
    virtual void Set_Enabled_From(std::int64_t start_us) = 0;
    // The moment, on the tick clock in microseconds, at which the timer falls due; inside its
    // handler, the moment at which the running firing fell due.
    virtual std::int64_t Due_Us() const = 0;
    // The handler runs on every firing.
    void On_Fire(std::function<void()> handler) { handler_ = std::move(handler); }

  protected:
    void Fire() {
        if (handler_) handler_();
    }

  private:
    std::function<void()> handler_;
};

class Timer_Factory {
  public:
    virtual ~Timer_Factory() = default;
    virtual std::unique_ptr<Timer> Create_Timer() = 0;
};

}  // namespace kolt
