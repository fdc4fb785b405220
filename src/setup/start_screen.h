// The start screen, the first screen of every run: a title animation of 22 steps, with
// scrolling banners and alternating pictures that run until the screen closes. A released key,
// or a click on the picture button, opens the setup screen.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "model/experiment.h"
#include "model/screen.h"
#include "platform/timers.h"

namespace kolt {

class Start_Screen : public Screen {
  public:
    // The steps that move things on the screen run once per tick of a fixed 64-a-second clock,
    // so the animation has the same pace on every machine.
    static constexpr int Ticks_Per_Second = 64;

    // Pictures are looked up in picture_folder (empty: the working folder).
    Start_Screen(Experiment& experiment, std::string picture_folder);
    ~Start_Screen() override;

    void Load() override;
    void Key_Release(const Key_Event& key) override;
    void Click(const std::string& name) override;

    // Runs once when the screen closes: the program opens the setup screen.
    void On_Closed(std::function<void()> handler) { on_closed_ = std::move(handler); }

    // Whether the step driven by timer n (1 to 24, as the steps name their timers) is running.
    bool Running(int timer) const;
    // The milliseconds from loading to tick n.
    static std::int64_t Tick_Time_Ms(std::int64_t tick) {
        return (tick * 1000 + Ticks_Per_Second - 1) / Ticks_Per_Second;
    }

  private:
    // The steps' timers, by the numbers the steps are known by.
    static constexpr int Timer_Count = 25;
    void Start(int timer);
    void Stop(int timer);
    bool Is_Paced(int timer) const;  // a pause or picture timer with an interval of its own
    void On_Tick_Timer();
    void Schedule_Next_Tick();
    void Tick();
    void Step(int timer);
    void Close();

    Experiment& experiment_;
    std::string picture_folder_;
    std::function<void()> on_closed_;
    bool closed_ = false;

    std::unique_ptr<Timer> tick_timer_;
    std::int64_t tick_start_ms_ = 0;
    std::int64_t ticks_done_ = 0;
    std::array<bool, Timer_Count> running_{};
    std::array<std::unique_ptr<Timer>, Timer_Count> paced_;

    // The animation's counters, in twips (the picture counter a plain count).
    int title_position_ = 0;
    int bottom_banner_left_ = 0;
    int author_panel_width_ = 0;
    int author_panel_height_ = 0;
    int title_line_top_ = 0;
    int welcome_height_ = 0;
    int notice_height_ = 0;
    int note_height_ = 0;
    int button_width_ = 0;
    int button_height_ = 0;
    int picture_frame_width_ = 0;
    int picture_frame_height_ = 0;
    int side_bar_top_ = 0;
    int picture_counter_ = 0;
    int caption_panel_left_ = 0;
};

}  // namespace kolt
