// Which screen follows a block: the order setting, the practice criteria and the last
// allowed exposure.
#include <gtest/gtest.h>

#include "app/block_flow.h"

namespace kolt {
namespace {

using enum Block_Key;

// One row of the table: the loop copies the middle fields into the settings and practice state,
// and the last two fields are what the hand-over must hold. The rows fill the fields by position,
// so a field moved here changes the meaning of every row.
struct Flow_Case {
    const char* what;
    Block_Key finished;
    // Must be 0 or 1, since the loop derives the opposite flag as 1 minus this.
    int consistent_first;
    // Fewer test blocks start at a later pair, so that the run still ends with pair 3: after a
    // passed practice pair, 6 lead to pair 1, 4 to pair 2 and 2 to pair 3.
    int test_blocks;
    // The count includes the pair just finished: a failure at 3 of 3 locks, at 1 of 3 it repeats.
    // A maximum of 0 sets no limit, so a failure at 7 still repeats.
    std::int16_t exposures, max_exposures;
    std::int16_t con_percent, incon_percent;
    std::int32_t con_median, incon_median;
    Next_Screen next;
    // In the table this is false where another block follows and true for the lock and
    // practise-again screens.
    bool open_before_data;
};

// The block screens share one screen id, so the key is what tells them apart.
constexpr Next_Screen To(Block_Key key) {
    return {Screen_Id::Block, key};
}
constexpr Next_Screen Practise_Again{Screen_Id::Practise_Again_Practice};
constexpr Next_Screen Practise_Again_Training{Screen_Id::Practise_Again_Training};
constexpr Next_Screen Lock{Screen_Id::Lock};

TEST(Block_Flow, FromThePracticeAndTrainingBlocks) {
    // Criteria: 80 % and 2000 ms.
    const Flow_Case cases[] = {
        {"begins the pair", Con_Prac, 1, 6, 1, 3, 10, 0, 5000, 0, To(Incon_Prac), false},
        {"pass, 6 test blocks", Con_Prac, 0, 6, 1, 3, 90, 85, 900, 1000, To(Incon_Test1), false},
        {"pass, 4 test blocks", Con_Prac, 0, 4, 1, 3, 90, 85, 900, 1000, To(Incon_Test2), false},
        {"pass, 2 test blocks", Con_Prac, 0, 2, 1, 3, 90, 85, 900, 1000, To(Incon_Test3), false},
        {"pass exactly at the criteria", Con_Prac, 0, 6, 2, 3, 80, 80, 2000, 2000, To(Incon_Test1),
         false},
        {"pass on the last allowed pair", Con_Prac, 0, 6, 3, 3, 95, 95, 700, 700, To(Incon_Test1),
         false},
        {"consistent percent low", Con_Prac, 0, 6, 1, 3, 79, 95, 700, 700, Practise_Again, true},
        {"inconsistent percent low", Con_Prac, 0, 6, 2, 3, 95, 79, 700, 700, Practise_Again, true},
        {"consistent median high", Con_Prac, 0, 6, 1, 3, 95, 95, 2001, 700, Practise_Again, true},
        {"inconsistent median high", Con_Prac, 0, 6, 1, 3, 95, 95, 700, 2001, Practise_Again, true},
        {"fail on the last allowed pair", Con_Prac, 0, 6, 3, 3, 95, 95, 700, 2001, Lock, true},
        {"no maximum of exposures", Con_Prac, 0, 6, 7, 0, 50, 95, 700, 700, Practise_Again, true},
        // The inconsistent practice block, the other way round.
        {"inconsistent begins the pair", Incon_Prac, 0, 6, 1, 3, 0, 10, 0, 5000, To(Con_Prac),
         false},
        {"inconsistent ends a passed pair", Incon_Prac, 1, 4, 1, 3, 90, 85, 900, 1000,
         To(Con_Test2), false},
        // Training: its own results against the criteria, the next screen always first.
        {"training met", Training, 0, 6, 1, 3, 85, 0, 900, 0, Lock, true},
        {"training missed", Training, 0, 6, 2, 3, 70, 0, 900, 0, Practise_Again_Training, true},
        {"training missed on the last", Training, 0, 6, 3, 3, 70, 0, 900, 0, Lock, true},
    };
    for (const Flow_Case& c : cases) {
        Experiment_Settings settings;
        settings.Consistent_First = c.consistent_first;
        settings.Inconsistent_First = 1 - c.consistent_first;
        settings.Number_Of_Test_Blocks = c.test_blocks;
        // Both limits are inclusive: 80 and 2000 pass, while 79 or 2001 in either block fails the
        // pair.
        settings.Min_Percent_Correct = 80;
        settings.Max_Median_Latency = 2000;
        settings.Max_Exposures = c.max_exposures;
        Practice_State practice;
        practice.Exposure_Count = c.exposures;
        // The training rows carry their result in the consistent fields; 85 with 900 ms meets the
        // criteria although the inconsistent percent is 0. In the rows that begin a pair, the poor
        // result (10 %, 5000 ms) must not stop the second block from following.
        practice.Consistent_Practice_Percent = c.con_percent;
        practice.Inconsistent_Practice_Percent = c.incon_percent;
        practice.Consistent_Practice_Median = c.con_median;
        practice.Inconsistent_Practice_Median = c.incon_median;
        const Block_Hand_Over hand_over = Next_Screen_After_Block(settings, practice, c.finished);
        EXPECT_EQ(hand_over.Next, c.next) << c.what;
        EXPECT_EQ(hand_over.Open_Before_Data, c.open_before_data) << c.what;
    }
}

TEST(Block_Flow, PracticeResultsNeverSetCountAsZero) {
    Experiment_Settings settings;
    settings.Min_Percent_Correct = 0;
    settings.Max_Median_Latency = 2000;
    EXPECT_TRUE(Practice_Pair_Passes(settings, Practice_State{}));
    // The unset median of 0 passed above, so what fails here is the unset percent, 0 against 1.
    settings.Min_Percent_Correct = 1;
    EXPECT_FALSE(Practice_Pair_Passes(settings, Practice_State{}));
}

// The test blocks run as pairs in the order setting; the last pair ends at the lock screen.
TEST(Block_Flow, TestBlocksInPairs) {
    // The practice state stays at its defaults because the step from one test block to the next
    // must depend on the order setting alone.
    const auto next = [](Block_Key finished, int consistent_first) {
        Experiment_Settings settings;
        settings.Consistent_First = consistent_first;
        settings.Inconsistent_First = 1 - consistent_first;
        return Next_Screen_After_Block(settings, Practice_State{}, finished).Next;
    };
    const std::vector<Block_Key> consistent_first = {Con_Test1,   Incon_Test1, Con_Test2,
                                                     Incon_Test2, Con_Test3,   Incon_Test3};
    const std::vector<Block_Key> inconsistent_first = {Incon_Test1, Con_Test1,   Incon_Test2,
                                                       Con_Test2,   Incon_Test3, Con_Test3};
    // Checks the five steps between the six blocks in both orders at once, so the two lists must
    // be equally long. The last block of each has no successor here and is checked below.
    for (std::size_t i = 0; i + 1 < consistent_first.size(); ++i) {
        EXPECT_EQ(next(consistent_first[i], 1), To(consistent_first[i + 1]));
        EXPECT_EQ(next(inconsistent_first[i], 0), To(inconsistent_first[i + 1]));
    }
    EXPECT_EQ(next(Incon_Test3, 1), Lock);
    EXPECT_EQ(next(Con_Test3, 0), Lock);
}

}  // namespace
}  // namespace kolt
