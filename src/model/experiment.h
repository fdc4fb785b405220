// What the program keeps for the whole run, owned by one object that is passed by reference.
#pragma once

#include <array>

#include "model/block_key.h"
#include "model/block_results.h"
#include "model/block_state.h"
#include "model/chain_stores.h"
#include "model/experiment_settings.h"
#include "model/output_files.h"
#include "model/practice_state.h"
#include "model/program_config.h"
#include "platform/platform.h"

namespace kolt {

// A pre-built block sequence: entries 1 to 4N of trial types, sample sets or incompatible-task
// codes (entry 0 unused, entries beyond 4N never written).
using Block_Sequence = std::array<int, 49>;

struct Experiment {
    Experiment(Platform& platform, Program_Config config)
        : Outside(platform), Config(std::move(config)), Files(platform.Files) {}

    Platform& Outside;
    Program_Config Config;
    Output_Files Files;
    Experiment_Settings Settings;
    Practice_State Practice;
    // Index 1 to 8; index 0 unused.
    std::array<Block_Sequence, 9> Block_Sequences{};
    bool Block_Sequences_Built = false;
    // One per block screen, in Block_Key order; each outlives its screen.
    std::array<Block_State, Block_Key_Count> Blocks{};

    // What the finished blocks keep, Con_Prac to Incon_Test3; the training block has no set.
    std::array<Block_Results, Block_Results_Count> Results{};
    // What the scoring chains keep for their later steps, and the D scores the summary reports.
    Block_Scores Scores;
    D_Score_Store D_Scores;

    Block_State& Block(Block_Key key) { return Blocks[static_cast<std::size_t>(key)]; }
    Block_Results& Results_Of(Block_Key key) { return Results.at(static_cast<std::size_t>(key)); }
    const Block_Results& Results_Of(Block_Key key) const {
        return Results.at(static_cast<std::size_t>(key));
    }
};

}  // namespace kolt
