// How a block times itself. Every interval is measured on the 64-bit tick clock, so no
// latency is ever negative or jumps at midnight or when the system clock is set. The training
// block keeps its times in the form of the seconds-since-midnight clock it was designed
// around: single-precision seconds, which is how they are kept and written.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace kolt {

enum class Block_Clock {
    Tick_Count,              // double seconds of whole tick-clock milliseconds
    Seconds_Since_Midnight,  // the same interval, in the day clock's single precision
};

// A moment as a block stamps it.
struct Block_Stamp {
    std::int64_t Tick_Ms = 0;
};

Block_Stamp Take_Stamp(Platform& outside);

// The seconds from one stamp to a later one, never negative, in the clock's form.
double Interval_Seconds(Block_Clock clock, const Block_Stamp& from, const Block_Stamp& to);

// The same interval as a latency is kept: whole milliseconds, never negative.
std::int64_t Interval_Ms(const Block_Stamp& from, const Block_Stamp& to);

}  // namespace kolt
