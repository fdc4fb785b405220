// The first blocks the settings call for: the block screen that the instruction screen's
// start button opens.
#pragma once

#include <optional>

#include "model/block_key.h"
#include "model/experiment_settings.h"

namespace kolt {

// The first block screen the settings call for: the training block; else the practice block
// of the chosen order; else, without practice blocks, the first test block of the chosen
// number of test blocks in the chosen order. Nothing for settings that START never accepts
// (no order, or a number of test blocks other than 2, 4 or 6).
std::optional<Block_Key> First_Block_Screen(const Experiment_Settings& settings);

// The first test block: that of the chosen order in the first test pair that runs (pair one
// with 6 test blocks, two with 4, the last with 2). Nothing for another number of test blocks.
std::optional<Block_Key> First_Test_Block(const Experiment_Settings& settings);

}  // namespace kolt
