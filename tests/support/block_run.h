// One block screen on the virtual platform, with the screens it hands over to recorded and a
// scripted participant to run it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/block_flow.h"
#include "block/block_screen.h"
#include "model/experiment.h"
#include "support/scripted_participant.h"
#include "support/virtual_platform.h"

namespace kolt::test {

// Settings as START leaves them for N exemplars: words "s1_k", "s2_k", "t1_k", "t2_k"
// (k = 1..N), options "similar" and "opposite", consistent block first, word samples and
// targets, moving positions without a maximum run, no run option, no latency feedback (delay
// "1500", message "Too Slow!"), criteria 80 % and 2000 ms, 3 exposures, 6 test blocks.
Experiment_Settings Block_Settings(int n);

// The trial type a person reads off a trial of those stimuli: its sample's set with its
// target's set.
int Type_Seen(const Seen_Trial& seen);

// Every fifth trial is answered wrong first, every seventh (not fifth) gets a stray key first;
// the rest are right at once, each trial a little later than the one before.
Trial_Script Mixed(int trial);

// The rule a participant is told for a block, known to the tests on their own: consistent
// blocks keep the consistent answers, inconsistent ones reverse them (with the incompatible
// task only for the second half of each target list).
Answer_Rule Told_Rule(Block_Key key, const Experiment_Settings& settings);

struct Block_Run {
    explicit Block_Run(const Experiment_Settings& settings, Block_Key key = Block_Key::Con_Prac,
                       std::uint64_t seed = 1);

    // Opens (loads) the block screen, as a screen switch does; again for a repeated block.
    Block_Screen& Open();
    Block_Screen& Screen() { return *screen; }
    const Block_State& State() { return experiment.Block(key); }
    // The marker codes written since the block screen was last opened.
    std::vector<std::uint8_t> Codes_Since_Open() const;

    Virtual_Platform outside;
    Experiment experiment;
    Block_Key key;
    std::unique_ptr<Block_Screen> screen;
    std::vector<Next_Screen> opened;  // the hand-overs, in order
    // The block's last steps, in order: "open" for each hand-over, "data" for each data
    // section written (by the program's own writer).
    std::vector<std::string> end_steps;
    Scripted_Participant participant;
    // The program's own end of a block, recording its steps in `opened` and `end_steps`.
    Block_End ending;

  private:
    std::size_t markers_at_open_ = 0;
};

}  // namespace kolt::test
