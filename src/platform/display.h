// The display that shows the current screen to the participant.
#pragma once

#include <cstdint>
#include <optional>

namespace kolt {

// What becomes of a timed frame when a key came before its moment but has not been handled yet.
enum class Key_Before_Due {
    Show,  // the frame is shown all the same
    Drop,  // the key will answer before the frame could be seen: it is never shown
};

class Display {
  public:
    virtual ~Display() = default;
    // Puts the current screen, as its controls stand now, on the display, for the first refresh
    // at or after `due_us` (a moment on the tick clock; one that has passed means the next),
    // and returns its onset: the moment the display reports for the refresh that showed it, or
    // where the display reports none, the moment the frame had been taken by the display
    // server. None when the frame was dropped for a key before its moment.
    // With `from_onset_us`, an onset this display returned, the frame's moment is a delay from
    // that onset: where the display knows the onset's refresh, the frame comes the delay's
    // refreshes after it (Refreshes_After_Onset), so no report's scatter enters the interval.
    virtual std::optional<std::int64_t> Present(
        std::int64_t due_us, Key_Before_Due key = Key_Before_Due::Show,
        std::optional<std::int64_t> from_onset_us = std::nullopt) = 0;
};

// The refreshes that a delay from an onset spans: the first refresh at or after the delay,
// where a delay within 1 % of a period of a whole number of refreshes takes that number (500 ms
// at 60 Hz is 30 refreshes, and at 59.94 Hz too); at least one.
std::int64_t Refreshes_After_Onset(std::int64_t delay_us, double period_us);

}  // namespace kolt
