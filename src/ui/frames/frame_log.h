// The frame log for the timing benchmark: when the environment variable KOLT_FRAME_LOG names a
// file, a line is appended for every timed frame and for every marker code written.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>

#include "platform/clocks.h"
#include "platform/marker_port.h"
#include "ui/frames/present_schedule.h"

namespace kolt {

class Frame_Log {
  public:
    explicit Frame_Log(Tick_Clock& clock);
    ~Frame_Log();
    Frame_Log(const Frame_Log&) = delete;
    Frame_Log& operator=(const Frame_Log&) = delete;
    bool On() const { return file_ != nullptr; }
    // "due_us onset_us msc path mode": the path "present" or "fallback" (no report), the
    // server's completion mode "copy", "flip" or "skip", or "none"; for a frame counted from an
    // onset " after onset_msc refreshes"; for the screen as a key left it " replacing"; for the
    // screen presented again over a replaced frame shown after its replacement " again"; for a
    // frame failed (and painted) that the server completed after all " late", its onset_us the
    // time it was shown.
    void Frame(std::int64_t due_us, std::int64_t onset_us, const Present_Report* report);
    // The port's codes go into the log too ("marker code written_us"), when it is on.
    std::unique_ptr<Marker_Port> Log_Markers(std::unique_ptr<Marker_Port> port);

  private:
    void Marker(std::uint8_t code);
    Tick_Clock& clock_;
    std::FILE* file_ = nullptr;
};

}  // namespace kolt
