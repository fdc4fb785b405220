// Which screen follows a block screen when its feedback is left: the hand-over of each block
// by its row's successors, the practice criteria and the training criteria.
#pragma once

#include "app/app.h"
#include "block/block_key.h"
#include "block/practice_state.h"
#include "setup/experiment_settings.h"

namespace kolt {

struct Next_Screen {
    Screen_Id Id = Screen_Id::Lock;
    Block_Key Block = Block_Key::Con_Prac;  // for Screen_Id::Block
    bool operator==(const Next_Screen&) const = default;
};

struct Block_Hand_Over {
    Next_Screen Next;
    // The failure paths of the criteria open the next screen before the block's data section
    // is written; every other path writes the data first.
    bool Open_Before_Data = false;
};

// Both practice blocks of the pair reached Min_Percent_Correct and stayed at or under
// Max_Median_Latency (a result never set counts as 0).
bool Practice_Pair_Passes(const Experiment_Settings& settings, const Practice_State& practice);

Block_Hand_Over Next_Screen_After_Block(const Experiment_Settings& settings,
                                        const Practice_State& practice, Block_Key finished);

}  // namespace kolt
