// Judging: which key is right for a trial, by the rule, the trial type, the target and the
// layout; and texts that are equal never change a judgement.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "block/judging.h"

namespace kolt {
namespace {

Trial_Record Trial(int type, int target, int layout) {
    Trial_Record t;
    t.Trial_Type = type;
    t.Target_Index = target;
    t.Layout = layout;
    return t;
}

// The right key in capitals too, the other of 'd' and 'k' wrong in both cases.
void Expect_Right_Key(char right_key, const Trial_Record& t, Answer_Rule rule, int n) {
    const char wrong_key = right_key == 'd' ? 'k' : 'd';
    EXPECT_EQ(Judge_Key(right_key, t, rule, n), Key_Judgement::Right);
    EXPECT_EQ(Judge_Key(right_key - 'a' + 'A', t, rule, n), Key_Judgement::Right);
    EXPECT_EQ(Judge_Key(wrong_key, t, rule, n), Key_Judgement::Wrong);
    EXPECT_EQ(Judge_Key(wrong_key - 'a' + 'A', t, rule, n), Key_Judgement::Wrong);
}

TEST(Judging, TheRightKeyByRuleTypeTargetAndLayout) {
    using enum Answer_Rule;
    struct Case {
        Answer_Rule rule;
        int n, type, target, layout;
        char right_key;
    } cases[] = {
        // Consistent: types 1 and 4 expect Response1_Option, 2 and 3 Response2_Option.
        {Consistent, 6, 1, 1, 1, 'd'},
        {Consistent, 6, 1, 1, 2, 'k'},
        {Consistent, 6, 2, 6, 1, 'k'},
        {Consistent, 6, 2, 6, 2, 'd'},
        {Consistent, 6, 3, 2, 1, 'k'},
        {Consistent, 6, 3, 2, 2, 'd'},
        {Consistent, 6, 4, 5, 1, 'd'},
        {Consistent, 6, 4, 5, 2, 'k'},
        // Inconsistent: every answer reversed.
        {Inconsistent, 8, 1, 1, 1, 'k'},
        {Inconsistent, 8, 2, 8, 1, 'd'},
        {Inconsistent, 8, 3, 4, 2, 'k'},
        {Inconsistent, 8, 4, 5, 2, 'd'},
        // Incompatible task: the first half of the targets keeps the consistent answer.
        {Incompatible_Task, 6, 1, 3, 1, 'd'},
        {Incompatible_Task, 6, 1, 4, 1, 'k'},
        {Incompatible_Task, 6, 2, 3, 2, 'd'},
        {Incompatible_Task, 6, 2, 4, 2, 'k'},
        {Incompatible_Task, 12, 3, 6, 1, 'k'},
        {Incompatible_Task, 12, 3, 7, 1, 'd'},
        {Incompatible_Task, 12, 4, 12, 2, 'd'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(static_cast<int>(c.rule)) + " type " +
                     std::to_string(c.type) + " target " + std::to_string(c.target) + " layout " +
                     std::to_string(c.layout));
        const Trial_Record t = Trial(c.type, c.target, c.layout);
        Expect_Right_Key(c.right_key, t, c.rule, c.n);
        for (int other : {int{' '}, int{'x'}, int{'j'}, int{'f'}, 13})
            EXPECT_EQ(Judge_Key(other, t, c.rule, c.n), Key_Judgement::Other);
    }
}

// The inconsistent rule by sample set, target list and layout, for every N, at both ends and
// in the middle of each target list.
TEST(Judging, InconsistentRuleReversesEveryAnswer) {
    const struct {
        int sample_set, target_list, layout;
        char right_key;
    } rows[] = {
        {1, 1, 1, 'k'}, {1, 1, 2, 'd'}, {1, 2, 1, 'd'}, {1, 2, 2, 'k'},
        {2, 1, 1, 'd'}, {2, 1, 2, 'k'}, {2, 2, 1, 'k'}, {2, 2, 2, 'd'},
    };
    for (int n : {6, 8, 10, 12})
        for (const auto& row : rows)
            for (int target : {1, n / 2, n / 2 + 1, n}) {
                SCOPED_TRACE("N " + std::to_string(n) + " sample set " +
                             std::to_string(row.sample_set) + " target list " +
                             std::to_string(row.target_list) + " target " + std::to_string(target) +
                             " layout " + std::to_string(row.layout));
                const int type = 2 * (row.sample_set - 1) + row.target_list;
                Expect_Right_Key(row.right_key, Trial(type, target, row.layout),
                                 Answer_Rule::Inconsistent, n);
            }
}

// The incompatible-task rule: targets 1 to N/2 of each list keep the consistent answer, the
// rest take the reversed one; one rule for every N, the half-size following N.
TEST(Judging, IncompatibleTaskRuleKeepsTheFirstHalf) {
    const struct {
        int type;
        bool first_half;
        char layout1_key, layout2_key;
    } rows[] = {
        {1, true, 'd', 'k'}, {1, false, 'k', 'd'}, {2, true, 'k', 'd'}, {2, false, 'd', 'k'},
        {3, true, 'k', 'd'}, {3, false, 'd', 'k'}, {4, true, 'd', 'k'}, {4, false, 'k', 'd'},
    };
    for (int n : {6, 8, 10, 12}) {
        const int h = n / 2;
        for (const auto& row : rows)
            for (int target : row.first_half ? std::vector<int>{1, h} : std::vector<int>{h + 1, n})
                for (int layout : {1, 2}) {
                    SCOPED_TRACE("N " + std::to_string(n) + " type " + std::to_string(row.type) +
                                 " target " + std::to_string(target) + " layout " +
                                 std::to_string(layout));
                    Expect_Right_Key(layout == 1 ? row.layout1_key : row.layout2_key,
                                     Trial(row.type, target, layout),
                                     Answer_Rule::Incompatible_Task, n);
                }
    }
    // The worked examples: the border between the halves moves with N.
    const struct {
        int n, type, target, layout;
        char right_key;
    } examples[] = {
        {6, 1, 3, 1, 'd'},   // first half: consistent
        {6, 1, 4, 1, 'k'},   // second half: reversed
        {8, 1, 4, 1, 'd'},   // with 8, position 4 is still the first half
        {8, 1, 5, 1, 'k'},   //
        {6, 4, 4, 2, 'd'},   // Sample2_Target2, second half, layout 2
        {10, 1, 5, 1, 'd'},  // Sample1 with Target1_Stimuli(5)
        {10, 1, 6, 1, 'k'},  // Sample1 with Target1_Stimuli(6)
        {12, 4, 6, 2, 'k'},  // Sample2 with Target2_Stimuli(6), layout 2
        {12, 4, 7, 2, 'd'},  // Sample2 with Target2_Stimuli(7), layout 2
    };
    for (const auto& e : examples) {
        SCOPED_TRACE("N " + std::to_string(e.n) + " type " + std::to_string(e.type) + " target " +
                     std::to_string(e.target));
        Expect_Right_Key(e.right_key, Trial(e.type, e.target, e.layout),
                         Answer_Rule::Incompatible_Task, e.n);
    }
    // Without the option the same trial is judged by the inconsistent rule.
    Experiment_Settings settings;
    settings.Incompatible_Task = 0;
    Expect_Right_Key('k', Trial(1, 1, 1), Answer_Rule_Of(Block_Rule::Inconsistent, settings), 6);
    settings.Incompatible_Task = 1;
    Expect_Right_Key('d', Trial(1, 1, 1), Answer_Rule_Of(Block_Rule::Inconsistent, settings), 6);
}

TEST(Judging, TheIncompatibleTaskOptionChangesOnlyInconsistentScreens) {
    Experiment_Settings settings;
    settings.Incompatible_Task = 1;
    EXPECT_EQ(Answer_Rule_Of(Block_Rule::Consistent, settings), Answer_Rule::Consistent);
    EXPECT_EQ(Answer_Rule_Of(Block_Rule::Inconsistent, settings), Answer_Rule::Incompatible_Task);
    settings.Incompatible_Task = 0;
    EXPECT_EQ(Answer_Rule_Of(Block_Rule::Inconsistent, settings), Answer_Rule::Inconsistent);
}

// A trial judged from the keys it took against the moment its screen was shown (1000 us): keys
// before it count for nothing, the first after it decides the accuracy, and the first right one
// ends the trial. Consistent type 1, layout 1: 'd' is right.
TEST(Judging, ATrialJudgedFromItsKeysAgainstItsShowing) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, std::int64_t>> keys;  // key, pressed (us)
        std::optional<std::string> accuracy;             // none: no right key after the showing
        std::int64_t answered_us;
    };
    const Case cases[] = {
        {"no key", {}, std::nullopt, 0},
        {"a right key", {{'d', 1200}}, "Correct", 1200},
        {"a right key at the showing", {{'D', 1000}}, "Correct", 1000},
        {"a wrong key, then a right one", {{'k', 1100}, {'d', 1300}}, "Wrong", 1300},
        {"a stray key, then a right one", {{'x', 1100}, {'d', 1300}}, "Wrong", 1300},
        {"keys before the showing count for nothing",
         {{'k', 900}, {'d', 999}, {'d', 1400}},
         "Correct",
         1400},
        {"a right key, then more", {{'d', 1100}, {'k', 1200}, {'d', 1300}}, "Correct", 1100},
        {"wrong keys alone", {{'k', 1100}, {'x', 1200}}, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Taken_Key> keys;
        for (const auto& [key, at_us] : c.keys) keys.push_back({{key}, {at_us}});
        const std::optional<Trial_Judgement> judged =
            Judge_Trial_Keys(keys, {1000}, Trial(1, 1, 1), Answer_Rule::Consistent, 6);
        ASSERT_EQ(judged.has_value(), c.accuracy.has_value());
        if (!judged) continue;
        EXPECT_EQ(judged->Accuracy, *c.accuracy);
        EXPECT_EQ(judged->Answered.Tick_Us, c.answered_us);
    }
}

}  // namespace
}  // namespace kolt
