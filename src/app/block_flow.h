// What follows a block screen when its feedback is left: its records (the block's data section,
// then, when it ends a pair, the pair's listing and scoring) and the next screen, by its row's
// successors, the practice criteria and the training criteria.
#pragma once

#include <functional>

#include "app/app.h"
#include "block/block_screen.h"
#include "model/block_key.h"
#include "model/experiment_settings.h"
#include "model/practice_state.h"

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

// Everything a finished block adds to the files, in file order: its data section; after the
// block that ends the practice pair, the pair's raw latencies by trial type and its practice
// scoring; after the block that ends the last test pair, the raw latency summary table (with
// its option), the test blocks' raw latencies by trial type, the test scoring and the summary
// file. The data file is closed (its records appended) when this returns; records a file
// refuses are kept and written at its next successful write.
void Write_Block_Records(Experiment& experiment, Block_Key block, Block_State& state);

using Block_Records_Writer = std::function<void(Experiment&, Block_Key, Block_State&)>;

// The running program's end of a block: writes the block's records and opens the next screen,
// in the order the hand-over asks for.
class Block_End final : public Block_Ending {
  public:
    Block_End(Experiment& experiment, std::function<void(const Next_Screen&)> open,
              Block_Records_Writer write_records = Write_Block_Records)
        : experiment_(experiment),
          open_(std::move(open)),
          write_records_(std::move(write_records)) {}

    Block_End_Plan Plan(Block_Key block) const override;
    void Block_Ended(Block_Key block, Block_State& state) override;

  private:
    Experiment& experiment_;
    std::function<void(const Next_Screen&)> open_;
    Block_Records_Writer write_records_;
};

}  // namespace kolt
