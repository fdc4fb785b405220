// Judging: which key is right for a trial, by the rule, the trial type, the target and the
// layout; and texts that are equal never change a judgement.
#include <gtest/gtest.h>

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
        const char wrong_key = c.right_key == 'd' ? 'k' : 'd';
        EXPECT_EQ(Judge_Key(c.right_key, t, c.rule, c.n), Key_Judgement::Right);
        EXPECT_EQ(Judge_Key(c.right_key - 'a' + 'A', t, c.rule, c.n), Key_Judgement::Right);
        EXPECT_EQ(Judge_Key(wrong_key, t, c.rule, c.n), Key_Judgement::Wrong);
        EXPECT_EQ(Judge_Key(wrong_key - 'a' + 'A', t, c.rule, c.n), Key_Judgement::Wrong);
        for (int other : {int{' '}, int{'x'}, int{'j'}, int{'f'}, 13})
            EXPECT_EQ(Judge_Key(other, t, c.rule, c.n), Key_Judgement::Other);
    }
}

TEST(Judging, TheIncompatibleTaskOptionChangesOnlyInconsistentScreens) {
    Experiment_Settings settings;
    settings.Incompatible_Task = 1;
    EXPECT_EQ(Answer_Rule_Of(Block_Rule::Consistent, settings), Answer_Rule::Consistent);
    EXPECT_EQ(Answer_Rule_Of(Block_Rule::Inconsistent, settings), Answer_Rule::Incompatible_Task);
    settings.Incompatible_Task = 0;
    EXPECT_EQ(Answer_Rule_Of(Block_Rule::Inconsistent, settings), Answer_Rule::Inconsistent);
}

}  // namespace
}  // namespace kolt
