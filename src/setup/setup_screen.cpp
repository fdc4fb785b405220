#include "setup/setup_screen.h"

#include <cmath>

#include "data/file_heads.h"
#include "model/number_text.h"
#include "setup/settings_file.h"

namespace kolt {
namespace {

constexpr std::int32_t Form_Grey = 0xC0C0C0;

const std::vector<std::string> Trial_Type_Run_Items = {"No maximum", "1", "2", "3", "4", "5", "6"};

std::vector<std::string> Run_Items(int up_to) {
    std::vector<std::string> items{"No maximum"};
    for (int k = 1; k <= up_to; ++k) items.push_back(std::to_string(k));
    return items;
}

std::vector<std::string> Sample_Run_Items() {
    auto items = Run_Items(12);
    items.push_back("Sample 1 then Sample 2");
    items.push_back("Sample 2 then Sample 1");
    return items;
}

std::vector<std::string> List_Items(const std::string& list) {
    return list == "Combo1"   ? Trial_Type_Run_Items
           : list == "Combo2" ? Sample_Run_Items()
                              : Run_Items(12);
}

// Controls of the side columns sit at 120 twips inside their frame, 2175 wide.
constexpr int Inner_Left = 120;
constexpr int Inner_Width = 2175;
constexpr int Line_Height = 285;

const char* const Check_Confirmations[] = {
    // Check1
    "You have chosen the KOLT training option and thus the consistent practice block will be "
    "presented repeatedly until the participant acheives the percent-correct and median-latency "
    "criteria, or completes the maximum number of training/practice exposures. No test blocks "
    "will be presented! Are you sure you want to choose the training option?",
    // Check2
    "You have chosen the Incompatible-Task KOLT option, and thus for the inconsistent blocks the "
    "first half of the target stimuli will require consistent responses, but the second half of "
    "the targets will require inconsistent responses. Are you sure you want to choose the IT-KOLT "
    "option? (if you are not certain what to choose, please check the KOLT user-manual before "
    "proceeding).",
    // Check3
    "You have chosen a trial sequence that was designed for the IT-KOLT, but may be used with the "
    "other KOLT options. The trial-sequence alternates, across successive trials, between the "
    "first half and the second half of the target stimuli, and without repeating the same "
    "trial-type. Choosing this trial sequence overrides the 'Max Run of Trial-Types/Samples' "
    "option. Are you sure you want to choose this trial sequence? (if you are not certain what to "
    "choose, please check the KOLT user-manual before proceeding).",
};

}  // namespace

std::string Setup_Screen::Sample1_Box(int row) {
    return row == 1 ? "Sample1_text_box" : "Sample1_text_box" + std::to_string(row);
}
std::string Setup_Screen::Sample2_Box(int row) {
    return row == 1 ? "Sample2_text_box" : "Sample2_text_box" + std::to_string(row);
}
std::string Setup_Screen::Target1_Box(int row) {
    return "S1C" + std::to_string(row) + "_text_box";
}
std::string Setup_Screen::Target2_Box(int row) {
    return "S2C" + std::to_string(row) + "_text_box";
}

std::optional<int> Setup_Screen::List_Code(const std::string& list, const std::string& text) {
    const std::vector<std::string> items = List_Items(list);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i] != text) continue;
        if (text == "No maximum") return 0;
        if (text == "Sample 1 then Sample 2") return -1;
        if (text == "Sample 2 then Sample 1") return -2;
        return static_cast<int>(i) + 1;  // a maximum run k is kept as k + 1
    }
    return std::nullopt;
}

std::optional<std::string> Setup_Screen::List_Item(const std::string& list, int code) {
    for (const auto& item : List_Items(list))
        if (List_Code(list, item) == code) return item;
    return std::nullopt;
}

Setup_Screen::Setup_Screen(Experiment& experiment)
    : Screen("Form3", Form_Grey), experiment_(experiment), settings_(experiment.Settings) {
    Build_Controls();
}

void Setup_Screen::Build_Controls() {
    using K = Control_Kind;
    auto frame = [&](std::string name, std::string caption, Twips_Rect place) {
        Add(Make_Control(std::move(name), K::Frame, place, std::move(caption))).Bordered = true;
    };
    auto inside = [&](std::string name, K kind, const std::string& container, int top,
                      std::string text = {}, int height = Line_Height) -> Control& {
        return Add(Make_Control(std::move(name), kind, {Inner_Left, top, Inner_Width, height},
                                std::move(text), container));
    };

    // Left column.
    const int L = 120, W = 2415;
    frame("Subject_Frame", "Enter Subject Code Below", {L, 0, W, 735});
    inside("Subject_Name_Box", K::Text_Box, "Subject_Frame", 240).Max_Length = 30;
    frame("Load_Frame", "", {L, 720, W, 1455});
    inside("Read_File_Name", K::Text_Box, "Load_Frame", 240, "Type File Name Here");
    inside("Load_File_Button", K::Button, "Load_Frame", 600, "Load File", 315);
    {
        Control& c = inside("Label12", K::Label, "Load_Frame", 960,
                            "enter 'sample' above for an example KOLT", 435);
        c.Align = Text_Align::Centre;
    }
    {
        Control& c =
            Add(Make_Control("Start_Experiment", K::Button, {L, 2280, W, 1095},
                             "START EXPERIMENT Only click when all information has been entered"));
        c.Text_Font = {"Arial", 9.75, true};
        c.Back_Colour = Colour::Light_Blue;
    }
    frame("Save_Frame", "", {L, 3360, W, 1095});
    inside("Save_File_Name", K::Text_Box, "Save_Frame", 240, "Type File Name Here");
    inside("Save_File_Button", K::Button, "Save_Frame", 600, "Save File", 315);

    frame("Samples_Kind_Frame", "Word or Picture Samples?", {L, 4440, W, 855});
    inside("Option14", K::Option_Button, "Samples_Kind_Frame", 240, "Word Samples", 255);
    inside("Option15", K::Option_Button, "Samples_Kind_Frame", 480, "Picture Samples", 255);
    frame("Targets_Kind_Frame", "Word or Picture Targets?", {L, 5280, W, 855});
    inside("Option3", K::Option_Button, "Targets_Kind_Frame", 240, "Word Targets", 255);
    inside("Option4", K::Option_Button, "Targets_Kind_Frame", 480, "Picture Targets", 255);
    frame("Sequence_Frame", "Experimental Sequence?", {L, 6120, W, 855});
    inside("Option1", K::Option_Button, "Sequence_Frame", 240, "Consistent First", 255);
    inside("Option2", K::Option_Button, "Sequence_Frame", 480, "Inconsistent First", 255);
    frame("Test_Blocks_Frame", "Number of Test Blocks?", {L, 6960, W, 1095});
    inside("Option9", K::Option_Button, "Test_Blocks_Frame", 240, "2 Test Blocks", 255);
    inside("Option10", K::Option_Button, "Test_Blocks_Frame", 480, "4 Test Blocks", 255);
    inside("Option11", K::Option_Button, "Test_Blocks_Frame", 720, "6 Test Blocks", 255);
    frame("Training_Frame", "Training KOLT?", {L, 8040, W, 615});
    inside("Check1", K::Check_Box, "Training_Frame", 240, "Present Training Block", 255);
    frame("IT_Frame", "Incompatible Task KOLT?", {L, 8640, W, 975});
    inside("Check2", K::Check_Box, "IT_Frame", 240, "Present IT-KOLT", 255);
    inside("Check3", K::Check_Box, "IT_Frame", 480, "Use IT-KOLT Trial Sequence", 255);
    frame("Raw_Summary_Frame", "Raw Latency Summary?", {L, 9600, W, 855});
    inside("Option19", K::Option_Button, "Raw_Summary_Frame", 240, "No Raw Summary", 255);
    inside("Option20", K::Option_Button, "Raw_Summary_Frame", 480, "Produce Raw Summary", 255);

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
    constexpr int Col1 = 120, Col2 = 4560, Both = 8655;
    stim_label("Enter_Stimuli_Label", {Col1, 120, Both, 255},
               "Please Enter the Sample Stimuli in the Boxes Below (6, 8, 10, or 12 in Each Set of "
               "Samples)",
               true);
    stim_label("label1(0)", {Col1, 360, 4215, 255}, "Sample 1 (eg Pleasant):", false);
    stim_label("A2_Label", {Col2, 360, 4215, 255}, "Sample 2 (eg Unpleasant):", false);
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
    stim_box("Response1_text_box", Col1, 9840);
    stim_box("Response2_text_box", Col2, 9840);

    frame("Rules_Frame", "Respond Rules (presented to participants before each block)",
          {120, 10560, 15135, 975});
    Add(Make_Control("Label10", K::Label, {120, 240, 1440, 285},
                     "Consistent Block:", "Rules_Frame"));
    Add(Make_Control("Consistent_Rule_Box", K::Text_Box, {1560, 240, 13455, 285}, {},
                     "Rules_Frame"));
    Add(Make_Control("Label11", K::Label, {120, 600, 1440, 285},
                     "Inconsistent block:", "Rules_Frame"));
    Add(Make_Control("Inconsistent_Rule_Box", K::Text_Box, {1560, 600, 13455, 285}, {},
                     "Rules_Frame"));

    // Right column.
    const int R = 12840;
    frame("Max_Run_Frame", "Max Run Trial Types", {R, 0, W, 1695});
    inside("Option5", K::Option_Button, "Max_Run_Frame", 240, "Max Run of Trial-Types", 255);
    inside("Combo1", K::Combo_Box, "Max_Run_Frame", 600, "No maximum", 315);
    inside("Option6", K::Option_Button, "Max_Run_Frame", 840, "Max Run of Samples", 255);
    inside("Combo2", K::Combo_Box, "Max_Run_Frame", 1200, "No maximum", 315);
    frame("Positions_Frame", "Response Option Parameters?", {R, 1680, W, 1575});
    inside("Option7", K::Option_Button, "Positions_Frame", 360, "Fixed Positions", 255);
    inside("Option8", K::Option_Button, "Positions_Frame", 600,
           "Moving Positions (Set Max Run for Same Positions)", 435);
    inside("Combo3", K::Combo_Box, "Positions_Frame", 1080, "No maximum", 315);
    frame("Criteria_Frame", "Practice or Training Criteria", {R, 3240, W, 2415});
    inside("Label3", K::Label, "Criteria_Frame", 240, "Minimum Percent Correct:", 255);
    inside("Min_Percent_Correct_Box", K::Text_Box, "Criteria_Frame", 480).Max_Length = 3;
    inside("Label4", K::Label, "Criteria_Frame", 720,
           "Maximum Median Latency (milliseconds; 10000 max):", 435);
    inside("Max_Median_Latency_Box", K::Text_Box, "Criteria_Frame", 1200).Max_Length = 8;
    inside("Label6", K::Label, "Criteria_Frame", 1560,
           "Max number of pairs of practice blocks:", 435);
    inside("Max_Exposures_Box", K::Text_Box, "Criteria_Frame", 2040).Max_Length = 2;
    frame("Feedback_Frame", "Latency Feedback?", {R, 5640, W, 3855});
    inside("Option12", K::Option_Button, "Feedback_Frame", 240, "No Feedback", 255);
    inside("Option13", K::Option_Button, "Feedback_Frame", 480, "Present Feedback", 255);
    inside("Option16", K::Option_Button, "Feedback_Frame", 720,
           "Present Feeback from the 2nd pair of Practice Blocks onwards", 675);
    inside("Label7", K::Label, "Feedback_Frame", 1440, "Custom latency feedback message:", 435);
    inside("Latency_Feedback_Message_Box", K::Text_Box, "Feedback_Frame", 1920);
    inside("Label8", K::Label, "Feedback_Frame", 2280,
           "Custom latency feedback message delay:", 435);
    inside("Latency_Feedback_Delay_Box", K::Text_Box, "Feedback_Frame", 2760);
    inside("Label9", K::Label, "Feedback_Frame", 3120,
           "(this value defaults to the Maximum Median Latency if no custom latency is entered)",
           675);
    frame("Practice_Frame", "Present Practice Blocks?", {R, 9480, W, 975});
    inside("Option17", K::Option_Button, "Practice_Frame", 240, "Present Practice Blocks", 255);
    inside("Option18", K::Option_Button, "Practice_Frame", 480,
           "No Practice Blocks - go straight to test blocks", 435);
}

void Setup_Screen::Load() {
    for (auto& c : Controls()) {
        if (c.Kind == Control_Kind::Option_Button || c.Kind == Control_Kind::Check_Box)
            c.Checked = false;
    }
    for (const char* list : {"Combo1", "Combo2", "Combo3"}) (*this)[list].Enabled = false;

    Experiment_Settings& s = settings_;
    s.Consistent_First = s.Inconsistent_First = 0;
    s.Word_Samples = s.Picture_Samples = s.Word_Targets = s.Picture_Targets = 0;
    s.Min_Percent_Correct = 0;
    s.Latency_Feedback_Message = "Too Slow!";
    s.Max_Exposures = 0;
    experiment_.Practice.Exposure_Count = 0;
    s.Max_Run_Trial_Types_Option = s.Max_Run_Samples_Option = 0;
    s.Max_Run_Setting = 0;
    s.Fixed_Positions = s.Max_Position_Run = 0;
    s.Number_Of_Test_Blocks = s.Training_Block = 0;
    s.Incompatible_Task = s.Incompatible_Task_Sequence = 0;
    s.Latency_Feedback_Mode = 0;
    s.Consistent_Rule = Default_Rule_Text;
    s.Inconsistent_Rule = Default_Rule_Text;

    (*this)["Consistent_Rule_Box"].Text = Text_Of(s.Consistent_Rule);
    (*this)["Inconsistent_Rule_Box"].Text = Text_Of(s.Inconsistent_Rule);
    (*this)["Latency_Feedback_Message_Box"].Text = Text_Of(s.Latency_Feedback_Message);

    s.No_Practice_Blocks = 0;
    s.Produce_Raw_Summary = 0;

    for (const char* list : {"Combo1", "Combo2", "Combo3"}) (*this)[list].Items = List_Items(list);
    for (const char* list : {"Combo1", "Combo2", "Combo3"}) (*this)[list].Text = "No maximum";
}

void Setup_Screen::Click(const std::string& name) {
    if (!Has(name)) return;
    Control& c = (*this)[name];
    if (!c.Enabled || !c.Visible) return;
    switch (c.Kind) {
        case Control_Kind::Option_Button:
            // A click always runs the handling, as a click on a selected option does.
            if (!c.Checked) {
                for (auto& other : Controls())
                    if (other.Kind == Control_Kind::Option_Button && other.Container == c.Container)
                        other.Checked = false;
                c.Checked = true;
            }
            Option_Clicked(name);
            break;
        case Control_Kind::Check_Box:
            c.Checked = !c.Checked;
            Check_Box_Clicked(name);
            break;
        default:
            if (name == "Start_Experiment") Start_Experiment();
            if (name == "Save_File_Button") Save_Settings_File(*this, experiment_);
            if (name == "Load_File_Button") Load_Settings_File(*this, experiment_);
            break;
    }
}

void Setup_Screen::Select_Option(const std::string& option_button) {
    Control& c = (*this)[option_button];
    if (c.Checked) return;
    for (auto& other : Controls())
        if (other.Kind == Control_Kind::Option_Button && other.Container == c.Container)
            other.Checked = false;
    c.Checked = true;
    Option_Clicked(option_button);
}

void Setup_Screen::Deselect_Option(const std::string& option_button) {
    (*this)[option_button].Checked = false;
}

void Setup_Screen::Set_Checked(const std::string& check_box, bool checked) {
    Control& c = (*this)[check_box];
    if (c.Checked == checked) return;
    c.Checked = checked;
    Check_Box_Clicked(check_box);
}

void Setup_Screen::Option_Clicked(const std::string& name) {
    Experiment_Settings& s = settings_;
    if (name == "Option5") {
        (*this)["Combo1"].Enabled = true;
        (*this)["Combo2"].Enabled = false;
        s.Max_Run_Trial_Types_Option = 1;
        s.Max_Run_Samples_Option = 0;
        Set_Checked("Check3", false);
    } else if (name == "Option6") {
        (*this)["Combo2"].Enabled = true;
        (*this)["Combo1"].Enabled = false;
        s.Max_Run_Samples_Option = 1;
        s.Max_Run_Trial_Types_Option = 0;
        Set_Checked("Check3", false);
    } else if (name == "Option7") {
        (*this)["Combo3"].Enabled = false;
        s.Fixed_Positions = 1;
    } else if (name == "Option8") {
        (*this)["Combo3"].Enabled = true;
        s.Fixed_Positions = 0;
    }
}

void Setup_Screen::Check_Box_Clicked(const std::string& name) {
    const auto set_enabled = [&](std::initializer_list<const char*> names, bool enabled) {
        for (const char* n : names) (*this)[n].Enabled = enabled;
    };
    const bool checked = (*this)[name].Checked;
    if (name == "Check1") {
        if (checked) {
            Set_Checked("Check2", false);
            for (const char* o : {"Option1", "Option2", "Option9", "Option10", "Option11"})
                Deselect_Option(o);
            set_enabled({"Check2", "Option1", "Option2", "Option9", "Option10", "Option11"}, false);
        } else {
            set_enabled({"Check2", "Option1", "Option2", "Option9", "Option10", "Option11"}, true);
        }
    } else if (name == "Check2") {
        if (checked) {
            Set_Checked("Check1", false);
            set_enabled({"Check1"}, false);
        } else {
            set_enabled({"Check1"}, true);
        }
    } else if (name == "Check3") {
        if (checked) {
            Deselect_Option("Option5");
            Deselect_Option("Option6");
            set_enabled({"Option5", "Option6", "Combo1", "Combo2"}, false);
            settings_.Max_Run_Trial_Types_Option = 0;
            settings_.Max_Run_Samples_Option = 0;
        } else {
            set_enabled({"Option5", "Option6"}, true);
            Deselect_Option("Option5");
            Deselect_Option("Option6");
        }
    } else {
        return;
    }
    if ((*this)[name].Checked) {
        const int index = name[5] - '1';
        const auto answer = experiment_.Outside.Alert_Boxes.Show(
            "Alert", Check_Confirmations[index], Alert_Buttons::Yes_No);
        if (answer == Alert_Answer::No) Set_Checked(name, false);
    }
}

void Setup_Screen::Start_Alert(const std::string& text) {
    experiment_.Outside.Alert_Boxes.Show("Alert", text, Alert_Buttons::Cancel_Try_Again_Continue);
}

std::string Setup_Screen::Box_Label(const std::string& box) const {
    for (int r = 1; r <= 12; ++r) {
        if (box == Sample1_Box(r)) return "Sample 1, box " + std::to_string(r);
        if (box == Sample2_Box(r)) return "Sample 2, box " + std::to_string(r);
        if (box == Target1_Box(r)) return "Target 1, box " + std::to_string(r);
        if (box == Target2_Box(r)) return "Target 2, box " + std::to_string(r);
    }
    if (box == "Subject_Name_Box") return "Subject Code";
    if (box == "Response1_text_box") return "Left Response Option";
    if (box == "Response2_text_box") return "Right Response Option";
    if (box == "Consistent_Rule_Box") return "Consistent Block rule";
    if (box == "Inconsistent_Rule_Box") return "Inconsistent block rule";
    if (box == "Latency_Feedback_Message_Box") return "Custom latency feedback message";
    if (box == "Latency_Feedback_Delay_Box") return "Custom latency feedback message delay";
    if (box == "Min_Percent_Correct_Box") return "Minimum Percent Correct";
    if (box == "Max_Median_Latency_Box") return "Maximum Median Latency";
    if (box == "Max_Exposures_Box") return "Max number of pairs of practice blocks";
    if (box == "Combo1") return "Max Run of Trial-Types";
    if (box == "Combo2") return "Max Run of Samples";
    if (box == "Combo3") return "Moving Positions (Set Max Run for Same Positions)";
    if (box == "Save_File_Name") return "Save File name";
    if (box == "Read_File_Name") return "Load File name";
    return box;
}

bool Setup_Screen::Stimuli_Fill_One_N() const {
    for (int n : {6, 8, 10, 12}) {
        bool fits = true;
        for (int r = 1; r <= 12 && fits; ++r) {
            for (const auto& box :
                 {Sample1_Box(r), Sample2_Box(r), Target1_Box(r), Target2_Box(r)}) {
                if (Empty(box) == (r <= n)) {
                    fits = false;
                    break;
                }
            }
        }
        if (fits) return true;
    }
    return false;
}

std::vector<std::string> Setup_Screen::Texts_Start_Takes() const {
    std::vector<std::string> boxes{"Subject_Name_Box"};
    for (int r = 1; r <= 12; ++r) boxes.push_back(Sample1_Box(r));
    for (int r = 1; r <= 12; ++r) boxes.push_back(Sample2_Box(r));
    boxes.push_back("Response1_text_box");
    boxes.push_back("Response2_text_box");
    for (int r = 1; r <= 12; ++r) boxes.push_back(Target1_Box(r));
    for (int r = 1; r <= 12; ++r) boxes.push_back(Target2_Box(r));
    for (const char* b :
         {"Consistent_Rule_Box", "Inconsistent_Rule_Box", "Latency_Feedback_Message_Box",
          "Latency_Feedback_Delay_Box", "Combo1", "Combo2", "Combo3"})
        boxes.push_back(b);
    return boxes;
}

std::variant<Setup_Screen::Criteria, std::string> Setup_Screen::Read_Criteria() const {
    const auto min_percent = Parse_Decimal(Text("Min_Percent_Correct_Box"));
    if (!min_percent) return std::string("Min_Percent_Correct_Box");
    const auto max_median = Parse_Decimal(Text("Max_Median_Latency_Box"));
    if (!max_median) return std::string("Max_Median_Latency_Box");
    const auto max_exposures = Parse_Int16(Text("Max_Exposures_Box"));
    if (!max_exposures) return std::string("Max_Exposures_Box");
    return Criteria{*min_percent, *max_median, *max_exposures};
}

bool Setup_Screen::Start_Experiment() {
    Experiment_Settings& s = settings_;
    // 1. Clear.
    s.Consistent_First = s.Inconsistent_First = 0;
    s.Word_Samples = s.Picture_Samples = s.Word_Targets = s.Picture_Targets = 0;
    s.Min_Percent_Correct = 0;
    s.Max_Median_Latency = 0;
    s.Number_Of_Test_Blocks = s.Training_Block = 0;
    s.Incompatible_Task = s.Incompatible_Task_Sequence = 0;
    s.Latency_Feedback_Mode = 0;
    // 2. Training.
    if (Selected("Check1")) {
        s.Training_Block = 1;
        for (const char* o : {"Option1", "Option2", "Option9", "Option10", "Option11"})
            Deselect_Option(o);
    } else {
        s.Training_Block = 0;
    }
    // 3. Incompatible task.
    if (Selected("Check2")) {
        s.Training_Block = 0;
        s.Incompatible_Task = 1;
    } else {
        s.Incompatible_Task = 0;
    }
    // 4. Incompatible-task sequence.
    if (Selected("Check3")) {
        s.Incompatible_Task_Sequence = 1;
        s.Max_Run_Trial_Types_Option = s.Max_Run_Samples_Option = 0;
    } else {
        s.Incompatible_Task_Sequence = 0;
    }
    // 5. A1: every list must be filled to the same N, with both response options; anything else
    // would leave N undefined or a block half empty.
    if (Empty("S2C6_text_box") || !Stimuli_Fill_One_N() || Empty("Response1_text_box") ||
        Empty("Response2_text_box")) {
        Start_Alert("You must insert samples, response options, and targets!");
        return false;
    }
    // A double quote would split every record the text is written into.
    for (const auto& box : Texts_Start_Takes()) {
        if (Contains_Double_Quote(Text(box))) {
            Start_Alert("The text in \"" + Box_Label(box) +
                        "\" holds a double quote (\"), which the data files cannot hold. Please "
                        "remove it.");
            return false;
        }
    }
    // 6. A2.
    if (!Selected("Option14") && !Selected("Option15")) {
        Start_Alert("You must choose word or picture samples!");
        return false;
    }
    if (Selected("Option14")) s.Word_Samples = 1, s.Picture_Samples = 0;
    if (Selected("Option15")) s.Picture_Samples = 1, s.Word_Samples = 0;
    // 7. A3.
    if (!Selected("Option3") && !Selected("Option4")) {
        Start_Alert("You must choose word or picture targets!");
        return false;
    }
    if (Selected("Option3")) s.Word_Targets = 1, s.Picture_Targets = 0;
    if (Selected("Option4")) s.Picture_Targets = 1, s.Word_Targets = 0;
    // 8. A4.
    if (s.Training_Block == 0 && !Selected("Option1") && !Selected("Option2")) {
        Start_Alert("You must choose an experimental sequence!");
        return false;
    }
    if (Selected("Option1")) s.Consistent_First = 1;
    if (Selected("Option2")) s.Inconsistent_First = 1;
    // 9. A5.
    if (Empty("Max_Exposures_Box") || Empty("Max_Median_Latency_Box") ||
        Empty("Min_Percent_Correct_Box")) {
        Start_Alert("You must insert training/practice criteria!");
        return false;
    }
    // 10. A6.
    if (!Selected("Option12") && !Selected("Option13") && !Selected("Option16")) {
        Start_Alert("You must choose whether or not you want response latency feedback!");
        return false;
    }
    if (Selected("Option12")) s.Latency_Feedback_Mode = 0;
    if (Selected("Option13")) s.Latency_Feedback_Mode = 1;
    if (Selected("Option16")) s.Latency_Feedback_Mode = 2;
    // 11. The delay defaults to the maximum median latency.
    if (Empty("Latency_Feedback_Delay_Box"))
        (*this)["Latency_Feedback_Delay_Box"].Text = Text("Max_Median_Latency_Box");
    // 12. Practice blocks and raw summary.
    if (Selected("Option17")) s.No_Practice_Blocks = 0;
    if (Selected("Option18")) s.No_Practice_Blocks = 1;
    if (Selected("Option19")) s.Produce_Raw_Summary = 0;
    if (Selected("Option20")) s.Produce_Raw_Summary = 1;
    // The criteria must be numbers before anything reads them.
    const auto criteria = Read_Criteria();
    if (const auto* bad = std::get_if<std::string>(&criteria)) {
        Start_Alert("The practice criterion \"" + Box_Label(*bad) +
                    "\" must be a number. Please correct it.");
        return false;
    }
    const Criteria& entered = std::get<Criteria>(criteria);
    const std::string resources = experiment_.Config.Training_Resources_Address;
    // 13. W1.
    if (entered.Max_Median_Latency > 2500)
        Start_Alert(
            "Max median latency criteria should not normally be above 2500 in a normative "
            "population! If you are having trouble getting participants through these criteria "
            "please consult the training resources at " +
            resources + " or contact the KOLT's developers for advice.");
    // 14. W2.
    if (entered.Min_Percent_Correct < 75)
        Start_Alert(
            "Minimum accuracy criteria should be 80% or higher! If you are having trouble getting "
            "participants through these criteria please consult the training resources at " +
            resources + " or contact the KOLT's developers for advice.");
    // 15. A7.
    if (s.Latency_Feedback_Mode > 0 && Empty("Latency_Feedback_Message_Box")) {
        Start_Alert("You must provide a latency feedback message!");
        return false;
    }
    // A block's too-slow timer needs a delay it can run. With the training option the training
    // block is the only block, and it times its message by the median criterion: the delay box
    // is then never read, so its text cannot stop the experiment.
    if (s.Latency_Feedback_Mode > 0 && s.Training_Block == 0) {
        const auto delay = Parse_Decimal(Text("Latency_Feedback_Delay_Box"));
        if (!delay || *delay != std::floor(*delay) || *delay < 1 || *delay > 2147483647.0) {
            Start_Alert(
                "The latency feedback message delay must be a whole number of milliseconds from 1 "
                "to 2147483647. Please correct \"" +
                Box_Label("Latency_Feedback_Delay_Box") + "\".");
            return false;
        }
    }
    // 16. The criteria.
    s.Min_Percent_Correct = entered.Min_Percent_Correct;
    s.Max_Median_Latency = entered.Max_Median_Latency;
    s.Latency_Feedback_Delay = Text("Latency_Feedback_Delay_Box");
    s.Max_Exposures = entered.Max_Exposures;
    // 17. A8.
    if (!Selected("Option5") && !Selected("Option6") && !Selected("Check3")) {
        Start_Alert("You must set a maximum run of trial-types or samples!");
        return false;
    }
    // 18. A9.
    if (!Selected("Option7") && !Selected("Option8")) {
        Start_Alert(
            "You must set response options as fixed or moving (if latter, specify the maximum run "
            "for same positions!)");
        return false;
    }
    if (Selected("Option7")) s.Fixed_Positions = 1;
    if (Selected("Option8")) s.Fixed_Positions = 0;
    // 19. A10.
    if (s.Training_Block == 0 && !Selected("Option9") && !Selected("Option10") &&
        !Selected("Option11")) {
        Start_Alert("You must choose 2, 4, or 6 test blocks!");
        return false;
    }
    if (Selected("Option9")) s.Number_Of_Test_Blocks = 2;
    if (Selected("Option10")) s.Number_Of_Test_Blocks = 4;
    if (Selected("Option11")) s.Number_Of_Test_Blocks = 6;
    // 20. List texts.
    if ((*this)["Combo1"].Enabled) s.Max_Run_Trial_Types_Text = Text("Combo1");
    if ((*this)["Combo2"].Enabled) s.Max_Run_Samples_Text = Text("Combo2");
    if ((*this)["Combo3"].Enabled) s.Max_Position_Run_Text = Text("Combo3");
    // 21, 22. The run codes.
    for (const char* list : {"Combo1", "Combo2"}) {
        if (!(*this)[list].Enabled) continue;
        if (const auto code = List_Code(list, Text(list)))
            s.Max_Run_Setting = static_cast<std::int16_t>(*code);
    }
    if ((*this)["Combo3"].Enabled)
        if (const auto code = List_Code("Combo3", Text("Combo3"))) s.Max_Position_Run = *code;
    // 23 to 25. Texts, N and rules.
    Take_Texts();
    Decide_Number_Of_Samples();
    s.Consistent_Rule = Text("Consistent_Rule_Box");
    s.Inconsistent_Rule = Text("Inconsistent_Rule_Box");
    s.Latency_Feedback_Message = Text("Latency_Feedback_Message_Box");
    // 26, 27. The heads.
    const bool data_written =
        Write_Data_File_Header(experiment_, {Text("Combo1"), Text("Combo2"), Text("Combo3")});
    bool raw_written = true;
    if (s.Produce_Raw_Summary == 1) raw_written = Write_Raw_Summary_Header(experiment_);
    std::string unwritten;
    for (const auto& [written, file] :
         {std::pair{data_written, Data_File_Name}, std::pair{raw_written, Raw_Summary_File_Name}})
        if (!written)
            unwritten +=
                (unwritten.empty() ? "" : " and ") + experiment_.Files.Named_With_Reason(file);
    if (!unwritten.empty()) {
        experiment_.Outside.Alert_Boxes.Show(
            "Alert",
            "The head of " + unwritten +
                " could not be written yet. It is kept and will be written as soon as the file "
                "can be written.",
            Alert_Buttons::Ok);
    }
    // 28. On to the instruction screen.
    if (on_started_) on_started_();
    return true;
}

void Setup_Screen::Take_Texts() {
    Experiment_Settings& s = settings_;
    s.Subject_Name = Text("Subject_Name_Box");
    for (int r = 1; r <= 12; ++r) s.Sample1_Stimuli[r] = Text(Sample1_Box(r));
    for (int r = 1; r <= 12; ++r) s.Sample2_Stimuli[r] = Text(Sample2_Box(r));
    s.Response1_Option = Text("Response1_text_box");
    s.Response2_Option = Text("Response2_text_box");
    for (int r = 1; r <= 12; ++r) s.Target1_Stimuli[r] = Text(Target1_Box(r));
    for (int r = 1; r <= 12; ++r) s.Target2_Stimuli[r] = Text(Target2_Box(r));
}

void Setup_Screen::Decide_Number_Of_Samples() {
    Experiment_Settings& s = settings_;
    const auto empty = [&](int k) { return Text_Of(s.Target1_Stimuli[k]).empty(); };
    if (empty(7)) s.Number_Of_Samples = 6;
    if (empty(9) && !empty(7)) s.Number_Of_Samples = 8;
    if (empty(11) && !empty(9) && !empty(7)) s.Number_Of_Samples = 10;
    if (!empty(12)) s.Number_Of_Samples = 12;
}

}  // namespace kolt
