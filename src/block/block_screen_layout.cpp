// The block screen's layout: every control with its place and look, as the block's row of
// parameters adjusts them.
#include "block/block_screen.h"

namespace kolt {
namespace {

using namespace Block_Controls;

constexpr std::int32_t Dark_Red = 0xC00000;
constexpr std::int32_t Green = 0x008000;

// The feedback's heading, and a label while it holds the incompatible-task message: the
// message takes more lines than a heading and has the room that the hidden scores leave.
constexpr Twips_Rect Heading_Place{3480, 2760, 8295, 855};
constexpr Twips_Rect Message_Label_Place{3480, 2760, 8295, 2175};

Control Label(const char* name, Twips_Rect place, double points, bool bold, std::int32_t colour,
              Text_Align align, const std::string& text, bool visible) {
    Control c = Make_Control(name, Control_Kind::Label, place, text);
    c.Text_Font = {"Arial", points, bold};
    c.Fore_Colour = colour;
    c.Align = align;
    c.Visible = visible;
    return c;
}

Control Picture(const char* name, Twips_Rect place) {
    Control c = Make_Control(name, Control_Kind::Picture_Box, place);
    c.Stretch = true;
    return c;
}

}  // namespace

void Block_Screen::Build_Controls() {
    const auto centre = Text_Align::Centre;
    const auto left = Text_Align::Left;
    // Key boxes show nothing. The inconsistent screens have two more, for the trials of the
    // incompatible task with 10 and 12 exemplars.
    const auto key_box = [this](const char* name, int top) {
        Control box = Picture(name, {240, top, 1215, 495});
        box.Takes_Keys = true;
        box.Enabled = false;
        Add(box);
    };
    key_box(Key_Box, 4440);
    if (row_.Rule == Block_Rule::Inconsistent) {
        key_box(Key_Box_10, 2880);
        key_box(Key_Box_12, 3600);
    }
    Add(Label(Instruction_Label, {3960, 5760, 7455, 375}, 12, false, Dark_Red, centre,
              row_.Instruction_Text, false));
    Add(Label(Space_Bar_Prompt, {3960, 6840, 7455, 375}, 9.75, true, Colour::Red, centre,
              "PRESS SPACE BAR TO START", false));
    Add(Label(Rule_Label, {4320, 3960, 6735, 1695}, 14.25, true, Colour::Black, centre, "", false));
    Add(Label(Sample_Word, {0, 1680, 15255, 975}, 26.25, true, Colour::Black, centre, "", true));
    Add(Picture(Sample_Picture, {5880, 120, Picture_Box_Width, Picture_Box_Height}));
    Add(Label(Target_Word, {0, 5040, 15255, 1455}, 26.25, true, Colour::Black, centre, "", true));
    Add(Picture(Target_Picture, {5880, 4080, Picture_Box_Width, Picture_Box_Height}));
    Add(Label(Left_Key_Prompt, {2400, 9720, 2415, 495}, 15.75, true, -1, centre, "PRESS 'd' FOR",
              false));
    Add(Label(Right_Key_Prompt, {10440, 9720, 2415, 495}, 15.75, true, -1, centre, "PRESS 'k' FOR",
              false));
    Add(Label(Left_Option, {120, 10440, 6975, 855}, 36, true, Green, centre, "", true));
    Add(Label(Right_Option, {8160, 10440, 6975, 855}, 36, true, Green, centre, "", true));
    Add(Label(Red_X, {7200, 7800, 975, 1095}, 48, true, Colour::Red, centre, "X", false));
    Add(Label(Too_Slow_Message, {3420, 8760, 8535, 855}, 36, true, Colour::Red, centre, "", false));
    Add(Label(Heading, Heading_Place, 12, true, -1, left, row_.Feedback_Heading_Text, false));
    // A screen whose heading has a text of its own for the end keeps its message apart.
    if (const char* message = row_.Incompatible_Task_Message_Label; message && !Has(message))
        Add(Label(message, Heading_Place, 12, true, -1, left, "", false));
    Add(Label(Percent_Caption, {3600, 3960, 4575, 375}, 12, true, -1, left,
              "Percent of Correct Responses:", false));
    Add(Label(Percent_Value, {8280, 3960, 2055, 375}, 12, true, -1, left, "", false));
    Add(Label(Median_Caption, {3600, 4680, 3975, 375}, 12, true, -1, left,
              "Median Response Time:", false));
    Add(Label(Median_Value, {7200, 4680, 4695, 375}, 12, true, -1, left, "", false));
    Control frame = Make_Control(Feedback_Frame, Control_Kind::Shape, {3360, 2700, 8655, 6135});
    frame.Bordered = true;
    frame.Visible = false;
    Add(frame);
    Control proceed = Make_Control(Proceed_Prompt, Control_Kind::Button, {9360, 8280, 2415, 375},
                                   "Press space bar to proceed");
    proceed.Text_Font = {"Arial", 8.25, true};
    proceed.Back_Colour = Colour::Light_Blue;
    proceed.Enabled = false;  // a prompt only: never enabled
    proceed.Visible = false;
    Add(proceed);
    Add(Label(Researcher_Median, {12600, 120, 1095, 735}, 9.75, false, -1, left, "", false));
    if (row_.Shows_Correct_Answer)
        Add(Label(Correct_Answer, {3240, 9120, 8895, 495}, 18, false, -1, centre, "", true));
    for (const Control_Look& look : row_.Looks) {
        Control& c = (*this)[look.Name];
        c.Place = look.Place;
        c.Text_Font = {look.Font_Family, look.Points, look.Bold, look.Italic};
        c.Align = look.Align;
        c.Fore_Colour = look.Fore_Colour;
        c.Back_Colour = look.Back_Colour;
    }
}

Twips_Rect Block_Screen::Message_Place() {
    return Message_Label_Place;
}

}  // namespace kolt
