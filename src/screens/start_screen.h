// The start screen, the first screen of every run: a title animation of 22 steps, with
// scrolling banners and alternating pictures that run until the screen closes. A released key,
// or a click on the picture button, opens the setup screen.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "model/experiment.h"
#include "model/screen.h"
#include "platform/timers.h"

namespace kolt {

// The start screen's controls that the animation moves and the logic names; the view gives
// each widget its control's name as objectName.
namespace Start_Controls {
inline constexpr const char* First_Word = "Label1";
inline constexpr const char* Second_Word = "Label2";
inline constexpr const char* Third_Word = "Label3";
inline constexpr const char* Fourth_Word = "Label4";
inline constexpr const char* Top_Banner = "Label5";
inline constexpr const char* Bottom_Banner = "Label7";
inline constexpr const char* Emblem_Panel = "Frame1";
inline constexpr const char* Title_Line = "Label8";
inline constexpr const char* Welcome_Text = "Label9";
inline constexpr const char* Notice_Text = "Label10";
inline constexpr const char* Note_Text = "Label11";
inline constexpr const char* Picture_Button = "Command1";
inline constexpr const char* Picture_Frame = "Frame2";
inline constexpr const char* Left_Side_Bar = "Frame3";
inline constexpr const char* Right_Side_Bar = "Frame4";
inline constexpr const char* Caption_Panel = "Frame5";
inline constexpr const char* First_Picture = "Image4";
inline constexpr const char* Second_Picture = "Image1";
}  // namespace Start_Controls

// The steps of the animation, in the order they run within a tick.
enum class Start_Step {
    First_Word_Drops_In,
    Second_Word_Slides_In,
    Third_Word_Slides_In,
    Fourth_Word_Rises_In,
    Pause_After_Words,
    Fourth_Word_Drops_Out,
    Third_Word_Drops_Out,
    Second_Word_Drops_Out,
    First_Word_Drops_Out,
    Top_Banner_Scrolls,
    Bottom_Banner_Scrolls,
    Emblem_Panel_Grows,
    Title_Line_Slides_Down,
    Welcome_Text_Unrolls,
    Notice_Text_Unrolls,
    Note_Text_Unrolls,
    Picture_Button_Grows,
    Pause_After_Texts,
    Picture_Frame_Grows,
    Side_Bars_Rise,
    Pictures_Take_Turns,
    Caption_Panel_Slides_In,
};
inline constexpr std::size_t Start_Step_Count = 22;

// How one step moves its controls; the table of them is in start_screen.cpp.
struct Start_Move;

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

    // Whether a step is running.
    bool Running(Start_Step step) const;
    // The milliseconds from loading to tick n.
    static std::int64_t Tick_Time_Ms(std::int64_t tick) {
        return (tick * 1000 + Ticks_Per_Second - 1) / Ticks_Per_Second;
    }

  private:
    void Start(Start_Step step);
    void Stop(Start_Step step);
    void On_Tick_Timer();
    void Schedule_Next_Tick();
    void Tick();
    void Step(Start_Step step);
    void Move(const Start_Move& move);
    void Close();

    Experiment& experiment_;
    std::string picture_folder_;
    std::function<void()> on_closed_;
    bool closed_ = false;

    std::unique_ptr<Timer> tick_timer_;
    std::int64_t tick_start_ms_ = 0;
    std::int64_t ticks_done_ = 0;
    // The steps run by the tick clock, and the pauses and the picture turns, which have timers
    // of their own with intervals of their own.
    std::array<bool, Start_Step_Count> running_{};
    std::array<std::unique_ptr<Timer>, Start_Step_Count> paced_;

    // Where each moving step has brought the edges it moves, in twips.
    std::array<std::array<int, 2>, Start_Step_Count> edges_{};
    int picture_counter_ = 0;
};

}  // namespace kolt
