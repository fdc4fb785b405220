// The random orders of a block (its trial codes, each sample set's picks): every value from 1
// to the count once, each entry drawn over all values and drawn again while it is taken.
#pragma once

#include <span>

#include "platform/random_source.h"

namespace kolt {

// Fills `entries` with the values 1..entries.size() in a random order.
void Draw_Order(std::span<int> entries, Random_Source& random);

}  // namespace kolt
