/*
 * Keeps a table, built at compile time, with one row of parameters for each block, and hands a row
 * out by its key. A row fixes the block's rule, texts, data labels and successors, and may point
 * to a list of looks that the layout applies over its defaults. The looks and the spaced rule text
 * are defined ahead of the table because rows refer to them, and they last as long as the program,
 * so those references stay valid. The key's number is the index into the table, so the order of
 * the rows matters, and a check at compile time enforces it.
 */
#include "block/block_screen_parameters.h"

#include <array>
#include <initializer_list>
#include <string_view>

namespace kolt {
namespace {

using namespace Block_Controls;

// Names a fixed block as successor. Each row has two successors, one for either order of the
// rules. With the consistent rule first, the test rows chain Con_Test1, Incon_Test1, Con_Test2,
// Incon_Test2, Con_Test3, Incon_Test3; with the inconsistent rule first, each pair is swapped:
// Incon_Test1, Con_Test1, Incon_Test2 and so on. A change to one link has to keep both chains
// whole, or a block would be skipped or repeated.
constexpr Successor Next_Block(Block_Key key) {
    return {Successor_Kind::Block, key};
}
// Stands after the second practice block of a pair, whichever that is: Incon_Prac when the
// consistent rule comes first, Con_Prac when the inconsistent one does. The table fixes no block
// here, so this successor carries no key of its own.
constexpr Successor By_Practice_Criteria{Successor_Kind::Practice_Criteria};
// The training row gives this for both orders, so the order of the rules makes no difference to
// how its successor is chosen.
constexpr Successor By_Training_Criteria{Successor_Kind::Training_Criteria};
// Ends both chains of test blocks: at Incon_Test3 with the consistent rule first, and at Con_Test3
// with the inconsistent rule first.
constexpr Successor To_Lock{Successor_Kind::Lock};

using enum Block_Key;

// Text in runs: each run of blanks followed by its words. The label wraps at the long runs.
template <std::size_t Size>
struct Spaced_Text {
    // Starts as all zeros. Spaced fills every place but the last, so the zero left there ends the
    // text and Text can be used as an ordinary C string.
    char Text[Size]{};
};

// The blanks come before the words, so a run's count sets the gap from the end of the run before
// it. The view of a literal leaves out its closing zero, which therefore never lands in the middle
// of the text.
struct Run {
    std::size_t Blanks;
    std::string_view Words;
};

// Writes the runs one after another into a text of Size characters, the closing zero included. It
// runs only at compile time, so runs that are too long fail the build as well: a write past the
// array is not allowed in a constant expression.
template <std::size_t Size>
consteval Spaced_Text<Size> Spaced(std::initializer_list<Run> runs) {
    Spaced_Text<Size> text;
    std::size_t at = 0;
    for (const Run& run : runs) {
        for (std::size_t i = 0; i < run.Blanks; ++i) text.Text[at++] = ' ';
        for (char c : run.Words) text.Text[at++] = c;
    }
    // Reaching the throw stops the build, which catches runs that are too short. For Training_Rule
    // the runs end at 12 + 43 = 55, then 55 + 138 + 40 = 233, then 233 + 120 + 48 = 401; with the
    // closing zero that is the 402 asked for. A changed word or blank count needs the size changed
    // with it.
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
// The layout has a constant of the same name and value in its own unnamed namespace, for the
// default instruction line. This one reaches only the training screen's line, so a new shade has
// to be set in both to stay the same.
constexpr std::int32_t Dark_Red = 0xC00000;

// clang-format off
constexpr Control_Look Training_Looks[] = {
    {Sample_Word,         {3360, 1680, 8655, 735},   "Arial",       26.25, true, false, centre, Colour::Black, -1},
    {Left_Key_Prompt,     {1920, 9720, 2415, 495},   "Arial",       15.75, true, false, centre, -1, -1},
    {Right_Key_Prompt,    {11160, 9720, 2415, 495},  "Arial",       15.75, true, false, centre, -1, -1},
    {Red_X,               {7200, 7920, 975, 1095},   "Arial",       48,    true, false, centre, Colour::Red, -1},
    {Too_Slow_Message,    {5940, 9600, 3495, 855},   "Arial",       36,    true, false, left,   Colour::Red, Colour::White},
    {Instruction_Label,   {3960, 5760, 7455, 375},   "Arial Black", 9.75,  true, true,  centre, Dark_Red, -1},
    {Rule_Label,          {4320, 3960, 6735, 1695},  "Arial Black", 9.75,  true, true,  centre, Colour::Black, -1},
    {Percent_Caption,     {3600, 3960, 4575, 375},   "Courier New", 12,    true, false, left,   -1, -1},
    {Percent_Value,       {8280, 3960, 2055, 375},   "Courier New", 12,    true, false, left,   -1, -1},
    {Median_Caption,      {3600, 4680, 3975, 375},   "Courier New", 12,    true, false, left,   -1, -1},
    {Median_Value,        {7200, 4680, 4695, 375},   "Courier New", 12,    true, false, left,   -1, -1},
};
// The second test pair's screens and the last inconsistent one show the message on white.
constexpr Control_Look Too_Slow_On_White =
    {Too_Slow_Message,    {3420, 8760, 8535, 855},   "Arial",       36,    true, false, centre, Colour::Red, Colour::White};
// Shared by both blocks of the pair. The look repeats the layout's default place, font, alignment
// and red for the message and sets the white background, because a look replaces all of these at
// once.
constexpr Control_Look Second_Test_Pair_Looks[] = {Too_Slow_On_White};
// The closing message of the last inconsistent block stands lower than a heading would, with
// the room of its two lines.
constexpr Control_Look Last_Inconsistent_Test_Looks[] = {
    Too_Slow_On_White,
    {Heading,             {3480, 3120, 8295, 1335},  "Arial",       12,    true, false, left,   -1, -1},
};
// clang-format on

constexpr const char* Test_Instruction = "Please try to get as many right as possible";
// Five test rows carry this text, but only Con_Test3 has Feedback_Heading_Shown on. In the others
// the heading stays hidden while the scores are up.
constexpr const char* Test_Heading =
    "Your accuracy and latency scores on the previous block are shown below";

// In Block_Key order. Every row names its fields, so a field added later cannot shift others.
constexpr std::array<Block_Screen_Parameters, Block_Key_Count> Rows = {{
    {
        .Key = Con_Prac,
        .Form_Name = "Form6",
        .Rule = Block_Rule::Consistent,
        .Stage = Block_Stage::Practice,
        .Pair = Pair_Key::Prac,
        .Trigger_Base = 25,
        .Sequence_Index = 7,
        .Data_Title = "Final Prac BLOCK -- CONSISTENT RELATIONAL RESPONSES",
        .Median_Line_Label = "$Final Con Prac Block Median Latency: ",
        .Percent_Line_Label = "$Final Con Prac Block Percent Correct: ",
        .Type_List_Prefix = "Prac Consistent",
        .Instruction_Text = "This is just practice. Try to avoid the red X on every question.",
        .Feedback_Heading_Shown = true,
        .Feedback_Heading_Text = "Your scores on the previous block are shown below:",
        .Next_If_Consistent_First = Next_Block(Incon_Prac),
        .Next_If_Inconsistent_First = By_Practice_Criteria,
        .Unseen_Incompatible_Task_Warning = true,
    },
    {
        .Key = Incon_Prac,
        .Form_Name = "Form7",
        .Rule = Block_Rule::Inconsistent,
        .Stage = Block_Stage::Practice,
        .Pair = Pair_Key::Prac,
        .Trigger_Base = 29,
        .Sequence_Index = 8,
        .Data_Title = "Final Practice BLOCK -- INCONSISTENT RELATIONAL RESPONSES",
        .Median_Line_Label = "$Final Incon Prac Block Median Latency: ",
        .Percent_Line_Label = "$Final Incon Prac Block Percent Correct: ",
        .Type_List_Prefix = "Prac Inconsistent",
        .Instruction_Text = "This is just practice. Try to avoid the red X on every question.",
        .Feedback_Heading_Shown = true,
        // Its heading has no colon.
        .Feedback_Heading_Text = "Your scores on the previous block are shown below",
        .Next_If_Consistent_First = By_Practice_Criteria,
        .Next_If_Inconsistent_First = Next_Block(Con_Prac),
    },
    {
        .Key = Con_Test1,
        .Form_Name = "Form8",
        .Rule = Block_Rule::Consistent,
        .Stage = Block_Stage::Test,
        .Pair = Pair_Key::Test1,
        .Trigger_Base = 9,
        .Sequence_Index = 3,
        .Data_Title = "FIRST TEST BLOCK -- CONSISTENT RELATIONAL RESPONSES",
        .Median_Line_Label = "$First Con Test Block Median Latency: ",
        .Percent_Line_Label = "$First Con Test Block Percent Correct: ",
        .Type_List_Prefix = "Test1 Consistent",
        .Instruction_Text = Test_Instruction,
        .Feedback_Heading_Shown = false,
        .Feedback_Heading_Text = Test_Heading,
        .Next_If_Consistent_First = Next_Block(Incon_Test1),
        .Next_If_Inconsistent_First = Next_Block(Incon_Test2),
    },
    {
        .Key = Incon_Test1,
        .Form_Name = "Form9",
        .Rule = Block_Rule::Inconsistent,
        .Stage = Block_Stage::Test,
        .Pair = Pair_Key::Test1,
        .Trigger_Base = 13,
        .Sequence_Index = 4,
        .Data_Title = "FIRST TEST BLOCK -- INCONSISTENT RELATIONAL RESPONSES",
        .Median_Line_Label = "$First Incon Test Block Median Latency: ",
        .Percent_Line_Label = "$First Incon Test Block Percent Correct: ",
        .Type_List_Prefix = "Test1 Inconsistent",
        .Instruction_Text = Test_Instruction,
        .Feedback_Heading_Shown = false,
        .Feedback_Heading_Text = Test_Heading,
        .Next_If_Consistent_First = Next_Block(Con_Test2),
        .Next_If_Inconsistent_First = Next_Block(Con_Test1),
        .Incompatible_Task_Message_Label = Heading,
    },
    {
        .Key = Con_Test2,
        .Form_Name = "Form10",
        .Rule = Block_Rule::Consistent,
        .Stage = Block_Stage::Test,
        .Pair = Pair_Key::Test2,
        .Trigger_Base = 17,
        .Sequence_Index = 5,
        .Data_Title = "SECOND TEST BLOCK -- CONSISTENT RELATIONAL RESPONSES",
        .Median_Line_Label = "$Second Con Test Block Median Latency: ",
        .Percent_Line_Label = "$Second Con Test Block Percent Correct: ",
        .Type_List_Prefix = "Test2 Consistent",
        .Instruction_Text = Test_Instruction,
        .Feedback_Heading_Shown = false,
        .Feedback_Heading_Text = Test_Heading,
        .Next_If_Consistent_First = Next_Block(Incon_Test2),
        .Next_If_Inconsistent_First = Next_Block(Incon_Test3),
        .Looks = Second_Test_Pair_Looks,
    },
    {
        .Key = Incon_Test2,
        .Form_Name = "Form11",
        .Rule = Block_Rule::Inconsistent,
        .Stage = Block_Stage::Test,
        .Pair = Pair_Key::Test2,
        .Trigger_Base = 21,
        .Sequence_Index = 6,
        .Data_Title = "SECOND TEST BLOCK -- INCONSISTENT RELATIONAL RESPONSES",
        .Median_Line_Label = "$Second Incon Test Block Median Latency: ",
        .Percent_Line_Label = "$Second Incon Test Block Percent Correct: ",
        .Type_List_Prefix = "Test2 Inconsistent",
        .Instruction_Text = Test_Instruction,
        .Feedback_Heading_Shown = false,
        .Feedback_Heading_Text = Test_Heading,
        .Next_If_Consistent_First = Next_Block(Con_Test3),
        .Next_If_Inconsistent_First = Next_Block(Con_Test2),
        .Incompatible_Task_Message_Label = Heading,
        .Looks = Second_Test_Pair_Looks,
    },
    // "Third" whatever the number of test blocks. The only test screen that heads its scores.
    {
        .Key = Con_Test3,
        .Form_Name = "Form12",
        .Rule = Block_Rule::Consistent,
        .Stage = Block_Stage::Test,
        .Pair = Pair_Key::Test3,
        .Trigger_Base = 25,
        .Sequence_Index = 7,
        .Data_Title = "THIRD TEST BLOCK -- CONSISTENT RELATIONAL RESPONSES",
        .Median_Line_Label = "$Third Con Test Block Median Latency: ",
        .Percent_Line_Label = "$Third Con Test Block Percent Correct: ",
        .Type_List_Prefix = "Test3 Consistent",
        .Instruction_Text = Test_Instruction,
        .Feedback_Heading_Shown = true,
        .Feedback_Heading_Text = Test_Heading,
        .Next_If_Consistent_First = Next_Block(Incon_Test3),
        .Next_If_Inconsistent_First = To_Lock,
    },
    // Its heading closes the experiment; the message before the last block has a label of its
    // own.
    {
        .Key = Incon_Test3,
        .Form_Name = "Form13",
        .Rule = Block_Rule::Inconsistent,
        .Stage = Block_Stage::Test,
        .Pair = Pair_Key::Test3,
        .Trigger_Base = 29,
        .Sequence_Index = 8,
        .Data_Title = "THIRD TEST BLOCK -- INCONSISTENT RELATIONAL RESPONSES",
        .Median_Line_Label = "$Third Incon Test Block Median Latency: ",
        .Percent_Line_Label = "$Third Incon Test Block Percent Correct: ",
        .Type_List_Prefix = "Test3 Inconsistent",
        .Instruction_Text = Test_Instruction,
        .Feedback_Heading_Shown = false,
        .Feedback_Heading_Text = "Please press spacebar to finish",
        .Next_If_Consistent_First = To_Lock,
        .Next_If_Inconsistent_First = Next_Block(Con_Test3),
        .Incompatible_Task_Message_Label = Last_Message,
        .Looks = Last_Inconsistent_Test_Looks,
    },
    // It belongs to no pair (Prac stands in) and lists no trial types. It keeps the
    // seconds-since-midnight clock and a rule text of its own, shows the correct option after
    // an error, has its key prompts up from the load, and its own places for some controls.
    {
        .Key = Training,
        .Form_Name = "Form15",
        .Rule = Block_Rule::Consistent,
        .Stage = Block_Stage::Training,
        .Pair = Pair_Key::Prac,
        .Trigger_Base = 33,
        .Sequence_Index = 1,
        .Data_Title = "TRAINING BLOCK -- CONSISTENT RELATIONAL RESPONSES",
        .Median_Line_Label = "Median Latency: ",
        .Percent_Line_Label = "Percent Correct: ",
        .Type_List_Prefix = "",
        .Instruction_Text = "THIS IS TRAINING -- ERRORS ARE EXPECTED",
        .Feedback_Heading_Shown = false,
        .Feedback_Heading_Text = "",
        .Next_If_Consistent_First = By_Training_Criteria,
        .Next_If_Inconsistent_First = By_Training_Criteria,
        .Looks = Training_Looks,
        .Clock = Block_Clock::Seconds_Since_Midnight,
        .Rule_Text = Training_Rule.Text,
        .Shows_Correct_Answer = true,
        .Prompts_From_Load = true,
    },
}};

// Compares each row's key with its position, counting from 0. If the first two rows changed
// places, position 0 would hold the key with number 1, and the first step would return false.
constexpr bool Rows_In_Key_Order() {
    for (int i = 0; i < Block_Key_Count; ++i)
        if (static_cast<int>(Rows[static_cast<std::size_t>(i)].Key) != i) return false;
    return true;
}
// Parameters_Of depends on this: without it, a row put in the wrong place would compile and give a
// block another block's titles, triggers and successors.
static_assert(Rows_In_Key_Order(), "one row per Block_Key, in Block_Key order");

}  // namespace

// Returns a reference into the table, valid for the whole run, so callers need no copy.
// Incon_Test1 has number 3 and gets the fourth row, Form9. Only Key is sure to tell blocks apart:
// Con_Prac and Con_Test3 share trigger base 25 and sequence index 7, and their inconsistent
// partners share 29 and 8.
const Block_Screen_Parameters& Parameters_Of(Block_Key key) {
    // The index is not checked, so the key must be one of the enumerators that have a row; a
    // number cast from elsewhere has to be tested before the call.
    return Rows[static_cast<std::size_t>(key)];
}

}  // namespace kolt
