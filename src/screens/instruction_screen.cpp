#include "screens/instruction_screen.h"

#include <algorithm>
#include <cctype>

#include "block/first_blocks.h"
#include "platform/alerts.h"
#include "platform/text_files.h"
#include "screens/instruction_text_bounds.h"
#include "sequence/sequence_set_up.h"

namespace kolt {
namespace {

using namespace Instruction_Controls;

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool Ends_With(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// An HTML file by its name or by how it begins.
bool Is_Html(const std::string& name, const std::string& text) {
    const std::string lower_name = Lower(name);
    if (Ends_With(lower_name, ".htm") || Ends_With(lower_name, ".html") ||
        Ends_With(lower_name, ".xhtml"))
        return true;
    const auto start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return false;
    const std::string head = Lower(text.substr(start, 15));
    return head.rfind("<!doctype html", 0) == 0 || head.rfind("<html", 0) == 0;
}

}  // namespace

Instruction_Screen::Instruction_Screen(Experiment& experiment)
    : Screen("Form1", -1), experiment_(experiment) {
    using K = Control_Kind;
    Add(Make_Control(Instruction_Box, K::Rich_Text_Box, {0, 240, 9855, 10935}));
    Add(Make_Control(File_Name_Box, K::Text_Box, {10080, 240, 2415, 495},
                     "Type in name of instruction file?"));
    Add(Make_Control(Load_File_Button, K::Button, {12720, 240, 2535, 495},
                     "Click to Enter File Name"));
    {
        Control& bar = Add(Make_Control(Progress_Bar, K::Progress_Bar, {10080, 1440, 5175, 375}));
        bar.Visible = false;
        bar.Maximum = Progress_Bar_Maximum;
    }
    // The incompatible-task builder's printout of each sequence; nothing shows these boxes.
    for (int i = 1; i <= 8; ++i) {
        Control& box = Add(
            Make_Control(Picture_Box(i), K::Picture_Box, {10080 + 480 * (i - 1), 1920, 375, 9495}));
        box.Visible = false;
    }
    Add(Make_Control(Set_Up_Button, K::Button, {9960, 7560, 5175, 855},
                     "Click Here to Set Up Randomization Algorithms"));
    Add(Make_Control(Prepare_Button, K::Button, {9960, 8520, 5175, 855},
                     "Click Here to Prepare Screen for Participant"));
    {
        Control& start = Add(Make_Control(Start_Task_Button, K::Button, {9960, 9480, 5175, 1695},
                                          "Click here to start the task"));
        start.Visible = false;
        start.Back_Colour = Colour::Light_Blue;
        start.Text_Font = {"Arial", 12, true};
    }
}

void Instruction_Screen::Load() {
    Control& box = (*this)[Instruction_Box];
    box.Text = "Load your instruction file in here";
    box.Rich_Text = false;
    box.Decoded_Pictures = nullptr;
    Control& set_up = (*this)[Set_Up_Button];
    set_up.Visible = Sequences_Needed(experiment_.Settings);
    set_up.Enabled = true;
}

void Instruction_Screen::Click(const std::string& name) {
    if (!Has(name)) return;
    const Control& c = (*this)[name];
    if (!c.Enabled || !c.Visible) return;
    if (name == Load_File_Button) Load_Instruction_File();
    if (name == Set_Up_Button) Set_Up_Sequences();
    if (name == Prepare_Button) Prepare_For_Participant();
    if (name == Start_Task_Button) Start_Task();
}

void Instruction_Screen::Alert(const std::string& text, Alert_Buttons buttons) {
    experiment_.Outside.Alert_Boxes.Show("Alert", text, buttons);
}

// The box shows the file named in the file name box: as rich text when it is HTML, else as plain
// text. A file that cannot be read, is too big, no text, or more than the box can lay out at
// once (by the scan of its text, then by its layout check), leaves the box as it was.
void Instruction_Screen::Load_Instruction_File() {
    const std::string name = (*this)[File_Name_Box].Text;
    Text_File file = Read_Text_File(experiment_.Outside.Files, name);
    if (file.Refused) {
        Alert("The instruction file " + Quoted_In_Alert(name) + " " + Refusal_Words(*file.Refused) +
                  (*file.Refused == Text_File_Refusal::Unreadable
                       ? ". Please check the name of the file and that it is in the program's "
                         "working folder, or type its full path."
                       : "."),
              Alert_Buttons::Ok);
        return;
    }
    const bool rich = Is_Html(name, file.Text);
    const auto refuse = [&](const std::string& why) {
        Alert("The instruction file " + Quoted_In_Alert(name) + " " + why +
                  ". Please make it simpler, or split it into shorter instructions.",
              Alert_Buttons::Ok);
    };
    if (const auto refusal = Instruction_Text_Refusal(std::string_view(file.Text), rich)) {
        refuse(*refusal);
        return;
    }
    // The layout check keeps the screen answering while it runs; the window stays meanwhile.
    checking_ = true;
    Layout_Check_Result tried = experiment_.Outside.Text_Layout.Try(file.Text, rich);
    checking_ = false;
    // No check could run: nothing is known about the file, and nothing in it is to blame.
    if (tried.Outcome == Layout_Check_Outcome::Failed) {
        Alert("KOLT could not check the instruction file " + Quoted_In_Alert(name) + ": " +
                  tried.Reason + ".",
              Alert_Buttons::Ok);
        return;
    }
    // The pictures are what to mend, not the text: the reason says what to do.
    if (tried.Outcome == Layout_Check_Outcome::Picture_Refused ||
        tried.Outcome == Layout_Check_Outcome::Pictures_Too_Slow) {
        Alert("The instruction file " + Quoted_In_Alert(name) + " " + *Layout_Check_Refusal(tried) +
                  ".",
              Alert_Buttons::Ok);
        return;
    }
    if (const auto refusal = Layout_Check_Refusal(tried)) {
        refuse(*refusal);
        return;
    }
    Control& box = (*this)[Instruction_Box];
    box.Rich_Text = rich;
    box.Text = std::move(file.Text);
    box.Decoded_Pictures = std::move(tried.Pictures);
}

void Instruction_Screen::Set_Up_Sequences() {
    Control& set_up = (*this)[Set_Up_Button];
    set_up.Enabled = false;  // the set-up runs once at most
    if (!Sequences_Needed(experiment_.Settings)) return;
    Control& bar = (*this)[Progress_Bar];
    bar.Visible = true;
    building_ = true;
    Process_Events();
    const Sequence_Builder built = Build_Block_Sequences(experiment_, [&](int value) {
        bar.Value = value;
        Process_Events();
    });
    building_ = false;
    if (built == Sequence_Builder::IT) {
        const int n = Number_Of_Samples_Of(experiment_.Settings);
        for (int i = 1; i <= 8; ++i)
            (*this)[Picture_Box(i)].Text = IT_Printout(experiment_.Block_Sequences[i], n);
    }
    bar.Visible = false;
}

void Instruction_Screen::Prepare_For_Participant() {
    const Control& set_up = (*this)[Set_Up_Button];
    if (set_up.Visible && set_up.Enabled) {
        Alert("You must set up the randomization algorithm!",
              Alert_Buttons::Cancel_Try_Again_Continue);
        return;
    }
    for (const char* name : {Load_File_Button, File_Name_Box, Prepare_Button, Set_Up_Button})
        (*this)[name].Visible = false;
    (*this)[Start_Task_Button].Visible = true;
    prepared_ = true;
}

void Instruction_Screen::Start_Task() {
    const auto first = First_Block_Screen(experiment_.Settings);
    if (first && on_task_started_) on_task_started_(*first);
}

}  // namespace kolt
