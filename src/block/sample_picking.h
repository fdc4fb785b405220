// Sample picking: each trial's sample exemplar, so that within a block every exemplar of a
// sample set is shown exactly twice, in an order drawn at the set's first trial of the block.
#pragma once

#include "model/block_state.h"
#include "model/experiment_settings.h"
#include "platform/random_source.h"

namespace kolt {

// Picks the next exemplar of sample set `set` (1 or 2) for the current trial and keeps it in
// the trial's record; returns the exemplar (1..N), or 0 once the set has had its 2N picks.
// The set's first pick of a block reseeds the generator and draws the set's pick order.
int Pick_Random_Sample(Block_State& state, const Experiment_Settings& settings, int set, int n,
                       Random_Source& random);

}  // namespace kolt
