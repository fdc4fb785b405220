// The clocks a block times itself by. Every block stamps its moments on the 64-bit tick clock;
// the training block also keeps the seconds-since-midnight clock, single precision, and takes
// its intervals as that clock gives them, so that its times keep that clock's steps. No
// interval is ever negative or jumps: where the day clock disagrees with the tick clock
// (midnight passed, the system clock was set), the tick clock's interval is taken.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace kolt {

enum class Block_Clock {
    Tick_Count,              // whole milliseconds of the tick clock
    Seconds_Since_Midnight,  // single-precision seconds of the day clock
};

// A moment as a block stamps it. The day clock is read only for a block that keeps it.
struct Block_Stamp {
    std::int64_t Tick_Ms = 0;
    float Day_Seconds = 0;
};

Block_Stamp Take_Stamp(Block_Clock clock, Platform& outside);

// How far the day clock's interval may stray from the tick clock's before the day clock is
// no longer believed: far above its steps (1/128 s at most) and the time between reading the
// two clocks, far below any setting of the clock or a midnight.
inline constexpr double Day_Clock_Tolerance_S = 0.1;

// The seconds from one stamp to a later one: exact whole milliseconds on the tick clock, the
// single-precision difference of the two stamps on the day clock.
double Interval_Seconds(Block_Clock clock, const Block_Stamp& from, const Block_Stamp& to);

// The same interval as a latency is kept: whole milliseconds (a half to the even one), never
// negative.
std::int64_t Interval_Ms(Block_Clock clock, const Block_Stamp& from, const Block_Stamp& to);

}  // namespace kolt
