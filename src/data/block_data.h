// The data section of a finished block: its trial rows, adjusted, log and raw latencies, its
// statistics and per-type listings, appended to the data file, and the Block_Results it keeps.
// End_Block hands every block over to it exactly once, on every path out of the block.
#pragma once

#include <cstdint>

#include "block/block_key.h"
#include "block/block_state.h"

namespace kolt {

struct Experiment;

inline constexpr std::int32_t Adjusted_Latency_Min = 300;
inline constexpr std::int32_t Adjusted_Latency_Max = 3000;

// Sets each trial's adjusted latency to its Trial_Latency_Ms clipped to 300..3000 ms (the
// bounds included) and adds it to Adjusted_Latency_Sum, which it never resets.
void Adjust_Latencies(Block_State& state);

// Appends the block's section to the data file, in the form its row's stage asks for, and
// keeps its Block_Results. A practice block that ends the practice pair adds the pair's raw
// latencies by trial type and the pair's practice scoring; the block that ends the last test
// pair adds the raw latency summary table (with its option), the six test blocks' raw
// latencies by trial type, the test scoring chain and the summary file; the training block's
// section has no per-type listings and keeps nothing. The data file is closed (its records
// appended) when this returns; records the file refuses are kept and written at its next successful
// write.
void Write_Block_Data(Experiment& experiment, Block_Key block, Block_State& state);

}  // namespace kolt
