/*
 * Draws uniform numbers from a 64-bit Mersenne Twister, which can be seeded from the clock or, for
 * a repeatable sequence, with a given number.
 */
#include "platform/random_source.h"

#include <chrono>

namespace kolt {

int Random_Source::Next_Int(int low, int high) {
    const double span = static_cast<double>(high) - low + 1.0;
    int v = low + static_cast<int>(Next() * span);
    // For 1 to 6, a draw of 0.5 gives 1 + 3 = 4; a source that returned 1 would give 7, cut to 6.
    return v > high ? high : v;
}

Standard_Random_Source::Standard_Random_Source() {
    Reseed_From_Clock();
}

Standard_Random_Source::Standard_Random_Source(std::uint64_t seed) : engine_(seed) {}

double Standard_Random_Source::Next() {
    // 53 random bits: every double in [0, 1) on the grid 2^-53, never 1.
    return static_cast<double>(engine_() >> 11) * 0x1.0p-53;
}

void Standard_Random_Source::Reseed_From_Clock() {
    const auto t = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    // Both halves of the clock count are mixed with a random_device value, so the seed does not
    // rest on the time alone.
    std::seed_seq seq{static_cast<std::uint32_t>(t), static_cast<std::uint32_t>(t >> 32),
                      std::random_device{}()};
    engine_.seed(seq);
}

void Standard_Random_Source::Seed(std::uint64_t seed) {
    engine_.seed(seed);
}

}  // namespace kolt
