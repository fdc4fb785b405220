// The order of a block's trials: every trial code 1 to 4N once, shuffled, and laid over the
// block's pre-built sequence when the researcher chose a maximum run, a sample order or the
// incompatible-task trial sequence.
#pragma once

#include <array>

#include "model/block_state.h"
#include "model/experiment_settings.h"
#include "platform/random_source.h"

namespace kolt {

// Entries 1 to 4N of a pre-built sequence: trial types, sample sets or incompatible-task codes.
using Group_Sequence = std::array<int, Max_Trials + 1>;
using Trial_Order = std::array<int, Max_Trials + 1>;

// What a pre-built sequence holds, and so how trial codes fall into its groups.
enum class Sequence_Kind {
    Trial_Types,  // 4 groups of N codes
    Sample_Sets,  // 2 groups of 2N codes
    IT_Codes,     // 8 groups of N/2 codes: a type with the first or the second half of targets
};

int Group_Count(Sequence_Kind kind);
// The group of trial code v (1..4N).
int Group_Of(Sequence_Kind kind, int code, int n);

// Gives each position p of 1..4N a code of group sequence[p], the codes of each group in the
// order that `order` holds them. A sequence that does not hold every group exactly as often as
// the group has codes (never built, or built for another option) cannot be laid over: the
// order is left as it is and the result is false.
bool Lay_Over_Sequence(Trial_Order& order, int n, const Group_Sequence& sequence,
                       Sequence_Kind kind);

// Reseeds the generator, shuffles the codes 1..4N into entries 1..4N of `order` and, when a
// sequence was built (`sequence` not null) and the settings call for it, lays the shuffle
// over it. Entries beyond 4N are left alone.
void Build_Trial_Order(Trial_Order& order, int n, const Experiment_Settings& settings,
                       const Group_Sequence* sequence, Random_Source& random);

}  // namespace kolt
