#include "block/block_screen_parameters.h"

#include <array>

namespace kolt {
namespace {

constexpr Successor Next_Block(Block_Key key) {
    return {Successor_Kind::Block, key};
}
constexpr Successor By_Practice_Criteria{Successor_Kind::Practice_Criteria};
constexpr Successor By_Training_Criteria{Successor_Kind::Training_Criteria};
constexpr Successor To_Lock{Successor_Kind::Lock};

using enum Block_Key;

constexpr const char* Test_Instruction = "Please try to get as many right as possible";
constexpr const char* Test_Heading =
    "Your accuracy and latency scores on the previous block are shown below";

// In Block_Key order. A row marked "to be filled" carries what its screen's place in the
// experiment already fixes (rule, stage, pair, marker codes, sequence, successors); its texts
// come with its screen, and until then it cannot be opened.
constexpr std::array<Block_Screen_Parameters, Block_Key_Count> Rows = {{
    {Con_Prac, true, "Form6", Block_Rule::Consistent, Block_Stage::Practice, Pair_Key::Prac, 25, 7,
     "Final Prac BLOCK -- CONSISTENT RELATIONAL RESPONSES",
     "$Final Con Prac Block Median Latency: ", "$Final Con Prac Block Percent Correct: ",
     "Prac Consistent", "This is just practice. Try to avoid the red X on every question.", true,
     "Your scores on the previous block are shown below:", Next_Block(Incon_Prac),
     By_Practice_Criteria, true},
    // Its heading has no colon.
    {Incon_Prac, true, "Form7", Block_Rule::Inconsistent, Block_Stage::Practice, Pair_Key::Prac, 29,
     8, "Final Practice BLOCK -- INCONSISTENT RELATIONAL RESPONSES",
     "$Final Incon Prac Block Median Latency: ", "$Final Incon Prac Block Percent Correct: ",
     "Prac Inconsistent", "This is just practice. Try to avoid the red X on every question.", true,
     "Your scores on the previous block are shown below", By_Practice_Criteria,
     Next_Block(Con_Prac)},
    {Con_Test1, true, "Form8", Block_Rule::Consistent, Block_Stage::Test, Pair_Key::Test1, 9, 3,
     "FIRST TEST BLOCK -- CONSISTENT RELATIONAL RESPONSES",
     "$First Con Test Block Median Latency: ", "$First Con Test Block Percent Correct: ",
     "Test1 Consistent", Test_Instruction, false, Test_Heading, Next_Block(Incon_Test1),
     Next_Block(Incon_Test2)},
    {Incon_Test1, true, "Form9", Block_Rule::Inconsistent, Block_Stage::Test, Pair_Key::Test1, 13,
     4, "FIRST TEST BLOCK -- INCONSISTENT RELATIONAL RESPONSES",
     "$First Incon Test Block Median Latency: ", "$First Incon Test Block Percent Correct: ",
     "Test1 Inconsistent", Test_Instruction, false, Test_Heading, Next_Block(Con_Test2),
     Next_Block(Con_Test1), false, "Final_Instruct"},
    {Con_Test2, true, "Form10", Block_Rule::Consistent, Block_Stage::Test, Pair_Key::Test2, 17, 5,
     "SECOND TEST BLOCK -- CONSISTENT RELATIONAL RESPONSES",
     "$Second Con Test Block Median Latency: ", "$Second Con Test Block Percent Correct: ",
     "Test2 Consistent", Test_Instruction, false, Test_Heading, Next_Block(Incon_Test2),
     Next_Block(Incon_Test3)},
    {Incon_Test2, true, "Form11", Block_Rule::Inconsistent, Block_Stage::Test, Pair_Key::Test2, 21,
     6, "SECOND TEST BLOCK -- INCONSISTENT RELATIONAL RESPONSES",
     "$Second Incon Test Block Median Latency: ", "$Second Incon Test Block Percent Correct: ",
     "Test2 Inconsistent", Test_Instruction, false, Test_Heading, Next_Block(Con_Test3),
     Next_Block(Con_Test2), false, "Final_Instruct"},
    // "Third" whatever the number of test blocks. The only test screen that heads its scores.
    {Con_Test3, true, "Form12", Block_Rule::Consistent, Block_Stage::Test, Pair_Key::Test3, 25, 7,
     "THIRD TEST BLOCK -- CONSISTENT RELATIONAL RESPONSES",
     "$Third Con Test Block Median Latency: ", "$Third Con Test Block Percent Correct: ",
     "Test3 Consistent", Test_Instruction, true, Test_Heading, Next_Block(Incon_Test3), To_Lock},
    // Its heading closes the experiment; the message before the last block has a label of its
    // own.
    {Incon_Test3, true, "Form13", Block_Rule::Inconsistent, Block_Stage::Test, Pair_Key::Test3, 29,
     8, "THIRD TEST BLOCK -- INCONSISTENT RELATIONAL RESPONSES",
     "$Third Incon Test Block Median Latency: ", "$Third Incon Test Block Percent Correct: ",
     "Test3 Inconsistent", Test_Instruction, false, "Please press spacebar to finish", To_Lock,
     Next_Block(Con_Test3), false, "Final_Instruct2"},
    // To be filled with the training screen. It belongs to no pair; Prac stands in.
    {Training, false, "Form15", Block_Rule::Consistent, Block_Stage::Training, Pair_Key::Prac, 33,
     1, "", "", "", "", "", false, "", By_Training_Criteria, By_Training_Criteria},
}};

constexpr bool Rows_In_Key_Order() {
    for (int i = 0; i < Block_Key_Count; ++i)
        if (static_cast<int>(Rows[static_cast<std::size_t>(i)].Key) != i) return false;
    return true;
}
static_assert(Rows_In_Key_Order(), "one row per Block_Key, in Block_Key order");

}  // namespace

const Block_Screen_Parameters& Parameters_Of(Block_Key key) {
    return Rows[static_cast<std::size_t>(key)];
}

}  // namespace kolt
