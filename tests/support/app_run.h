// The running program on the virtual platform, from the setup screen on: every screen it opens
// is recorded with the number of markers written by then.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "setup/setup_screen.h"
#include "support/setup_fill.h"
#include "support/virtual_platform.h"

namespace kolt::test {

struct App_Run {
    App_Run();

    // Fills the setup screen with `choices` and at most two trials of a type in a row, lets
    // `adjust` change more, presses START and then the instruction screen's buttons up to the
    // start of the task.
    void Start(const Setup_Choices& choices,
               const std::function<void(Setup_Screen&)>& adjust = nullptr);
    // The trial-type markers written while the screen opened `i`-th was shown, in order.
    std::vector<int> Type_Markers_Of(std::size_t i) const;

    Virtual_Platform outside;
    App app{outside.platform, Program_Config{}};
    std::vector<std::string> screens;  // every screen opened, in order
    std::vector<std::size_t> markers_at_open;
};

}  // namespace kolt::test
