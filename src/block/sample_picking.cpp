#include "block/sample_picking.h"

namespace kolt {

int Pick_Random_Sample(Block_State& state, const Experiment_Settings& settings, int set, int n,
                       Random_Source& random) {
    const int picks = 2 * n;
    int& count = set == 1 ? state.Sample1_Count : state.Sample2_Count;
    auto& order = set == 1 ? state.Sample1_Order : state.Sample2_Order;
    const Stimulus_List& exemplars = set == 1 ? settings.Sample1_Stimuli : settings.Sample2_Stimuli;
    if (count >= picks) return 0;
    if (count == 0) {
        random.Reseed_From_Clock();
        std::array<bool, Max_Sample_Picks + 1> taken{};
        for (int i = 1; i <= picks; ++i) {
            int value = 0;
            do value = random.Next_Int(1, picks);
            while (taken[static_cast<std::size_t>(value)]);
            taken[static_cast<std::size_t>(value)] = true;
            order[static_cast<std::size_t>(i)] = value;
        }
    }
    ++count;
    ++state.Sample_Pick_Count;
    // Order values v and v + N name the same exemplar, so each is shown twice.
    const int exemplar = (order[static_cast<std::size_t>(count)] - 1) % n + 1;
    Trial_Record& trial = state.Current_Trial();
    trial.Sample_Exemplar = exemplar;
    trial.Sample_Shown = Text_Of(exemplars[static_cast<std::size_t>(exemplar)]);
    return exemplar;
}

}  // namespace kolt
