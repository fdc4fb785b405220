/*
 * Turns the trial code at the current order position into a sample set, a target and a side for
 * each response option. The texts go to the block state and to the trial's record together. Both
 * early returns come before the marker write, so an ended block or an entry without a valid code
 * sends no marker.
 */
#include "block/trial_setup.h"

namespace kolt {

std::string Response_Layout_Text(const std::string& left, const std::string& right) {
    return "Left: " + left + "  Right: " + right;
}

Trial_Set_Up Prepare_Trial(Block_State& state, const Block_Screen_Parameters& row,
                           const Experiment_Settings& settings, int n, Random_Source& random,
                           Marker_Port& port) {
    if (state.Trial_Number == 4 * n + 1) return Trial_Set_Up::End_Of_Block;
    const int code = state.Trial_Order.at(static_cast<std::size_t>(state.Order_Position));
    if (code < 1 || code > 4 * n) return Trial_Set_Up::No_Trial;
    // With N = 6, code 15 gives type 3 and target 3: sample set 2 with the first target list.
    const int type = (code - 1) / n + 1;
    const int target = (code - 1) % n + 1;

    port.Write(static_cast<std::uint8_t>(row.Trigger_Base + type - 1));

    Trial_Record& trial = state.Current_Trial();
    trial.Trial_Code = code;
    trial.Trial_Type = type;
    trial.Target_Index = target;
    trial.Sample_Set = type <= 2 ? 1 : 2;
    const Stimulus_List& samples =
        trial.Sample_Set == 1 ? settings.Sample1_Stimuli : settings.Sample2_Stimuli;
    const Stimulus_List& targets =
        type == 1 || type == 3 ? settings.Target1_Stimuli : settings.Target2_Stimuli;
    // The first entry's text stands for the whole set, whichever exemplar the trial shows.
    state.Current_Sample_Set = Text_Of(samples[1]);
    trial.Sample_Set_Text = state.Current_Sample_Set;
    state.Current_Target = Text_Of(targets[static_cast<std::size_t>(target)]);
    trial.Target = state.Current_Target;

    // One draw per trial, fixed positions too, so the generator runs the same either way.
    int layout = random.Next() < 0.5 ? 1 : 2;
    if (layout == 1) {
        ++state.Position1_Run;
        state.Position2_Run = 0;
    } else {
        ++state.Position2_Run;
        state.Position1_Run = 0;
    }
    // A maximum run of r is kept as r + 1: the trial that would make a run of r + 1 switches.
    const int limit = settings.Max_Position_Run;
    const bool moving = settings.Fixed_Positions == 0 && limit > 0;
    // With a limit of 4, a fourth draw of layout 1 in a row becomes layout 2, and the run counts
    // then follow the switched layout.
    if (moving && layout == 1 && state.Position1_Run >= limit) {
        layout = 2;
        ++state.Position2_Run;
        state.Position1_Run = 0;
    }
    if (moving && layout == 2 && state.Position2_Run >= limit) {
        layout = 1;
        ++state.Position1_Run;
        state.Position2_Run = 0;
    }
    // Applied after the counting, so with fixed positions the run counts follow the drawn layouts,
    // not the one shown.
    if (settings.Fixed_Positions == 1) layout = 1;

    const std::string first = Text_Of(settings.Response1_Option);
    const std::string second = Text_Of(settings.Response2_Option);
    trial.Layout = layout;
    state.Left_Option = layout == 1 ? first : second;
    state.Right_Option = layout == 1 ? second : first;
    trial.Response_Layout = Response_Layout_Text(state.Left_Option, state.Right_Option);
    return Trial_Set_Up::Trial;
}

}  // namespace kolt
