// Timers with millisecond intervals, enabled and disabled from code, as the screens use them:
// an enabled timer fires every interval until it is disabled; enabling it again, or changing
// its interval, starts the interval afresh.
#pragma once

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
