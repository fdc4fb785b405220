// What tells the nine block screens apart: one read-only row per Block_Key, in one table. The
// block engine takes every difference between the screens from its row; a screen whose row
// is not filled yet cannot be opened.
#pragma once

#include <cstdint>
#include <span>

#include "model/block_clock.h"
#include "model/block_key.h"
#include "model/screen.h"

namespace kolt {

// The block screens' controls, as the engine, the table and the tests name them; the view
// gives each widget its control's name as objectName.
namespace Block_Controls {
inline constexpr const char* Key_Box =
    "Yes_No_Response";  // takes the keys of the instructions, the trials and the feedback
inline constexpr const char* Key_Box_10 =
    "Yes_No_Response10";  // takes the trials' keys: incompatible task, 10 exemplars
inline constexpr const char* Key_Box_12 =
    "Yes_No_Response12";  // takes the trials' keys: incompatible task, 12 exemplars
inline constexpr const char* Instruction_Label = "Instruct1";
inline constexpr const char* Space_Bar_Prompt = "Instruct2";
inline constexpr const char* Rule_Label = "Instruct3";
inline constexpr const char* Sample_Word = "Sample";
inline constexpr const char* Sample_Picture = "Sample_Box";
inline constexpr const char* Target_Word = "Target";
inline constexpr const char* Target_Picture = "Target_Box";
// Both picture boxes take this size: stimulus pictures are decoded for it ahead of the blocks.
inline constexpr int Picture_Box_Width = 3495;
inline constexpr int Picture_Box_Height = 3735;
inline constexpr const char* Left_Key_Prompt = "Label1";
inline constexpr const char* Right_Key_Prompt = "Label2";
inline constexpr const char* Left_Option = "Left_Res";
inline constexpr const char* Right_Option = "Right_Res";
inline constexpr const char* Red_X = "Error_X";
inline constexpr const char* Too_Slow_Message = "Too_Slow";
inline constexpr const char* Heading =
    "Final_Instruct";  // the feedback's heading, or the message in place of the scores
inline constexpr const char* Last_Message = "Final_Instruct2";  // the message before the last block
inline constexpr const char* Percent_Caption = "Label3";
inline constexpr const char* Percent_Value = "Percent";
inline constexpr const char* Median_Caption = "Label4";
inline constexpr const char* Median_Value = "Median_Label";
inline constexpr const char* Feedback_Frame = "Shape1";
inline constexpr const char* Proceed_Prompt = "Command1";
inline constexpr const char* Researcher_Median = "Latency_Feedback_For_Experimenter";
inline constexpr const char* Correct_Answer =
    "Training_Feedback";  // the training block's correct option after an error
}  // namespace Block_Controls

// The answer rule that judges the keys and picks the rule text of the instructions.
enum class Block_Rule { Consistent, Inconsistent };

// The life a screen leads: practice blocks keep their results for the practice criteria, test
// blocks keep none, the training block repeats until its own criteria hold.
enum class Block_Stage { Practice, Test, Training };

// Which screen follows a block, for one order setting.
enum class Successor_Kind {
    Block,              // the block screen named beside it
    Practice_Criteria,  // the block ends a practice pair: the criteria decide
    Training_Criteria,  // the training block: its criteria decide
    Lock,               // the experiment is over
};

struct Successor {
    Successor_Kind Kind = Successor_Kind::Lock;
    Block_Key Block = Block_Key::Con_Prac;  // for Successor_Kind::Block
};

// A control whose place and look on one screen differ from the block screens' common design.
struct Control_Look {
    const char* Name;
    Twips_Rect Place;
    const char* Font_Family;
    double Points;
    bool Bold;
    bool Italic;
    Text_Align Align;
    std::int32_t Fore_Colour;  // negative: the view's default
    std::int32_t Back_Colour;
};

// Laid out in the order the table of the blocks reads; the padding this costs is a few bytes in
// each of a handful of constant rows.
struct Block_Screen_Parameters {  // NOLINT(clang-analyzer-optin.performance.Padding)
    Block_Key Key;
    const char* Form_Name;  // the screen's name, as the view's objectName
    Block_Rule Rule;
    Block_Stage Stage;
    Pair_Key Pair;
    int Trigger_Base;    // first of the four trial-type marker codes
    int Sequence_Index;  // which pre-built block sequence the trial order is laid over
    const char* Data_Title;
    const char* Median_Line_Label;
    const char* Percent_Line_Label;
    const char* Type_List_Prefix;
    const char* Instruction_Text;
    bool Feedback_Heading_Shown;
    const char* Feedback_Heading_Text;
    Successor Next_If_Consistent_First;
    Successor Next_If_Inconsistent_First;
    // With the incompatible task, handing over to the next block without the criteria's
    // failure puts the warning of the task on the hidden heading as the screen closes: the
    // participant never sees it.
    bool Unseen_Incompatible_Task_Warning = false;
    // The inconsistent test screens: with the incompatible task and 12 exemplars the space bar
    // on the feedback first brings up a message screen, and only the next space bar ends the
    // block. The message before the next phase stands in this label; a block that ends the
    // experiment announces no next phase and shows its own heading instead. None:
    // the feedback's space bar ends the block at once.
    const char* Incompatible_Task_Message_Label = nullptr;
    // Controls placed or drawn otherwise than on the other screens.
    std::span<const Control_Look> Looks = {};

    // What the training block does its own way; the other screens keep these defaults.
    // The clock its stamps and intervals are taken from.
    Block_Clock Clock = Block_Clock::Tick_Count;
    // A rule text of the screen's own; none: the settings' rule text of the screen's rule.
    const char* Rule_Text = nullptr;
    // After a first wrong response key the correct option is shown until the trial ends.
    bool Shows_Correct_Answer = false;
    // The key prompts above the options are up from the load, not only from the first trial.
    bool Prompts_From_Load = false;
};

const Block_Screen_Parameters& Parameters_Of(Block_Key key);

}  // namespace kolt
