// The block screen's layout: every control with its place and look, as the block's row of
// parameters adjusts them; the pictures its trials may show, named to be read ahead; and what
// each control shows as the block goes on (Show). The screens drawn ahead are
// block_screen_ahead.cpp's.
#include <algorithm>

#include "block/block_screen.h"

namespace kolt {
namespace {

using namespace Block_Controls;

constexpr std::int32_t Dark_Red = 0xC00000;
constexpr std::int32_t Green = 0x008000;

// The feedback's heading, and a label while it holds the incompatible-task message: the
// message takes more lines than a heading and has the room that the hidden scores leave.
constexpr Twips_Rect Heading_Place{3480, 2760, 8295, 855};
// The message's place starts where the heading's does but is 2175 high, so it reaches down to
// 4935, across the score rows at 3960 and 4680. It is usable only while the scores are hidden.
constexpr Twips_Rect Message_Label_Place{3480, 2760, 8295, 2175};

// Makes a label without adding it to the screen; the caller hands it to Add. The font starts as
// Arial, and a row's Looks may replace it later.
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

// Adds the controls with their default places, then lets the row's Looks adjust them. The extra
// key boxes, the separate message label and the correct answer are built only for the rows that
// need them, so Show must test Has or the same row field before it looks one of them up by name.
void Block_Screen::Build_Controls() {
    const auto centre = Text_Align::Centre;
    const auto left = Text_Align::Left;
    // Key boxes show nothing. The inconsistent screens have two more, for the trials of the
    // incompatible task with 10 and 12 exemplars.
    const auto key_box = [this](const char* name, int top) {
        Control box = Picture(name, {240, top, 1215, 495});
        box.Takes_Keys = true;
        // Key boxes start disabled; Show alone here enables one, by the name Enabled_Key_Box
        // gives.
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
    // Added before the test for the message's label below: a row that names Heading there finds it
    // present and reuses it, while one that names Last_Message gets a second label.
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
    // The frame spans 3360 to 12015 across and 2700 to 8835 down, which takes in the default
    // places of the heading, both score rows and the proceed prompt.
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
    // Runs after every Add, since a look finds its control by name. A look replaces the place, the
    // whole font, the alignment and both colours together, so its row must repeat even the values
    // it keeps. Text and visibility are left as built.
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

// Refills each box's list of pictures from its two stimulus lists. The list is cleared before the
// setting is tested, so a box that shows no pictures ends with an empty list, and a second call
// does not add to the first.
void Block_Screen::Announce_Pictures() {
    const Experiment_Settings& settings = experiment_.Settings;
    const auto announce = [this](const char* box, bool pictures, const Stimulus_List& first,
                                 const Stimulus_List& second) {
        std::vector<std::string>& ahead = (*this)[box].Pictures_Ahead;
        ahead.clear();
        if (!pictures) return;
        for (const Stimulus_List* list : {&first, &second})
            for (int k = 1; k <= n_ && k < static_cast<int>(list->size()); ++k) {
                // Stimuli are counted from 1, so element 0 is passed over. With n_ at 3, a list of
                // 4 elements gives 1 to 3, and a list of 3 gives only 1 and 2.
                std::string path = Text_Of((*list)[static_cast<std::size_t>(k)]);
                // Blank entries and paths already listed are skipped, across both lists, so a
                // picture is named once, at its first appearance.
                if (!path.empty() && std::find(ahead.begin(), ahead.end(), path) == ahead.end())
                    ahead.push_back(std::move(path));
            }
    };
    announce("Sample_Box", settings.Picture_Samples == 1, settings.Sample1_Stimuli,
             settings.Sample2_Stimuli);
    announce("Target_Box", settings.Picture_Targets == 1, settings.Target1_Stimuli,
             settings.Target2_Stimuli);
}

// Sets the controls from the look, the block's state, the settings and the row, and assigns
// nothing to the look or the state. Draw_Ahead relies on this: it calls Show for a provisional
// look and once more for the real one. Whatever varies with the look must therefore be set on each
// call, both on and off, or a frame drawn ahead would leave traces on the screen.
void Block_Screen::Show() {
    const Experiment_Settings& settings = experiment_.Settings;
    const bool instructions =
        look_.Phase == Block_Phase::Instructions || look_.Phase == Block_Phase::Starting;
    const bool in_trial =
        look_.Phase == Block_Phase::Trial || look_.Phase == Block_Phase::Trial_With_Error;
    const bool feedback = look_.Phase == Block_Phase::Feedback;
    const bool message = look_.Phase == Block_Phase::Message;
    const bool over = feedback || message || look_.Phase == Block_Phase::Ended;
    // From the first onset on, the key prompts and the last trial's options stay up between
    // trials.
    const bool trials_begun =
        in_trial || (look_.Phase == Block_Phase::Between_Trials && state_.Trial_Number > 1);
    // The current trial is asked for only during a trial; in the other phases the pointer is null
    // and both stimuli become blank.
    const Trial_Record* trial = in_trial ? &state_.Current_Trial() : nullptr;
    const std::string sample = trial ? trial->Sample_Shown : std::string();
    const std::string target = trial ? trial->Target : std::string();

    // Null means that no box takes keys: the test in the loop then disables them all and keeps the
    // name from being compared with null.
    const char* key_box = Enabled_Key_Box();
    for (Control& box : Controls())
        if (box.Takes_Keys) box.Enabled = key_box && box.Name == key_box;
    (*this)[Rule_Label].Text =
        row_.Rule_Text ? std::string(row_.Rule_Text)
                       : Text_Of(row_.Rule == Block_Rule::Consistent ? settings.Consistent_Rule
                                                                     : settings.Inconsistent_Rule);
    for (const char* name : {Instruction_Label, Space_Bar_Prompt, Rule_Label})
        (*this)[name].Visible = instructions;

    // A stimulus is shown as a word in its label or as a picture in its box, by the settings.
    const auto show_stimulus = [&](const char* label, const char* box, int words, int pictures,
                                   const std::string& text) {
        Control& word = (*this)[label];
        // The label stays visible even when words are off; it is the blank text that makes it show
        // nothing. The picture's path below works the same way.
        word.Text = words == 1 ? text : std::string();
        word.Visible = !over;
        Control& picture = (*this)[box];
        picture.Picture_Path = pictures == 1 ? text : std::string();
        picture.Visible = !over;
    };
    show_stimulus(Sample_Word, Sample_Picture, settings.Word_Samples, settings.Picture_Samples,
                  sample);
    show_stimulus(Target_Word, Target_Picture, settings.Word_Targets, settings.Picture_Targets,
                  target);

    // Prompts_From_Load puts the prompts up before the first onset, during the instructions too,
    // but the end of the block takes them down in either case.
    for (const char* name : {Left_Key_Prompt, Right_Key_Prompt})
        (*this)[name].Visible = (trials_begun || row_.Prompts_From_Load) && !over;
    Control& left = (*this)[Left_Option];
    // When trial 1 ends the number becomes 2, so trials_begun holds in the wait that follows and
    // the options stay. In the wait before trial 1 the number is not above 1, and they are blank.
    left.Text = trials_begun ? state_.Left_Option : std::string();
    left.Visible = !over;
    Control& right = (*this)[Right_Option];
    right.Text = trials_begun ? state_.Right_Option : std::string();
    right.Visible = !over;
    (*this)[Red_X].Visible = look_.Red_X_Shown && !over;
    // The label exists only in rows with this flag, so the test has to come before the lookup.
    if (row_.Shows_Correct_Answer) (*this)[Correct_Answer].Text = look_.Correct_Answer;
    Control& too_slow = (*this)[Too_Slow_Message];
    too_slow.Text = look_.Too_Slow_Text;
    // Follows the look's flag alone, without the test of over that the red X has, so a change of
    // phase must clear the flag for the message to go.
    too_slow.Visible = look_.Too_Slow_Shown;

    (*this)[Heading].Text = look_.Heading;
    if (const char* label = row_.Incompatible_Task_Message_Label) {
        // This place is set on every call and so overrides one given to the same label in the
        // row's Looks.
        Control& own = (*this)[label];
        // Where the message shares the heading's label, its text has already come from
        // look_.Heading above and must not be overwritten here.
        if (own.Name != Heading) own.Text = look_.Message_Text;
        own.Place = look_.Message_Text_Place;
    }
    for (const char* name : {Heading, Last_Message}) {
        if (!Has(name)) continue;
        Control& label = (*this)[name];
        const bool message_shown = message && look_.Message_Label == name;
        // A heading with Feedback_Heading_Shown off stays hidden over the scores, yet the same
        // label can still appear in the message phase through message_shown.
        const bool heading_shown = feedback && row_.Feedback_Heading_Shown && label.Name == Heading;
        label.Visible = message_shown || heading_shown;
    }
    (*this)[Percent_Caption].Visible = feedback;
    Control& percent = (*this)[Percent_Value];
    percent.Text = std::to_string(state_.Percent_Correct) + "%.";
    percent.Visible = feedback;
    (*this)[Median_Caption].Visible = feedback && look_.Median_Shown;
    Control& median = (*this)[Median_Value];
    median.Text = std::to_string(state_.Median_Latency_Ms) + " milliseconds.";
    median.Visible = feedback && look_.Median_Shown;
    Control& researcher = (*this)[Researcher_Median];
    researcher.Text = "L = " + std::to_string(state_.Median_Latency_Ms);
    // Does not depend on Median_Shown, so the researcher's figure can be up while the
    // participant's median is withheld.
    researcher.Visible = feedback && look_.Researcher_Median_Shown;
    (*this)[Feedback_Frame].Visible = feedback || message;
    (*this)[Proceed_Prompt].Visible = feedback || message;
}

}  // namespace kolt
