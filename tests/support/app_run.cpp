/*
 * Drives the program from its setup screen through its blocks and keeps a record of the screens it
 * opens. Each opened screen is stored with the marker count at that moment, so a screen's markers
 * run from its own count up to the next one's. Start comes first; Run_Block then plays whichever
 * block is the current screen.
 */
#include "support/app_run.h"

#include <gtest/gtest.h>

#include "support/scripted_participant.h"

namespace kolt::test {

App_Run::App_Run(std::uint64_t seed) : outside(seed) {
    // The callback holds `this`, so an App_Run must stay where it was built.
    app.On_Screen_Changed([this](Screen& screen) {
        screens.push_back(screen.Name());
        markers_at_open.push_back(outside.port.markers.size());
    });
}

void App_Run::Start(const Setup_Choices& choices,
                    const std::function<void(Setup_Screen&)>& adjust) {
    app.Open(Screen_Id::Setup);
    auto* setup = dynamic_cast<Setup_Screen*>(app.Current());
    ASSERT_NE(setup, nullptr);
    Fill_Setup(*setup, choices);
    // Set before `adjust` runs, so a test can still choose another maximum.
    setup->Edit_Text("Combo1", "2");  // at most two trials of a type in a row
    if (adjust) adjust(*setup);
    ASSERT_TRUE(setup->Start_Experiment());
    for (const char* button : {"Command4", "Command2", "Command3"}) app.Current()->Click(button);
}

std::vector<int> App_Run::Type_Markers_Of(std::size_t i) const {
    // With counts 0, 3 and 40, screen 1 owns markers 3 to 39; the last screen owns those up to the
    // end.
    const std::size_t end =
        i + 1 < markers_at_open.size() ? markers_at_open[i + 1] : outside.port.markers.size();
    std::vector<int> codes;
    for (std::size_t m = markers_at_open.at(i); m < end; ++m) {
        const int code = outside.port.markers[m].Code;
        if (code >= 1 && code <= 36) codes.push_back(code);
    }
    return codes;
}

std::map<int, int> App_Run::Type_Marker_Counts_Of(std::size_t i) const {
    std::map<int, int> counts;
    for (const int code : Type_Markers_Of(i)) ++counts[code];
    return counts;
}

std::size_t App_Run::Run_Block(int wrong, Answer_Rule rule) {
    EXPECT_NE(app.Current(), nullptr);
    // ASSERT needs a void function, so a missing screen is reported above and left here by hand.
    if (!app.Current()) return 0;
    Scripted_Participant participant(
        outside.time, [this] { return app.Current(); }, app.Run().Settings, rule, &outside.display);
    participant.Start_Block();
    const auto seen = participant.Answer_Block([wrong](int trial) {
        return trial <= wrong ? Wrong_Then_Right(200, 600) : Right_After(600);
    });
    participant.Leave_Feedback();
    return seen.size();
}

}  // namespace kolt::test
