/*
 * Turns the experiment's settings into its pre-built block sequences. Builder_For makes the choice
 * without changing anything; Build_Block_Sequences asks it, then passes the same N and run code to
 * the chosen builder, which writes straight into the experiment.
 */
#include "sequence/sequence_set_up.h"

namespace kolt {

// Looks at neither N nor the two run options, so it can be true where Builder_For gives None, as
// with a run setting of 3 and N unset.
bool Sequences_Needed(const Experiment_Settings& settings) {
    return settings.Incompatible_Task_Sequence != 0 || settings.Max_Run_Setting != 0;
}

Sequence_Builder Builder_For(const Experiment_Settings& s) {
    const int n = s.Number_Of_Samples.value_or(0);
    // An unset N arrives as 0 and stops here. The largest N, 12, fills 48 entries, which fits the
    // 50-place array of the incompatible-task builder.
    if (n != 6 && n != 8 && n != 10 && n != 12) return Sequence_Builder::None;
    const int run = s.Max_Run_Setting;  // k + 1 for a maximum run k; -1, -2 the sample halves
    if (s.Incompatible_Task_Sequence == 1) return Sequence_Builder::IT;
    if (s.Max_Run_Trial_Types_Option == 1) {
        if (run == 2) return Sequence_Builder::Type_No_Repeat;
        // A code of 1 must not get through: it would mean a maximum run of 0, which every attempt
        // fails at its first draw, so the redrawing would never end.
        if (run > 2) return Sequence_Builder::Type_Max_Run;
    }
    if (s.Max_Run_Samples_Option == 1) {
        if (run == 2) return Sequence_Builder::Sample_Alternating;
        if (run > 2) return Sequence_Builder::Sample_Max_Run;
        if (run == -1 || run == -2) return Sequence_Builder::Sample_Halves;
    }
    return Sequence_Builder::None;
}

Sequence_Builder Build_Block_Sequences(Experiment& experiment, const Progress_Report& report) {
    const Experiment_Settings& s = experiment.Settings;
    const Sequence_Builder builder = Builder_For(s);
    const int n = s.Number_Of_Samples.value_or(0);
    const int run = s.Max_Run_Setting;
    Block_Sequence_Set& sequences = experiment.Block_Sequences;
    Random_Source& random = experiment.Outside.Random;
    switch (builder) {
        case Sequence_Builder::None:
            // Leaves before the flag is set, so sequences from an earlier call and their built
            // mark stay as they were.
            return builder;
        case Sequence_Builder::IT:
            Build_IT_Sequences(sequences, n, random, report);
            break;
        case Sequence_Builder::Type_No_Repeat:
            Build_Type_Sequences_No_Repeat(sequences, n, random, report);
            break;
        case Sequence_Builder::Type_Max_Run:
            Build_Type_Sequences_Max_Run(sequences, n, run, random, report);
            break;
        case Sequence_Builder::Sample_Alternating:
            Build_Sample_Sequences_Alternating(sequences, n, random, report);
            break;
        case Sequence_Builder::Sample_Max_Run:
            Build_Sample_Sequences_Max_Run(sequences, n, run, random, report);
            break;
        case Sequence_Builder::Sample_Halves:
            Build_Sample_Sequences_Halves(sequences, n, run, report);
            break;
    }
    experiment.Block_Sequences_Built = true;
    return builder;
}

}  // namespace kolt
