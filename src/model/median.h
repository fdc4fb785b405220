// The median latency that every block shows, writes and keeps.
#pragma once

#include <vector>

namespace kolt {

// The ordinary median of the latencies: the middle one of an odd count, the mean of the two
// middle ones of an even count; 0 for none. The caller's values keep their order.
double Median(const std::vector<double>& latencies);

}  // namespace kolt
