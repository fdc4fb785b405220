// The display that shows the current screen to the participant.
#pragma once

#include <cstdint>

namespace kolt {

class Display {
  public:
    virtual ~Display() = default;
    // Puts the current screen, as its controls stand now, on the display: drawn, handed to the
    // display server no earlier than `due_us` (a moment on the tick clock; one that has passed
    // means at once), and taken by the server by the time it returns. A time taken after it is
    // the moment the frame could first be seen, but for the monitor's own refresh delay.
    virtual void Present(std::int64_t due_us) = 0;
};

}  // namespace kolt
