// How a block times itself. Every interval is measured on the 64-bit tick clock, so no
// latency is ever negative or jumps at midnight or when the system clock is set. The training
// block keeps its times in the form of the seconds-since-midnight clock it was designed
// around: single-precision seconds, which is how they are kept and written.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/platform.h"

namespace kolt {

enum class Block_Clock {
    Tick_Count,              // double seconds of whole milliseconds
    Seconds_Since_Midnight,  // the same interval, in the day clock's single precision
};

// A moment as a block stamps it, in the tick clock's microseconds.
struct Block_Stamp {
    std::int64_t Tick_Us = 0;
};

// Now: an onset is stamped once its frame has been presented.
Block_Stamp Take_Stamp(Platform& outside);

// The longest a key may plausibly wait in the queues between the input system and its handler.
// An event time further back than this (or later than the delivery) is not on the tick clock's
// time base.
inline constexpr std::int64_t Longest_Key_Queueing_Ms = 1000;

// The moment of a key that is being handled now: its own time from the input system
// (`event_time_ms`, see Key_Event::Time_Ms) where that time is plausibly on the tick clock,
// else the moment of its delivery. An event time counts whole milliseconds, so the key came
// within the millisecond it names, and not after its delivery: the stamp is the middle of
// what remains of that millisecond.
Block_Stamp Take_Key_Stamp(Platform& outside, std::optional<std::uint32_t> event_time_ms);

// The seconds from one stamp to a later one, never negative, in the clock's form: the whole
// milliseconds of Interval_Ms.
double Interval_Seconds(Block_Clock clock, const Block_Stamp& from, const Block_Stamp& to);

// The same interval as a latency is kept: rounded to whole milliseconds, never negative.
std::int64_t Interval_Ms(const Block_Stamp& from, const Block_Stamp& to);

}  // namespace kolt
