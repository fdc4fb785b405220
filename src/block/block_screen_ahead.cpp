// The block screen's screens drawn ahead: at a trial's onset, the screens a key can leave in
// its place (and the too-slow message's frame first, where it is armed), and at the block's
// last key, the feedback. Each is drawn through Show() from the look and the block's state as a
// change would leave them, and both are put back at once, so that the display can ready the
// frame before it is due while the screen stays as it stands.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "block/block_screen.h"

namespace kolt {

void Block_Screen::Draw_Frames_Ahead() {
    // The screen as each outcome of the trial would set it, through the one function that sets
    // the screen.
    struct Outcome {
        Block_Phase Phase;
        bool Red_X = false;
        bool Too_Slow = false;
        std::string Answer = {};
    };
    const auto leaves = [this](Outcome outcome) -> std::function<void()> {
        return [this, outcome = std::move(outcome)] {
            look_.Phase = outcome.Phase;
            look_.Red_X_Shown = outcome.Red_X;
            look_.Too_Slow_Shown = outcome.Too_Slow;
            look_.Correct_Answer = outcome.Answer;
            // A trial that ends moves on to the next one's number.
            if (outcome.Phase == Block_Phase::Between_Trials) ++state_.Trial_Number;
        };
    };
    // The message at its moment, where it is armed; a right key (before it) ends the trial; a
    // wrong one shows the red X (and, where the block shows it, the correct answer); any other
    // key shows the red X alone, which differs only where the block shows the correct answer.
    std::vector<std::function<void()>> outcomes;
    if (Too_Slow_Armed())
        outcomes.push_back(leaves({.Phase = Block_Phase::Trial, .Too_Slow = true}));
    outcomes.push_back(leaves({.Phase = Block_Phase::Between_Trials}));
    outcomes.push_back(leaves({.Phase = Block_Phase::Trial_With_Error,
                               .Red_X = true,
                               .Answer = row_.Shows_Correct_Answer ? Correct_Answer_Text() : ""}));
    outcomes.push_back(leaves({.Phase = Block_Phase::Trial_With_Error, .Red_X = true}));
    Draw_Ahead(outcomes);
}

void Block_Screen::Draw_Feedback_Ahead() {
    // The feedback through the one function that sets it, from the records as they stand.
    Draw_Ahead({[this] { Set_Feedback_Screen(); }});
}

void Block_Screen::Draw_Ahead(const std::vector<std::function<void()>>& changes) {
    const Look look_now = look_;
    const Block_State state_now = state_;
    std::vector<Screen_State> ahead;
    for (const std::function<void()>& change : changes) {
        change();
        Show();
        Screen_State drawn = Snapshot();
        if (std::find(ahead.begin(), ahead.end(), drawn) == ahead.end())
            ahead.push_back(std::move(drawn));
        look_ = look_now;
        state_ = state_now;
    }
    Show();
    experiment_.Outside.View.Draw_Ahead(ahead);
}

}  // namespace kolt
