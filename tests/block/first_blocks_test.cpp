#include "block/first_blocks.h"

#include <gtest/gtest.h>

namespace kolt {
namespace {

struct First_Screen_Case {
    int training;
    int no_practice;
    int consistent_first;
    int inconsistent_first;
    int test_blocks;
    std::optional<Block_Key> expected;
};

TEST(Experiment_Flow, FirstBlockScreenFollowsTheSettings) {
    using B = Block_Key;
    const First_Screen_Case cases[] = {
        // Practice blocks first, in the chosen order, whatever the number of test blocks.
        {0, 0, 1, 0, 6, B::Con_Prac},
        {0, 0, 1, 0, 2, B::Con_Prac},
        {0, 0, 0, 1, 4, B::Incon_Prac},
        // No practice: the first test block of the chosen number of test blocks.
        {0, 1, 1, 0, 6, B::Con_Test1},
        {0, 1, 1, 0, 4, B::Con_Test2},
        {0, 1, 1, 0, 2, B::Con_Test3},
        {0, 1, 0, 1, 6, B::Incon_Test1},
        {0, 1, 0, 1, 4, B::Incon_Test2},
        {0, 1, 0, 1, 2, B::Incon_Test3},
        // Training wins over everything; START leaves the order flags at 0 for it.
        {1, 0, 0, 0, 0, B::Training},
        {1, 1, 0, 0, 0, B::Training},
        // Settings START never accepts name no screen.
        {0, 0, 0, 0, 6, std::nullopt},
        {0, 1, 1, 0, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        Experiment_Settings s;
        s.Training_Block = c.training;
        s.No_Practice_Blocks = c.no_practice;
        s.Consistent_First = c.consistent_first;
        s.Inconsistent_First = c.inconsistent_first;
        s.Number_Of_Test_Blocks = c.test_blocks;
        EXPECT_EQ(First_Block_Screen(s), c.expected)
            << "training " << c.training << " no practice " << c.no_practice << " consistent first "
            << c.consistent_first << " test blocks " << c.test_blocks;
    }
}

}  // namespace
}  // namespace kolt
