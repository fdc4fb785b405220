// The running program on the virtual platform, for tests that go from the setup screen through
// START and the instruction screen into the blocks: every screen opened is recorded with the
// markers written before it, and a scripted participant runs the block on the screen.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/app.h"
#include "block/judging.h"
#include "support/setup_fill.h"
#include "support/virtual_platform.h"

namespace kolt::test {

struct App_Run {
    App_Run();

    // Fills the setup screen with `choices` (and whatever `more` does on it), presses START
    // and then the instruction screen's set-up, preparation and start buttons. False when
    // START refused.
    bool Start(const Setup_Choices& choices,
               const std::function<void(Setup_Screen&)>& more = nullptr);

    // The block on the screen now, from its instructions to the space bar on its feedback,
    // by a participant told `rule`: its first `wrong` trials wrong first, every trial ended
    // 600 ms after its onset. Returns the number of trials.
    std::size_t Run_Block(int wrong, Answer_Rule rule);

    // How often each trial-type marker was written while the screen opened `i`-th was shown.
    std::map<int, int> Type_Markers_Of(std::size_t i) const;

    Virtual_Platform outside;
    App app{outside.platform, Program_Config{}};
    std::vector<std::string> screens;  // every screen opened, in order
    std::vector<std::size_t> markers_at_open;
};

}  // namespace kolt::test
