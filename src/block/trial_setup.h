// Setting up a block's next trial at its onset: the trial-type marker code, the sample set and
// target from the trial code, the left/right layout of the response options (fixed, or drawn
// under a maximum run of one layout) and the trial's record. One routine for every N.
#pragma once

#include "block/block_screen_parameters.h"
#include "model/block_state.h"
#include "model/experiment_settings.h"
#include "platform/marker_port.h"
#include "platform/random_source.h"

namespace kolt {

enum class Trial_Set_Up {
    Trial,         // the current trial is set up and recorded
    End_Of_Block,  // every trial is answered: the feedback follows; nothing was changed
    No_Trial,      // the order held no trial code here; nothing was changed
};

// Sets up trial Trial_Number from Trial_Order(Order_Position). The record of the trial must
// exist (the onset grows the records first).
Trial_Set_Up Prepare_Trial(Block_State& state, const Block_Screen_Parameters& row,
                           const Experiment_Settings& settings, int n, Random_Source& random,
                           Marker_Port& port);

// "Left: " + left option + "  Right: " + right option, as the data section writes a layout.
std::string Response_Layout_Text(const std::string& left, const std::string& right);

}  // namespace kolt
