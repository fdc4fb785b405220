#include "platform/display.h"

#include <algorithm>
#include <cmath>

namespace kolt {

std::int64_t Refreshes_After_Onset(std::int64_t delay_us, double period_us,
                                   double period_error_us) {
    if (period_us <= 0) return 1;
    const double refreshes = static_cast<double>(delay_us) / period_us;
    const double whole = std::round(refreshes);
    // A period off by e, over n refreshes, moves the count by n e / period.
    const double tolerance = std::max(0.01, whole * period_error_us / period_us);
    const double counted = std::abs(refreshes - whole) <= tolerance ? whole : std::ceil(refreshes);
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(counted));
}

}  // namespace kolt
