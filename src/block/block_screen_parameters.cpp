#include "block/block_screen_parameters.h"

#include <array>
#include <initializer_list>
#include <string_view>

namespace kolt {
namespace {

constexpr Successor Next_Block(Block_Key key) {
    return {Successor_Kind::Block, key};
}
constexpr Successor By_Practice_Criteria{Successor_Kind::Practice_Criteria};
constexpr Successor By_Training_Criteria{Successor_Kind::Training_Criteria};
constexpr Successor To_Lock{Successor_Kind::Lock};

using enum Block_Key;

// Text in runs: each run of blanks followed by its words. The label wraps at the long runs.
template <std::size_t Size>
struct Spaced_Text {
    char Text[Size]{};
};

struct Run {
    std::size_t Blanks;
    std::string_view Words;
};

template <std::size_t Size>
consteval Spaced_Text<Size> Spaced(std::initializer_list<Run> runs) {
    Spaced_Text<Size> text;
    std::size_t at = 0;
    for (const Run& run : runs) {
        for (std::size_t i = 0; i < run.Blanks; ++i) text.Text[at++] = ' ';
        for (char c : run.Words) text.Text[at++] = c;
    }
    if (at + 1 != Size) throw "the runs do not fill the text";
    return text;
}

// Three centred lines in one label of 401 characters.
constexpr auto Training_Rule = Spaced<402>({
    {12, "IF YOU MAKE AN ERROR YOU WILL SEE A RED 'X'"},
    {138, "BELOW THE STIMULUS -- WHEN THIS HAPPENS,"},
    {120, "YOU HAVE TO MAKE THE CORRECT RESPONSE TO PROCEED"},
});

constexpr auto centre = Text_Align::Centre;
constexpr auto left = Text_Align::Left;
constexpr std::int32_t Dark_Red = 0xC00000;

// clang-format off
constexpr Control_Look Training_Looks[] = {
    {"Sample",       {3360, 1680, 8655, 735},   "Arial",       26.25, true, false, centre, Colour::Black, -1},
    {"Label1",       {1920, 9720, 2415, 495},   "Arial",       15.75, true, false, centre, -1, -1},
    {"Label2",       {11160, 9720, 2415, 495},  "Arial",       15.75, true, false, centre, -1, -1},
    {"Error_X",      {7200, 7920, 975, 1095},   "Arial",       48,    true, false, centre, Colour::Red, -1},
    {"Too_Slow",     {5940, 9600, 3495, 855},   "Arial",       36,    true, false, left,   Colour::Red, Colour::White},
    {"Instruct1",    {3960, 5760, 7455, 375},   "Arial Black", 9.75,  true, true,  centre, Dark_Red, -1},
    {"Instruct3",    {4320, 3960, 6735, 1695},  "Arial Black", 9.75,  true, true,  centre, Colour::Black, -1},
    {"Label3",       {3600, 3960, 4575, 375},   "Courier New", 12,    true, false, left,   -1, -1},
    {"Percent",      {8280, 3960, 2055, 375},   "Courier New", 12,    true, false, left,   -1, -1},
    {"Label4",       {3600, 4680, 3975, 375},   "Courier New", 12,    true, false, left,   -1, -1},
    {"Median_Label", {7200, 4680, 4695, 375},   "Courier New", 12,    true, false, left,   -1, -1},
};
// The second test pair's screens and the last inconsistent one show the message on white.
constexpr Control_Look Too_Slow_On_White =
    {"Too_Slow",       {3420, 8760, 8535, 855},  "Arial",       36,    true, false, centre, Colour::Red, Colour::White};
constexpr Control_Look Second_Test_Pair_Looks[] = {Too_Slow_On_White};
// The closing message of the last inconsistent block stands lower than a heading would, with
// the room of its two lines.
constexpr Control_Look Last_Inconsistent_Test_Looks[] = {
    Too_Slow_On_White,
    {"Final_Instruct", {3480, 3120, 8295, 1335}, "Arial",       12,    true, false, left,   -1, -1},
};
// clang-format on

constexpr const char* Test_Instruction = "Please try to get as many right as possible";
constexpr const char* Test_Heading =
    "Your accuracy and latency scores on the previous block are shown below";

// In Block_Key order.
constexpr std::array<Block_Screen_Parameters, Block_Key_Count> Rows = {{
    {Con_Prac, "Form6", Block_Rule::Consistent, Block_Stage::Practice, Pair_Key::Prac, 25, 7,
     "Final Prac BLOCK -- CONSISTENT RELATIONAL RESPONSES",
     "$Final Con Prac Block Median Latency: ", "$Final Con Prac Block Percent Correct: ",
     "Prac Consistent", "This is just practice. Try to avoid the red X on every question.", true,
     "Your scores on the previous block are shown below:", Next_Block(Incon_Prac),
     By_Practice_Criteria, true},
    // Its heading has no colon.
    {Incon_Prac, "Form7", Block_Rule::Inconsistent, Block_Stage::Practice, Pair_Key::Prac, 29, 8,
     "Final Practice BLOCK -- INCONSISTENT RELATIONAL RESPONSES",
     "$Final Incon Prac Block Median Latency: ", "$Final Incon Prac Block Percent Correct: ",
     "Prac Inconsistent", "This is just practice. Try to avoid the red X on every question.", true,
     "Your scores on the previous block are shown below", By_Practice_Criteria,
     Next_Block(Con_Prac)},
    {Con_Test1, "Form8", Block_Rule::Consistent, Block_Stage::Test, Pair_Key::Test1, 9, 3,
     "FIRST TEST BLOCK -- CONSISTENT RELATIONAL RESPONSES",
     "$First Con Test Block Median Latency: ", "$First Con Test Block Percent Correct: ",
     "Test1 Consistent", Test_Instruction, false, Test_Heading, Next_Block(Incon_Test1),
     Next_Block(Incon_Test2)},
    {Incon_Test1, "Form9", Block_Rule::Inconsistent, Block_Stage::Test, Pair_Key::Test1, 13, 4,
     "FIRST TEST BLOCK -- INCONSISTENT RELATIONAL RESPONSES",
     "$First Incon Test Block Median Latency: ", "$First Incon Test Block Percent Correct: ",
     "Test1 Inconsistent", Test_Instruction, false, Test_Heading, Next_Block(Con_Test2),
     Next_Block(Con_Test1), false, "Final_Instruct"},
    {Con_Test2, "Form10", Block_Rule::Consistent, Block_Stage::Test, Pair_Key::Test2, 17, 5,
     "SECOND TEST BLOCK -- CONSISTENT RELATIONAL RESPONSES",
     "$Second Con Test Block Median Latency: ", "$Second Con Test Block Percent Correct: ",
     "Test2 Consistent", Test_Instruction, false, Test_Heading, Next_Block(Incon_Test2),
     Next_Block(Incon_Test3),
     false,                    // Unseen_Incompatible_Task_Warning
     nullptr,                  // Incompatible_Task_Message_Label
     Second_Test_Pair_Looks},  // Looks
    {Incon_Test2, "Form11", Block_Rule::Inconsistent, Block_Stage::Test, Pair_Key::Test2, 21, 6,
     "SECOND TEST BLOCK -- INCONSISTENT RELATIONAL RESPONSES",
     "$Second Incon Test Block Median Latency: ", "$Second Incon Test Block Percent Correct: ",
     "Test2 Inconsistent", Test_Instruction, false, Test_Heading, Next_Block(Con_Test3),
     Next_Block(Con_Test2),
     false,                    // Unseen_Incompatible_Task_Warning
     "Final_Instruct",         // Incompatible_Task_Message_Label
     Second_Test_Pair_Looks},  // Looks
    // "Third" whatever the number of test blocks. The only test screen that heads its scores.
    {Con_Test3, "Form12", Block_Rule::Consistent, Block_Stage::Test, Pair_Key::Test3, 25, 7,
     "THIRD TEST BLOCK -- CONSISTENT RELATIONAL RESPONSES",
     "$Third Con Test Block Median Latency: ", "$Third Con Test Block Percent Correct: ",
     "Test3 Consistent", Test_Instruction, true, Test_Heading, Next_Block(Incon_Test3), To_Lock},
    // Its heading closes the experiment; the message before the last block has a label of its
    // own.
    {Incon_Test3, "Form13", Block_Rule::Inconsistent, Block_Stage::Test, Pair_Key::Test3, 29, 8,
     "THIRD TEST BLOCK -- INCONSISTENT RELATIONAL RESPONSES",
     "$Third Incon Test Block Median Latency: ", "$Third Incon Test Block Percent Correct: ",
     "Test3 Inconsistent", Test_Instruction, false, "Please press spacebar to finish", To_Lock,
     Next_Block(Con_Test3),
     false,                          // Unseen_Incompatible_Task_Warning
     "Final_Instruct2",              // Incompatible_Task_Message_Label
     Last_Inconsistent_Test_Looks},  // Looks
    // It belongs to no pair (Prac stands in) and lists no trial types. It keeps the
    // seconds-since-midnight clock and a rule text of its own, shows the correct option after
    // an error, has its key prompts up from the load, and its own places for some controls.
    {Training,
     "Form15",
     Block_Rule::Consistent,
     Block_Stage::Training,
     Pair_Key::Prac,
     33,
     1,
     "TRAINING BLOCK -- CONSISTENT RELATIONAL RESPONSES",
     "Median Latency: ",
     "Percent Correct: ",
     "",
     "THIS IS TRAINING -- ERRORS ARE EXPECTED",
     false,
     "",
     By_Training_Criteria,
     By_Training_Criteria,
     false,                                // Unseen_Incompatible_Task_Warning
     nullptr,                              // Incompatible_Task_Message_Label
     Training_Looks,                       // Looks
     Block_Clock::Seconds_Since_Midnight,  // Clock
     Training_Rule.Text,                   // Rule_Text
     true,                                 // Shows_Correct_Answer
     true},                                // Prompts_From_Load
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
