// The builders of the eight pre-built block sequences that the block screens lay their trial
// order over: trial types under a maximum run, sample sets under a maximum run or in halves,
// and incompatible-task codes under the neighbour rule. Each builder is one routine for every
// N (6, 8, 10, 12), writes entries 1 to 4N of sequences 1 to 8 (never entries above 4N) and
// reports the value of the progress bar (range 0 to 10000) as it goes.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "model/experiment.h"
#include "platform/random_source.h"

namespace kolt {

// Sequences 1 to 8; index 0 unused.
using Block_Sequence_Set = std::array<Block_Sequence, 9>;

// Receives each new value of the progress bar.
using Progress_Report = std::function<void(int value)>;

inline constexpr int Progress_Bar_Maximum = 10000;

// The progress count of one builder call: starts at 0, returns to 0 when it reaches the bar's
// maximum, and reports every new value.
class Progress_Count {
  public:
    explicit Progress_Count(const Progress_Report& report) : report_(report) {}
    void Add(int step) {
        value_ += step;
        if (value_ >= Progress_Bar_Maximum) value_ = 0;
        if (report_) report_(value_);
    }

  private:
    const Progress_Report& report_;
    int value_ = 0;
};

// Trial types (1 to 4), each N times in every sequence.
// A maximum run of 1: shuffled groups of the four types, no type ever following itself;
// the bar shows 1 to 8, one step per sequence.
void Build_Type_Sequences_No_Repeat(Block_Sequence_Set& sequences, int n, Random_Source& random,
                                    const Progress_Report& report);
// A maximum run k of 2 or more (max_run_setting = k + 1): random sequences drawn again until
// every type stands N times and none more than k times in a row; one step per attempt.
void Build_Type_Sequences_Max_Run(Block_Sequence_Set& sequences, int n, int max_run_setting,
                                  Random_Source& random, const Progress_Report& report);

// Sample sets (1 or 2), each 2N times in every sequence.
// A maximum run of 1: strict alternation, each sequence beginning with a set drawn for it.
void Build_Sample_Sequences_Alternating(Block_Sequence_Set& sequences, int n, Random_Source& random,
                                        const Progress_Report& report);
// A maximum run k of 2 or more (max_run_setting = k + 1), as the type builder does it.
void Build_Sample_Sequences_Max_Run(Block_Sequence_Set& sequences, int n, int max_run_setting,
                                    Random_Source& random, const Progress_Report& report);
// max_run_setting -1: set 1 for the first half of every sequence, set 2 for the second;
// -2 the reverse. Draws no random number.
void Build_Sample_Sequences_Halves(Block_Sequence_Set& sequences, int n, int max_run_setting,
                                   const Progress_Report& report);

// Incompatible-task codes (1 to 8): N/2 sections of eight, each holding every code once, with
// neighbours (section joins included) differing in trial type and target half; the bar shows
// 1000 to 8000, one step per sequence.
void Build_IT_Sequences(Block_Sequence_Set& sequences, int n, Random_Source& random,
                        const Progress_Report& report);
// May two incompatible-task codes stand side by side?
bool IT_Neighbours_Allowed(int a, int b);
// Entries 1 to 4N of a sequence, one code a line.
std::string IT_Printout(const Block_Sequence& sequence, int n);

}  // namespace kolt
