/*
 * Reads the monotonic clock for intervals and the wall clock, turned into local time, for the time
 * of day.
 */
#include "platform/clocks.h"

#include <chrono>
#include <ctime>

namespace kolt {

std::int64_t Steady_Tick_Clock::Now_Us() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

float System_Day_Clock::Seconds_Since_Midnight() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    // tm holds whole seconds, so the fraction comes from the same reading: 01:00:02.5 gives
    // 3602.5.
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    const double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
                           static_cast<double>(ms) / 1000.0;
    return static_cast<float>(seconds);
}

}  // namespace kolt
