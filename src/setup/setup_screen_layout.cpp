// The setup screen's layout: every control with its place, caption and look, and the items of
// its three drop-down lists.
#include "setup/setup_screen.h"

namespace kolt {
namespace {

using namespace Setup_Controls;

// These are the texts Run_Items(6) would give, written out: "No maximum" first, then each number
// at the index equal to its value. List_Code relies on that position, so an item put in between
// would shift the codes of those after it.
const std::vector<std::string> Trial_Type_Run_Items = {"No maximum", "1", "2", "3", "4", "5", "6"};

// Gives up_to + 1 items, since "No maximum" takes index 0; the number k therefore sits at index k.
// With up_to at 0 only "No maximum" is left.
std::vector<std::string> Run_Items(int up_to) {
    std::vector<std::string> items{"No maximum"};
    for (int k = 1; k <= up_to; ++k) items.push_back(std::to_string(k));
    return items;
}

// The two fixed orders go after the numbers, at indexes 13 and 14, so that 1 to 12 keep the
// indexes their codes are worked out from.
std::vector<std::string> Sample_Run_Items() {
    auto items = Run_Items(12);
    items.push_back("Sample 1 then Sample 2");
    items.push_back("Sample 2 then Sample 1");
    return items;
}

// Controls of the side columns sit at 120 twips inside their frame, 2175 wide.
constexpr int Inner_Left = 120;
// A side column's frame is 2415 wide, so 120 on the left and 2175 of control leave the same 120 on
// the right.
constexpr int Inner_Width = 2175;
constexpr int Line_Height = 285;

}  // namespace

// Row 1 has no number in its name and the later rows do: "Sample1_text_box", then
// "Sample1_text_box2" up to "Sample1_text_box12". The row is not checked, and a row outside 1 to
// 12 names no control that Build_Controls adds.
std::string Setup_Screen::Sample1_Box(int row) {
    return row == 1 ? "Sample1_text_box" : "Sample1_text_box" + std::to_string(row);
}
std::string Setup_Screen::Sample2_Box(int row) {
    return row == 1 ? "Sample2_text_box" : "Sample2_text_box" + std::to_string(row);
}
// Unlike the sample boxes, the row stands in the middle of the name and row 1 has its number too:
// "S1C1_text_box" to "S1C12_text_box".
std::string Setup_Screen::Target1_Box(int row) {
    return "S1C" + std::to_string(row) + "_text_box";
}
std::string Setup_Screen::Target2_Box(int row) {
    return "S2C" + std::to_string(row) + "_text_box";
}

// The text must equal an item exactly, and the code follows from the item's index. In the sample
// list "No maximum" gives 0, "1" at index 1 gives 2, "12" gives 13, and the two fixed orders give
// -1 and -2. Code 1 is never given.
std::optional<int> Setup_Screen::List_Code(const std::string& list, const std::string& text) {
    const std::vector<std::string> items = List_Items(list);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i] != text) continue;
        if (text == "No maximum") return 0;
        // The fixed orders need codes of their own before the general rule is reached; by their
        // indexes they would come out as 14 and 15, like maximum runs of 13 and 14.
        if (text == "Sample 1 then Sample 2") return -1;
        if (text == "Sample 2 then Sample 1") return -2;
        return static_cast<int>(i) + 1;  // a maximum run k is kept as k + 1
    }
    // Text that is no item, empty text included, gives nothing rather than 0, so a caller can tell
    // it from "No maximum".
    return std::nullopt;
}

// Searches by way of List_Code, so the two directions cannot drift apart when a code changes. The
// list matters: -1 finds an item in the sample list but none in the trial type list, and code 1
// finds none in any list.
std::optional<std::string> Setup_Screen::List_Item(const std::string& list, int code) {
    for (const auto& item : List_Items(list))
        if (List_Code(list, item) == code) return item;
    return std::nullopt;
}

// A name that is neither of the two tested here, not just Position_Run_List, gets "No maximum" and
// 1 to 12.
std::vector<std::string> Setup_Screen::List_Items(const std::string& list) {
    return list == Trial_Type_Run_List ? Trial_Type_Run_Items
           : list == Sample_Run_List   ? Sample_Run_Items()
                                       : Run_Items(12);
}

void Setup_Screen::Build_Controls() {
    using K = Control_Kind;
    // Frames are added without a container, so their places are measured on the screen itself,
    // while the controls in them are placed from the frame's corner.
    auto frame = [&](std::string name, std::string caption, Twips_Rect place) {
        Add(Make_Control(std::move(name), K::Frame, place, std::move(caption))).Bordered = true;
    };
    // The container is given by name only, so a misspelt frame name still compiles. The returned
    // reference lets the caller set further properties; each caller is done with it before the
    // next control is added.
    auto inside = [&](std::string name, K kind, const std::string& container, int top,
                      std::string text = {}, int height = Line_Height) -> Control& {
        return Add(Make_Control(std::move(name), kind, {Inner_Left, top, Inner_Width, height},
                                std::move(text), container));
    };

    // Left column.
    const int L = 120, W = 2415;
    // Each frame in a side column starts 15 twips above the end of the one before, so their
    // borders meet: this one ends at 735 and the next starts at 720. A changed height means moving
    // everything below it.
    frame("Subject_Frame", "Enter Subject Code Below", {L, 0, W, 735});
    inside(Subject_Name_Box, K::Text_Box, "Subject_Frame", 240).Max_Length = 30;
    frame("Load_Frame", "", {L, 720, W, 1455});
    // The prompt is the box's own text, so this box does not start empty as the stimulus boxes do.
    inside(Load_File_Name_Box, K::Text_Box, "Load_Frame", 240, "Type File Name Here");
    inside(Load_File_Button, K::Button, "Load_Frame", 600, "Load File", 315);
    {
        Control& c = inside("Label12", K::Label, "Load_Frame", 960,
                            "enter 'sample' above for an example KOLT", 435);
        c.Align = Text_Align::Centre;
    }
    {
        Control& c =
            Add(Make_Control(Start_Button, K::Button, {L, 2280, W, 1095},
                             "START EXPERIMENT Only click when all information has been entered"));
        c.Text_Font = {"Arial", 9.75, true};
        c.Back_Colour = Colour::Light_Blue;
    }
    frame("Save_Frame", "", {L, 3360, W, 1095});
    inside(Save_File_Name_Box, K::Text_Box, "Save_Frame", 240, "Type File Name Here");
    inside(Save_File_Button, K::Button, "Save_Frame", 600, "Save File", 315);

    // Select_Option clears the other option buttons of the same container, so every either-or
    // question needs a frame of its own; two questions in one frame would unselect each other's
    // answers.
    frame("Samples_Kind_Frame", "Word or Picture Samples?", {L, 4440, W, 855});
    inside(Word_Samples_Option, K::Option_Button, "Samples_Kind_Frame", 240, "Word Samples", 255);
    inside(Picture_Samples_Option, K::Option_Button, "Samples_Kind_Frame", 480, "Picture Samples",
           255);
    frame("Targets_Kind_Frame", "Word or Picture Targets?", {L, 5280, W, 855});
    inside(Word_Targets_Option, K::Option_Button, "Targets_Kind_Frame", 240, "Word Targets", 255);
    inside(Picture_Targets_Option, K::Option_Button, "Targets_Kind_Frame", 480, "Picture Targets",
           255);
    frame("Sequence_Frame", "Experimental Sequence?", {L, 6120, W, 855});
    inside(Consistent_First_Option, K::Option_Button, "Sequence_Frame", 240, "Consistent First",
           255);
    inside(Inconsistent_First_Option, K::Option_Button, "Sequence_Frame", 480, "Inconsistent First",
           255);
    // Checking the training box clears and locks these options and the sequence options above. A
    // further number of blocks must also go into Training_Excluded_Options, or it would stay
    // selectable during training.
    frame("Test_Blocks_Frame", "Number of Test Blocks?", {L, 6960, W, 1095});
    inside(Two_Test_Blocks_Option, K::Option_Button, "Test_Blocks_Frame", 240, "2 Test Blocks",
           255);
    inside(Four_Test_Blocks_Option, K::Option_Button, "Test_Blocks_Frame", 480, "4 Test Blocks",
           255);
    inside(Six_Test_Blocks_Option, K::Option_Button, "Test_Blocks_Frame", 720, "6 Test Blocks",
           255);
    frame("Training_Frame", "Training KOLT?", {L, 8040, W, 615});
    inside(Training_Check, K::Check_Box, "Training_Frame", 240, "Present Training Block", 255);
    frame("IT_Frame", "Incompatible Task KOLT?", {L, 8640, W, 975});
    // Sharing a frame does not make check boxes exclusive. Check_Box_Clicked keeps this one and
    // the training box apart, across two frames.
    inside(Incompatible_Task_Check, K::Check_Box, "IT_Frame", 240, "Present IT-KOLT", 255);
    inside(Incompatible_Task_Sequence_Check, K::Check_Box, "IT_Frame", 480,
           "Use IT-KOLT Trial Sequence", 255);
    frame("Raw_Summary_Frame", "Raw Latency Summary?", {L, 9600, W, 855});
    inside(No_Raw_Summary_Option, K::Option_Button, "Raw_Summary_Frame", 240, "No Raw Summary",
           255);
    inside(Raw_Summary_Option, K::Option_Button, "Raw_Summary_Frame", 480, "Produce Raw Summary",
           255);

    // Middle: the stimulus area.
    {
        Control& c = Add(Make_Control("Title", K::Label, {3240, 0, 8895, 375},
                                      "Enter the Stimuli and Settings for Your Experiment"));
        c.Text_Font = {"Arial", 12, true};
        c.Align = Text_Align::Centre;
        c.Bordered = true;
        c.Back_Colour = Colour::Light_Blue;
    }
    frame("Stimuli_Frame", "", {3240, 360, 8895, 10215});
    auto stim_label = [&](std::string name, Twips_Rect place, std::string text, bool banner) {
        Control& c =
            Add(Make_Control(std::move(name), K::Label, place, std::move(text), "Stimuli_Frame"));
        c.Text_Font = {"Arial", 8.25, true};
        if (banner) {
            c.Bordered = true;
            c.Back_Colour = Colour::Light_Blue;
            c.Align = Text_Align::Centre;
        }
    };
    auto stim_box = [&](std::string name, int left, int top) {
        Control& c = Add(Make_Control(std::move(name), K::Text_Box, {left, top, 4215, 255}, {},
                                      "Stimuli_Frame"));
        c.Text_Font = {"Arial", 8.25, true};
        c.Align = Text_Align::Centre;
    };
    // Two boxes of 4215 with a gap of 225 make up the 8655 of a banner: 4560 + 4215 and 120 + 8655
    // both end at 8775, 120 short of the frame's edge.
    constexpr int Col1 = 120, Col2 = 4560, Both = 8655;
    stim_label("Enter_Stimuli_Label", {Col1, 120, Both, 255},
               "Please Enter the Sample Stimuli in the Boxes Below (6, 8, 10, or 12 in Each Set of "
               "Samples)",
               true);
    stim_label("label1(0)", {Col1, 360, 4215, 255}, "Sample 1 (eg Pleasant):", false);
    stim_label("A2_Label", {Col2, 360, 4215, 255}, "Sample 2 (eg Unpleasant):", false);
    // Rows are 360 apart, so row 1 is at 600 and row 12 at 600 + 360 * 11 = 4560. It ends at 4815,
    // just above the next banner at 4920; a thirteenth row would run into it.
    for (int r = 1; r <= 12; ++r) {
        stim_box(Sample1_Box(r), Col1, 600 + 360 * (r - 1));
        stim_box(Sample2_Box(r), Col2, 600 + 360 * (r - 1));
    }
    stim_label("label1(1)", {Col1, 4920, Both, 255},
               "Please Enter the Target Stimuli and Response Options Below (Must Equal Number of "
               "Samples)",
               true);
    stim_label("N1_label", {Col1, 5160, 4215, 255},
               "Target 1 - Consistent with Sample 1 (eg positive)", false);
    stim_label("Label5", {Col2, 5160, 4215, 255},
               "Target 2 - Consistent with Sample 2 (eg negative)", false);
    for (int r = 1; r <= 12; ++r) {
        stim_box(Target1_Box(r), Col1, 5400 + 360 * (r - 1));
        stim_box(Target2_Box(r), Col2, 5400 + 360 * (r - 1));
    }
    stim_label("label1(2)", {Col1, 9600, 4215, 255},
               "Left Response Option (e.g., Similar):", false);
    stim_label("label1(3)", {Col2, 9600, 4215, 255},
               "Right Response Option (e.g., Opposite):", false);
    stim_box(Left_Response_Box, Col1, 9840);
    stim_box(Right_Response_Box, Col2, 9840);

    frame("Rules_Frame", "Respond Rules (presented to participants before each block)",
          {120, 10560, 15135, 975});
    Add(Make_Control("Label10", K::Label, {120, 240, 1440, 285},
                     "Consistent Block:", "Rules_Frame"));
    // Added directly because inside() fixes the left edge and the width to those of a side column.
    Add(Make_Control(Consistent_Rule_Box, K::Text_Box, {1560, 240, 13455, 285}, {}, "Rules_Frame"));
    Add(Make_Control("Label11", K::Label, {120, 600, 1440, 285},
                     "Inconsistent block:", "Rules_Frame"));
    Add(Make_Control(Inconsistent_Rule_Box, K::Text_Box, {1560, 600, 13455, 285}, {},
                     "Rules_Frame"));

    // Right column.
    const int R = 12840;
    // Both kinds of maximum run share this frame, which is what makes selecting one clear the
    // other; Option_Clicked then enables the list that belongs to the choice.
    frame("Max_Run_Frame", "Max Run Trial Types", {R, 0, W, 1695});
    inside(Trial_Type_Run_Option, K::Option_Button, "Max_Run_Frame", 240, "Max Run of Trial-Types",
           255);
    // The starting text must be spelt exactly as the list's first item, so that List_Code reads an
    // untouched list as 0.
    inside(Trial_Type_Run_List, K::Combo_Box, "Max_Run_Frame", 600, "No maximum", 315);
    inside(Sample_Run_Option, K::Option_Button, "Max_Run_Frame", 840, "Max Run of Samples", 255);
    inside(Sample_Run_List, K::Combo_Box, "Max_Run_Frame", 1200, "No maximum", 315);
    frame("Positions_Frame", "Response Option Parameters?", {R, 1680, W, 1575});
    inside(Fixed_Positions_Option, K::Option_Button, "Positions_Frame", 360, "Fixed Positions",
           255);
    inside(Moving_Positions_Option, K::Option_Button, "Positions_Frame", 600,
           "Moving Positions (Set Max Run for Same Positions)", 435);
    inside(Position_Run_List, K::Combo_Box, "Positions_Frame", 1080, "No maximum", 315);
    frame("Criteria_Frame", "Practice or Training Criteria", {R, 3240, W, 2415});
    inside("Label3", K::Label, "Criteria_Frame", 240, "Minimum Percent Correct:", 255);
    // Three characters are just enough for 100.
    inside(Min_Percent_Correct_Box, K::Text_Box, "Criteria_Frame", 480).Max_Length = 3;
    inside("Label4", K::Label, "Criteria_Frame", 720,
           "Maximum Median Latency (milliseconds; 10000 max):", 435);
    inside(Max_Median_Latency_Box, K::Text_Box, "Criteria_Frame", 1200).Max_Length = 8;
    inside("Label6", K::Label, "Criteria_Frame", 1560,
           "Max number of pairs of practice blocks:", 435);
    // Two characters hold 99 at most, far inside the 16-bit Max_Exposures of Criteria.
    inside(Max_Exposures_Box, K::Text_Box, "Criteria_Frame", 2040).Max_Length = 2;
    frame("Feedback_Frame", "Latency Feedback?", {R, 5640, W, 3855});
    inside(No_Feedback_Option, K::Option_Button, "Feedback_Frame", 240, "No Feedback", 255);
    inside(Feedback_Option, K::Option_Button, "Feedback_Frame", 480, "Present Feedback", 255);
    inside(Feedback_From_Second_Pair_Option, K::Option_Button, "Feedback_Frame", 720,
           "Present Feeback from the 2nd pair of Practice Blocks onwards", 675);
    inside("Label7", K::Label, "Feedback_Frame", 1440, "Custom latency feedback message:", 435);
    inside(Feedback_Message_Box, K::Text_Box, "Feedback_Frame", 1920);
    inside("Label8", K::Label, "Feedback_Frame", 2280,
           "Custom latency feedback message delay:", 435);
    inside(Feedback_Delay_Box, K::Text_Box, "Feedback_Frame", 2760);
    inside("Label9", K::Label, "Feedback_Frame", 3120,
           "(this value defaults to the Maximum Median Latency if no custom latency is entered)",
           675);
    frame("Practice_Frame", "Present Practice Blocks?", {R, 9480, W, 975});
    inside(Practice_Blocks_Option, K::Option_Button, "Practice_Frame", 240,
           "Present Practice Blocks", 255);
    inside(No_Practice_Blocks_Option, K::Option_Button, "Practice_Frame", 480,
           "No Practice Blocks - go straight to test blocks", 435);
}

}  // namespace kolt
