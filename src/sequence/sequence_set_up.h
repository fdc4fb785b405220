// The sequence set-up: which builder the settings call for, and running it once into the
// experiment's eight block sequences.
#pragma once

#include "model/experiment.h"
#include "sequence/sequence_builders.h"

namespace kolt {

enum class Sequence_Builder {
    None,
    IT,
    Type_No_Repeat,
    Type_Max_Run,
    Sample_Alternating,
    Sample_Max_Run,
    Sample_Halves,
};

// Does the experiment need pre-built sequences at all (the set-up button shows)?
bool Sequences_Needed(const Experiment_Settings& settings);

// The builder the settings call for: the incompatible-task sequence wins over both run
// options, the trial-type option over the sample option. None when no option applies or N is
// not 6, 8, 10 or 12.
Sequence_Builder Builder_For(const Experiment_Settings& settings);

// Runs the builder the settings call for into experiment.Block_Sequences and marks them built.
// Returns the builder that ran (None: nothing was built).
Sequence_Builder Build_Block_Sequences(Experiment& experiment, const Progress_Report& report);

}  // namespace kolt
