// The running program on the virtual platform, from the setup screen on: every screen it opens
// is recorded with the number of markers written by then.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/app.h"
#include "block/judging.h"
#include "setup/setup_screen.h"
#include "support/setup_fill.h"
#include "support/virtual_platform.h"

namespace kolt::test {

struct App_Run {
    // `seed` seeds the platform's random source, which orders the trials.
    explicit App_Run(std::uint64_t seed = 1);

    // Fills the setup screen with `choices` and at most two trials of a type in a row, lets
    // `adjust` change more, presses START and then the instruction screen's buttons up to the
    // start of the task.
    void Start(const Setup_Choices& choices,
               const std::function<void(Setup_Screen&)>& adjust = nullptr);
    // The trial-type markers written while the screen opened `i`-th was shown, in order.
    std::vector<int> Type_Markers_Of(std::size_t i) const;
    // How often each of them was written.
    std::map<int, int> Type_Marker_Counts_Of(std::size_t i) const;

    // The block on the screen now, from its instructions to the space bar on its feedback, by
    // a participant told `rule`: its first `wrong` trials wrong first, every trial ended 600 ms
    // after its onset. Returns the number of trials.
    std::size_t Run_Block(int wrong, Answer_Rule rule);

    Virtual_Platform outside;
    App app{outside.platform, Program_Config{}};
    std::vector<std::string> screens;  // every screen opened, in order
    std::vector<std::size_t> markers_at_open;
};

}  // namespace kolt::test
