// The two clocks of the program: the millisecond tick count that block latencies are taken
// from, and the seconds-since-midnight clock that the training screen shows and writes.
#pragma once

#include <cstdint>

namespace kolt {

// Milliseconds since an arbitrary start; monotonic and 64-bit, so it never wraps or goes back.
class Tick_Clock {
  public:
    virtual ~Tick_Clock() = default;
    virtual std::int64_t Now_Ms() = 0;
};

// Seconds since midnight of the local day, single precision.
class Day_Clock {
  public:
    virtual ~Day_Clock() = default;
    virtual float Seconds_Since_Midnight() = 0;
};

class Steady_Tick_Clock final : public Tick_Clock {
  public:
    std::int64_t Now_Ms() override;
};

class System_Day_Clock final : public Day_Clock {
  public:
    float Seconds_Since_Midnight() override;
};

}  // namespace kolt
