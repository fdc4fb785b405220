/*
 * Marks each value as it is drawn, so the number of generator calls varies between shuffles.
 */
#include "block/random_order.h"

#include <vector>

namespace kolt {

void Draw_Order(std::span<int> entries, Random_Source& random) {
    const int count = static_cast<int>(entries.size());
    // Values index this directly, so slot 0 stays unused.
    std::vector<bool> taken(entries.size() + 1, false);
    for (int& entry : entries) {
        int value = 0;
        do value = random.Next_Int(1, count);
        while (taken[static_cast<std::size_t>(value)]);
        taken[static_cast<std::size_t>(value)] = true;
        entry = value;
    }
}

}  // namespace kolt
