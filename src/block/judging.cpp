/*
 * Turns a key press into a verdict on a trial. The block's rule and the settings give an answer
 * rule, that rule with the trial's type and target gives option 1 or 2, and the layout turns the
 * option into a side to compare with the key's. The functions keep no state, so the same keys can
 * be judged again against another onset.
 */
#include "block/judging.h"

namespace kolt {

Answer_Rule Answer_Rule_Of(Block_Rule rule, const Experiment_Settings& settings) {
    if (rule == Block_Rule::Consistent) return Answer_Rule::Consistent;
    return settings.Incompatible_Task == 1 ? Answer_Rule::Incompatible_Task
                                           : Answer_Rule::Inconsistent;
}

int Expected_Option(Answer_Rule rule, int trial_type, int target_index, int n) {
    const int consistent = trial_type == 1 || trial_type == 4 ? 1 : 2;
    // Swaps the two options: 3 - 1 is 2 and 3 - 2 is 1.
    const int reversed = 3 - consistent;
    switch (rule) {
        case Answer_Rule::Consistent:
            return consistent;
        case Answer_Rule::Inconsistent:
            return reversed;
        case Answer_Rule::Incompatible_Task:
            // With n = 10, targets 1 to 5 keep the consistent option and 6 to 10 take the reversed
            // one.
            return target_index <= n / 2 ? consistent : reversed;
    }
    return consistent;
}

Key_Side Side_Of_Key(int key) {
    if (key == 'd' || key == 'D') return Key_Side::Left;
    if (key == 'k' || key == 'K') return Key_Side::Right;
    return Key_Side::None;
}

Key_Side Correct_Side(const Trial_Record& trial, Answer_Rule rule, int n) {
    const int expected = Expected_Option(rule, trial.Trial_Type, trial.Target_Index, n);
    // Layout 1 shows Response1_Option at the left, layout 2 Response2_Option.
    return expected == trial.Layout ? Key_Side::Left : Key_Side::Right;
}

Key_Judgement Judge_Key(int key, const Trial_Record& trial, Answer_Rule rule, int n) {
    const Key_Side side = Side_Of_Key(key);
    if (side == Key_Side::None) return Key_Judgement::Other;
    return side == Correct_Side(trial, rule, n) ? Key_Judgement::Right : Key_Judgement::Wrong;
}

std::optional<Trial_Judgement> Judge_Trial_Keys(const std::vector<Taken_Key>& keys,
                                                const Block_Stamp& shown, const Trial_Record& trial,
                                                Answer_Rule rule, int n) {
    const char* accuracy = nullptr;
    for (const Taken_Key& key : keys) {
        // Strictly earlier: a key with the very tick of the onset counts.
        if (key.Pressed.Tick_Us < shown.Tick_Us) continue;
        const bool right = Judge_Key(key.Key.Key, trial, rule, n) == Key_Judgement::Right;
        // Set once, so a wrong key followed by a right one gives "Wrong" with the right key's
        // time.
        if (!accuracy) accuracy = right ? "Correct" : "Wrong";
        if (right) return Trial_Judgement{accuracy, key.Pressed};
    }
    return std::nullopt;
}

}  // namespace kolt
