// The data section of a finished block: where End_Block hands the block over for its rows,
// statistics and Block_Results, on every path out of the block, exactly once.
#pragma once

#include "block/block_key.h"
#include "block/block_state.h"

namespace kolt {

struct Experiment;

// Appends the block's section to the data file and keeps its results. The writer may fill
// the per-trial fields that are its own (adjusted latencies and their sum).
//
// Not written yet: the section's writer is the next piece of work, and until it stands this
// records nothing.
void Write_Block_Data(Experiment& experiment, Block_Key block, Block_State& state);

}  // namespace kolt
