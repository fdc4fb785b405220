// How a block times itself. Every interval is measured on the 64-bit tick clock, so no
// latency is ever negative or jumps at midnight or when the system clock is set. The training
// block keeps its times in the form of the seconds-since-midnight clock it was designed
// around: single-precision seconds, which is how they are kept and written.
#pragma once

#include <array>
#include <cstddef>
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

// The start of the millisecond that an input system's key time names, as a moment on the tick
// clock, for a key seen at `seen_us`. The time keeps only the low 32 bits of its milliseconds:
// it names the latest millisecond at or before `seen_us` with those bits. None when that lies
// further back than Longest_Key_Queueing_Ms (or the time is later than `seen_us`): the time is
// then not on the tick clock's base.
std::optional<std::int64_t> Key_Time_Us(std::int64_t seen_us, std::uint32_t time_ms);

// Times keys: by their own time from the input system where that time is plausibly on the tick
// clock (see Key_Event::Time_Ms), else by the moment of their delivery. An event time counts
// whole milliseconds: the key came within the millisecond it names, and not after its
// delivery. Where within it is read off the delivery, less the delay that delivery has had
// lately; until a few keys have shown that delay, the stamp is the middle of what is left of
// the millisecond.
class Key_Clock {
  public:
    // The moment of a key being handled now, delivered at `delivered_us`.
    Block_Stamp Stamp(std::int64_t delivered_us, std::optional<std::uint32_t> event_time_ms);

  private:
    // For the last keys: from the start of the event's millisecond to the delivery. That is
    // the queueing delay plus where the key came in its millisecond, on average half of it.
    std::array<std::int64_t, 15> delivered_after_us_{};
    std::size_t count_ = 0;
};

// The seconds from one stamp to a later one, never negative, in the clock's form: the whole
// milliseconds of Interval_Ms.
double Interval_Seconds(Block_Clock clock, const Block_Stamp& from, const Block_Stamp& to);

// The same interval as a latency is kept: rounded to whole milliseconds, never negative.
std::int64_t Interval_Ms(const Block_Stamp& from, const Block_Stamp& to);

}  // namespace kolt
