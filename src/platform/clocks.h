// The two clocks of the program: the tick clock that block latencies are taken from, and the
// seconds-since-midnight clock that the training screen shows and writes.
#pragma once

#include <cstdint>

namespace kolt {

// Time since an arbitrary start; monotonic and 64-bit, so it never wraps or goes back. It is
// read in microseconds, so that a latency (the difference of two readings) is rounded once to
// whole milliseconds rather than carrying the truncation of both readings.
class Tick_Clock {
  public:
    virtual ~Tick_Clock() = default;
    virtual std::int64_t Now_Us() = 0;
    // The whole milliseconds that have passed, as the screens count their waits.
    std::int64_t Now_Ms() { return Now_Us() / 1000; }
};

// Seconds since midnight of the local day, single precision.
class Day_Clock {
  public:
    virtual ~Day_Clock() = default;
    virtual float Seconds_Since_Midnight() = 0;
};

// CLOCK_MONOTONIC on Linux: the clock that the X server stamps its input events with.
class Steady_Tick_Clock final : public Tick_Clock {
  public:
    std::int64_t Now_Us() override;
};

class System_Day_Clock final : public Day_Clock {
  public:
    float Seconds_Since_Midnight() override;
};

}  // namespace kolt
