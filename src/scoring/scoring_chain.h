// The scoring chain: eight steps that append their sections to the open data file after the
// second block of a pair, each step one routine with the chain's parameters. The same steps
// score the practice pair (after every practice pair) and the last test pair (once, with the
// earlier test pairs); what differs between them is data: the three pairs the chain covers,
// which of them were run, their titles and labels, and a few separator lines.
#pragma once

#include <array>

#include "model/block_key.h"
#include "model/output_files.h"

namespace kolt {

struct Experiment;

// The texts and blocks of one pair of a chain. Every chain covers three pairs: the first and
// second test pairs and, in the place of the last, the last test pair or the practice pair.
struct Scoring_Pair {
    Pair_Key Key;
    Block_Key Con;
    Block_Key Incon;
    const char* Name;    // "Test1", "Prac": "Even Con Test1 S1-Con: ", "Odd_Mean_Con_Prac_..."
    int Number;          // 1 to 3 ("Incon Test 3 ... Minus Con Test 3"); the practice pair is 3
    const char* Blocks;  // "First Pair of Test Blocks": the pooled-SD labels
    // The title of the pair's difference lines (no colon); with a colon it heads its D lines.
    const char* Difference_Title;
    const char* Inclusive_D_Title;  // the D lines on all trials with the inclusive SD
    // The titles of the odd and even difference lines: [odd, even] of the pooled-SD odd/even
    // step, then of the inclusive-SD odd and even steps.
    std::array<const char*, 2> Odd_Even_Difference_Title;
    std::array<const char*, 2> Split_Difference_Title;
    const char* Con_Block_Label;    // "First Con Block": above each block's odd/even lists
    const char* Incon_Block_Label;  // "First Incon Block"
    const char* Blocks_Phrase;      // "First Con and Incon Test Blocks": split-half averages
    const char* Pair_Mean_Label;    // "First Con and Incon Test Block Pair: "
    const char* Zero_Phrase;        // "First Con/Incon Test": "All Odd Trials ... KOLT Scores = 0"
    const char* Statistics_Stem;    // "First_Test_Blocks": the inclusive-SD statistics
};

struct Scoring_Chain {
    std::array<const Scoring_Pair*, 3> Pairs;
    // 2, 4 or 6: which pairs were run (the first with 6, the second with 4 or 6, the last
    // always) and the texts that name their number. The practice chain is the chain of two.
    int Test_Blocks;
    // The test chain keeps an empty-text line where a pair that was not run would stand; the
    // practice chain, whose test pairs never ran, leaves them out.
    bool Keeps_Places_Of_Pairs_Not_Run;
    // The test chain lists and keeps the all-trials D scores' means over the pairs (Overall_D)
    // and ends its inclusive-SD step with the final score; the practice chain does neither.
    bool Means_Over_Pairs;
    // The third line of the split-half method's footnote: it follows the rule of the block
    // whose data section started the chain.
    const char* Method_Line;
    int Lines_Before_D_Heading;              // empty-text lines before the all-trials D scores
    int Means_Separator;                     // between the even and the odd adjusted means
    bool Empty_Line_Before_Log_Differences;  // an empty line where the others have ""
    int Raw_Means_Separator;                 // between the odd and the even raw means
    int Closing_Empty_Texts;                 // after the last step, before the file closes
    bool Writes_Summary;

    bool Run(int position) const {
        switch (position) {
            case 0:
                return Test_Blocks == 6;
            case 1:
                return Test_Blocks == 6 || Test_Blocks == 4;
            default:
                return Test_Blocks == 6 || Test_Blocks == 4 || Test_Blocks == 2;
        }
    }
    // Whether a listing writes the pair, or the empty-text line that keeps its place.
    bool Holds_Place(int position) const { return Run(position) || Keeps_Places_Of_Pairs_Not_Run; }
};

// The chain after the practice pair that `ending_block` (Con_Prac or Incon_Prac) ends.
Scoring_Chain Practice_Scoring_Chain(Block_Key ending_block);
// The chain after the last test pair that `ending_block` (Con_Test3 or Incon_Test3) ends.
Scoring_Chain Test_Scoring_Chain(int number_of_test_blocks, Block_Key ending_block);

// Runs the eight steps on the open data file; the last step closes it. True when the data
// file has every record it is owed.
bool Run_Scoring_Chain(Experiment& experiment, const Scoring_Chain& chain, Output_Writer& data);

// After the pair's listing, when a block ends a practice pair.
bool Score_Practice_Pair(Experiment& experiment, Block_Key ending_block, Output_Writer& data);

// When a block ends the last test pair, after its own section (and after the raw latency
// summary table): the six test blocks' raw latencies by trial type, the
// test chain, which closes the data file, and the summary file. True when both files have
// every record they are owed.
bool Score_Last_Test_Pair(Experiment& experiment, Block_Key ending_block, Output_Writer& data);

}  // namespace kolt
