// The display that shows the current screen to the participant.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace kolt {

struct Screen_State;  // the screen model's controls (model/screen.h)

// A frame's onset: the moment the display reports for the refresh that showed it, or where it
// reports none, the moment the display server had taken the frame.
struct Frame_Onset {
    std::int64_t Us = 0;
    // The display server did not report the frame it was given (it was silent too long, or
    // refused it): the frame was put on the screen another way and stamped then, which may be
    // later than its screen first appeared.
    bool Stamped_Late = false;
    // A second report for a frame stamped late: the display server showed it after all, at `Us`,
    // before the stamp. It is the earliest moment the screen was shown.
    bool Earlier = false;
    // For a frame stamped late: the earliest moment its screen can have been shown (the moment
    // it was presented for: no frame goes on the screen before it). Between then and the stamp,
    // only the second call says whether the screen was up.
    std::optional<std::int64_t> Earliest_Us = std::nullopt;
    // A second call for a frame stamped late, in place of `Earlier`: the wait for the server's
    // report is over, and the stamp (`Us`) stands unless a later `Earlier` call moves it.
    bool Settled = false;
};

// How long after stamping a frame late a display waits, at most, for its server's report of an
// earlier showing: past that, the stamp stands for now (`Frame_Onset::Settled`). A key pressed
// between the frame's moment and its stamp waits for that report to be judged, so the wait is
// short; a report that comes later still puts the records taken from the stamp right.
constexpr std::int64_t Earlier_Report_Wait_Us = 500'000;

class Display {
  public:
    virtual ~Display() = default;
    // What became of a frame: its onset, or none when it was replaced before it could be seen
    // (Replace_Pending).
    using Shown = std::function<void(std::optional<Frame_Onset> onset)>;
    // Hands the current screen, as its controls stand now, to the display for the first refresh
    // at or after `due_us` (a moment on the tick clock; one that has passed means the next), and
    // returns at once. `shown` is called once: later, from the event loop, once the frame is on
    // the screen (or replaced); or before Present returns, on a display that shows frames at
    // once. A frame stamped late gets one second call: `Earlier`, once the display server
    // reports that it showed the frame before the stamp, or `Settled`, once the wait for that
    // report is over (Earlier_Report_Wait_Us after the stamp at the latest). After `Settled`, a
    // report of a showing before the stamp that still comes gives a third call, `Earlier`, for
    // as long as the display keeps the frame (as many frames as it keeps stamped late). Frames
    // presented while one is pending are shown after it, in order.
    // With `from_onset_us`, an onset this display reported, the frame's moment is a delay from
    // that onset: where the display knows the onset's refresh, the frame comes the delay's
    // refreshes after it (Refreshes_After_Onset), so no report's scatter enters the interval.
    virtual void Present(std::int64_t due_us, std::optional<std::int64_t> from_onset_us,
                         Shown shown) = 0;
    // Whether a frame handed over has not been reported yet.
    virtual bool Pending() const = 0;
    // The newest pending frame no longer shows the screen as it stands (a key answered before
    // its moment): the screen as it now stands takes its place, for the same refresh, and the
    // replaced frame's `shown` gets none; a replaced frame that reached the screen all the same
    // (its refresh had begun) gets its onset. Nothing when no frame is pending.
    virtual void Replace_Pending() = 0;
    // Screens the current one will probably show next (a frame timed later, and what a key would
    // leave in its place), the likeliest first: a display that can draws each ahead, so that
    // presenting a screen that stands as one of them costs no drawing then. Frames asked for
    // before are forgotten. Nothing on a display that draws every frame when it is presented.
    virtual void Draw_Ahead(const std::vector<Screen_State>& states) { (void)states; }
};

// The refreshes that a delay from an onset spans: the first refresh at or after the delay,
// where a delay that a whole number of refreshes spans to within 1 % of a period, or to within
// what `period_error_us` (how far the period may be off) makes of that many, takes that number
// (500 ms at 60 Hz is 30 refreshes, and at 59.94 Hz too: 500.5 ms); at least one.
std::int64_t Refreshes_After_Onset(std::int64_t delay_us, double period_us,
                                   double period_error_us = 0);

}  // namespace kolt
