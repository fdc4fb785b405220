// The data section of a finished block: its trial rows, adjusted, log and raw latencies, its
// statistics and per-type listings, appended to the data file, and the Block_Results it keeps;
// and the raw latencies by trial type that precede the scoring of a pair.
#pragma once

#include <cstdint>

#include "model/block_key.h"
#include "model/block_state.h"
#include "model/experiment_settings.h"
#include "model/output_files.h"

namespace kolt {

struct Experiment;

inline constexpr std::int32_t Adjusted_Latency_Min = 300;
inline constexpr std::int32_t Adjusted_Latency_Max = 3000;

// Sets each trial's adjusted latency to its Trial_Latency_Ms clipped to 300..3000 ms (the
// bounds included) and adds it to Adjusted_Latency_Sum, which it never resets.
void Adjust_Latencies(Block_State& state);

// Appends the block's own section to the data file through `data`, in the form its row's stage
// asks for, and keeps its Block_Results (the training block's section has no per-type listings
// and keeps nothing).
void Write_Block_Data(Output_Writer& data, Experiment& experiment, Block_Key block,
                      Block_State& state);

// Whether the block ends its pair (practice or test): the pair's second block in the order the
// settings chose. The training block belongs to no pair.
bool Ends_Its_Pair(const Experiment_Settings& settings, Block_Key block);

enum class Listed_Blocks { Practice_Pair, Test_Blocks };

// The finished blocks' raw latencies arranged by trial type, each block and type under its
// heading: the two practice blocks, written before the practice pair's scoring, or the six
// test blocks, which open the test scoring's part of the data file.
void Write_Raw_Latencies_By_Type(Output_Writer& out, const Experiment& experiment,
                                 Listed_Blocks blocks);

}  // namespace kolt
