// The Qt side of the platform layer: precise timers on the event loop, and message boxes.
#pragma once

#include <QObject>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "platform/alerts.h"
#include "platform/timers.h"

namespace kolt {

class Qt_Timer final : public QObject, public Timer {
    Q_OBJECT
  public:
    explicit Qt_Timer(std::function<void()> after_fire);
    void Set_Interval(int ms) override;
    int Interval() const override { return interval_; }
    void Set_Enabled(bool enabled) override;
    bool Enabled() const override { return enabled_; }

  private:
    void Restart();
    QTimer timer_;
    int interval_ = 0;
    bool enabled_ = false;
    std::function<void()> after_fire_;
};

// Precise timers: a coarse timer may fire a 400 ms interval up to 20 ms off.
class Qt_Timer_Factory final : public Timer_Factory {
  public:
    std::unique_ptr<Timer> Create_Timer() override;
    // Runs after every firing, so the view can show what the timer changed.
    void After_Fire(std::function<void()> hook) { after_fire_ = std::move(hook); }

  private:
    std::function<void()> after_fire_;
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
