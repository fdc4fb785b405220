#include "ui/frames/qt_timers.h"

#include <algorithm>
#include <chrono>
#include <thread>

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

}  // namespace

void Frame_Pacer::Recent::Add(std::int64_t v) {
    us[next] = std::max<std::int64_t>(0, v);
    next = (next + 1) % us.size();
    ++count;
}

std::int64_t Frame_Pacer::Recent::Most() const {
    return *std::max_element(us.begin(), us.end());
}

std::int64_t Frame_Pacer::Recent::Most_But_One() const {
    if (count < 3) return Most();
    std::array<std::int64_t, 32> sorted = us;
    std::nth_element(sorted.begin(), sorted.end() - 2, sorted.end());
    return sorted[sorted.size() - 2];
}

std::int64_t Frame_Pacer::Lead_Us() const {
    // Before anything is measured the lead is generous; a frame that is ready early is held.
    const std::int64_t late = late_.Most() > 0 ? late_.Most() : 2'000;
    // What is left to do once the timer fires: the drawing (none for a frame drawn ahead) and
    // the request. One slow drawing (a first one of a size, fonts loaded) is left out, so that
    // it does not keep every later frame that much ahead.
    const std::int64_t drawing = draw_.Most() > 0 ? draw_.Most_But_One() : 8'000;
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

}  // namespace kolt
