// The eight steps of the scoring chain. Each appends its section to the open data file, reads
// what the blocks and the steps before it kept, and keeps what later steps and the summary
// file read. Run_Scoring_Chain runs them in order; they are declared here to be run and
// tested one by one.
#pragma once

#include "model/chain_stores.h"
#include "model/output_files.h"
#include "scoring/scoring_chain.h"

namespace kolt {

struct Experiment;

// Step one: raw means without latencies above 10,000 ms, the SD statistics of every block and
// trial type, Cohen's pooled SDs, difference scores and the pooled-SD D scores of the pairs
// run.
void Write_Pooled_D_Scores(Experiment& experiment, const Scoring_Chain& chain, Output_Writer& out);

// Step two: the odd/even split of every block run, raw and clipped to 300..3000 ms, their
// totals, means and difference scores.
void Write_Split_Half_Latencies(Experiment& experiment, const Scoring_Chain& chain,
                                Output_Writer& out);

// Step three: the base-10 logs of the clipped odd/even lists, their means and differences.
void Write_Log_Latencies(const Experiment& experiment, const Scoring_Chain& chain,
                         Output_Writer& out);

// Step four: the odd and even raw means without latencies above 10,000 ms.
void Write_Odd_Even_Means(Experiment& experiment, const Scoring_Chain& chain, Output_Writer& out);

// Step five: odd/even SD statistics, pooled SDs, differences, D scores and their averages.
void Write_Odd_Even_Pooled_D_Scores(const Experiment& experiment, const Scoring_Chain& chain,
                                    Output_Writer& out);

// Step six: D scores with the inclusive SD of both blocks of a pair, on all trials.
void Write_Inclusive_D_Scores(Experiment& experiment, const Scoring_Chain& chain,
                              Output_Writer& out);

// Steps seven and eight: the same on the odd and on the even trials.
void Write_Split_Inclusive_D_Scores(Experiment& experiment, const Scoring_Chain& chain,
                                    Trial_Half half, Output_Writer& out);

}  // namespace kolt
