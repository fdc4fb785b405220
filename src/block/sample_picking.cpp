/*
 * Hands out a sample set's exemplars from a shuffled list of 2N numbers, with the set's count in
 * the block state as the cursor. Only a count of 0 triggers a new draw.
 */
#include "block/sample_picking.h"

#include "block/random_order.h"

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
        Draw_Order(std::span<int>(order).subspan(1, static_cast<std::size_t>(picks)), random);
    }
    // Raised before the read because the order starts at entry 1. With N = 6, value 9 gives
    // exemplar 3.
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
