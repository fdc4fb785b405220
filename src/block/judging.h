// Judging a key in a trial: the option a trial expects by the block's answer rule, and
// whether a key chose it. A trial is judged by what it is (its type, target and layout), never
// by its texts, so equal texts in two lists or two equal options change only what is shown.
#pragma once

#include <optional>
#include <vector>

#include "block/block_screen_parameters.h"
#include "model/block_state.h"
#include "model/experiment_settings.h"
#include "model/screen.h"

namespace kolt {

enum class Answer_Rule {
    Consistent,         // sample set 1 with target set 1, and 2 with 2, expect Response1_Option
    Inconsistent,       // every consistent answer reversed
    Incompatible_Task,  // the first half of each target list consistent, the second reversed
};

// The rule a screen judges by: an inconsistent screen takes the incompatible-task rule when
// that option is on; a consistent screen is never changed by it.
Answer_Rule Answer_Rule_Of(Block_Rule rule, const Experiment_Settings& settings);

// The response option (1 or 2) that a trial of `trial_type` with target `target_index` (1..N)
// expects.
int Expected_Option(Answer_Rule rule, int trial_type, int target_index, int n);

enum class Key_Side { None, Left, Right };
// 'd' and 'D' choose the option at the left, 'k' and 'K' the one at the right.
Key_Side Side_Of_Key(int key);
// The side that shows the trial's expected option in its layout.
Key_Side Correct_Side(const Trial_Record& trial, Answer_Rule rule, int n);

enum class Key_Judgement {
    Right,  // the side of the expected option
    Wrong,  // the other side
    Other,  // not a response key
};
Key_Judgement Judge_Key(int key, const Trial_Record& trial, Answer_Rule rule, int n);

// A key the block's key sink took, with its own time.
struct Taken_Key {
    Key_Event Key;
    Block_Stamp Pressed;
};

// A trial judged from the keys it took, against the moment its screen was shown: the first key
// at or after it decides the accuracy (a right one "Correct", any other "Wrong"), and the first
// right key ends the trial. None where no right key came at or after it.
struct Trial_Judgement {
    const char* Accuracy;
    Block_Stamp Answered;
};
std::optional<Trial_Judgement> Judge_Trial_Keys(const std::vector<Taken_Key>& keys,
                                                const Block_Stamp& shown, const Trial_Record& trial,
                                                Answer_Rule rule, int n);

}  // namespace kolt
