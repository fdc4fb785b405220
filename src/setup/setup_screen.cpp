#include "setup/setup_screen.h"

#include <algorithm>
#include <cmath>

#include "data/file_heads.h"
#include "model/number_text.h"
#include "platform/alerts.h"
#include "setup/settings_file.h"

namespace kolt {
namespace {

using namespace Setup_Controls;

constexpr std::int32_t Form_Grey = 0xC0C0C0;

// The three drop-down lists of the longest runs.
constexpr const char* Run_Lists[] = {Trial_Type_Run_List, Sample_Run_List, Position_Run_List};

}  // namespace

Setup_Screen::Setup_Screen(Experiment& experiment)
    : Screen("Form3", Form_Grey), experiment_(experiment), settings_(experiment.Settings) {
    Build_Controls();
}

void Setup_Screen::Load() {
    for (auto& c : Controls()) {
        if (c.Kind == Control_Kind::Option_Button || c.Kind == Control_Kind::Check_Box)
            c.Checked = false;
    }
    for (const char* list : Run_Lists) (*this)[list].Enabled = false;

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

    (*this)[Consistent_Rule_Box].Text = Text_Of(s.Consistent_Rule);
    (*this)[Inconsistent_Rule_Box].Text = Text_Of(s.Inconsistent_Rule);
    (*this)[Feedback_Message_Box].Text = Text_Of(s.Latency_Feedback_Message);

    s.No_Practice_Blocks = 0;
    s.Produce_Raw_Summary = 0;

    for (const char* list : Run_Lists) (*this)[list].Items = List_Items(list);
    for (const char* list : Run_Lists) (*this)[list].Text = "No maximum";
}

void Setup_Screen::Click(const std::string& name) {
    if (!Has(name)) return;
    Control& c = (*this)[name];
    if (!c.Enabled || !c.Visible) return;
    switch (c.Kind) {
        case Control_Kind::Option_Button:
            // A click always runs the handling, as a click on a selected option does.
            if (c.Checked)
                Option_Clicked(name);
            else
                Select_Option(name);
            break;
        case Control_Kind::Check_Box:
            c.Checked = !c.Checked;
            Check_Box_Clicked(name);
            break;
        default:
            if (name == Start_Button) Start_Experiment();
            if (name == Save_File_Button) Save_Settings_File(*this, experiment_);
            if (name == Load_File_Button) Load_Settings_File(*this, experiment_);
            break;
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
    static const std::pair<const char*, const char*> labels[] = {
        {Subject_Name_Box, "Subject Code"},
        {Left_Response_Box, "Left Response Option"},
        {Right_Response_Box, "Right Response Option"},
        {Consistent_Rule_Box, "Consistent Block rule"},
        {Inconsistent_Rule_Box, "Inconsistent block rule"},
        {Feedback_Message_Box, "Custom latency feedback message"},
        {Feedback_Delay_Box, "Custom latency feedback message delay"},
        {Min_Percent_Correct_Box, "Minimum Percent Correct"},
        {Max_Median_Latency_Box, "Maximum Median Latency"},
        {Max_Exposures_Box, "Max number of pairs of practice blocks"},
        {Trial_Type_Run_List, "Max Run of Trial-Types"},
        {Sample_Run_List, "Max Run of Samples"},
        {Position_Run_List, "Moving Positions (Set Max Run for Same Positions)"},
        {Save_File_Name_Box, "Save File name"},
        {Load_File_Name_Box, "Load File name"},
    };
    for (const auto& [name, label] : labels)
        if (box == name) return label;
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
    std::vector<std::string> boxes{Subject_Name_Box};
    for (int r = 1; r <= 12; ++r) boxes.push_back(Sample1_Box(r));
    for (int r = 1; r <= 12; ++r) boxes.push_back(Sample2_Box(r));
    boxes.push_back(Left_Response_Box);
    boxes.push_back(Right_Response_Box);
    for (int r = 1; r <= 12; ++r) boxes.push_back(Target1_Box(r));
    for (int r = 1; r <= 12; ++r) boxes.push_back(Target2_Box(r));
    for (const char* b :
         {Consistent_Rule_Box, Inconsistent_Rule_Box, Feedback_Message_Box, Feedback_Delay_Box,
          Trial_Type_Run_List, Sample_Run_List, Position_Run_List})
        boxes.push_back(b);
    return boxes;
}

std::variant<Setup_Screen::Criteria, std::string> Setup_Screen::Read_Criteria() const {
    const auto min_percent = Parse_Decimal(Text(Min_Percent_Correct_Box));
    if (!min_percent) return std::string(Min_Percent_Correct_Box);
    const auto max_median = Parse_Decimal(Text(Max_Median_Latency_Box));
    if (!max_median) return std::string(Max_Median_Latency_Box);
    const auto max_exposures = Parse_Int16(Text(Max_Exposures_Box));
    if (!max_exposures) return std::string(Max_Exposures_Box);
    return Criteria{*min_percent, *max_median, *max_exposures};
}

// START: the entries are checked and taken stage by stage, in the order a researcher reads the
// screen's alerts. The first entry that is missing or unusable stops START with an alert; the
// researcher corrects it and clicks START again.
bool Setup_Screen::Start_Experiment() {
    Take_Check_Boxes();
    if (!Take_Stimuli_And_Choices()) return false;
    if (!Check_Stimulus_Pictures()) return false;
    if (!Take_Criteria()) return false;
    if (!Take_Runs_Positions_And_Test_Blocks()) return false;
    Take_Texts();
    Decide_Number_Of_Samples();
    Write_File_Heads();
    // On to the instruction screen.
    if (on_started_) on_started_();
    return true;
}

// The choices START makes afresh are cleared, then the three check boxes are taken: the
// training block runs without pair order or test blocks, the incompatible task without the
// training block, and the incompatible task's sequence without maximum runs.
void Setup_Screen::Take_Check_Boxes() {
    Experiment_Settings& s = settings_;
    s.Consistent_First = s.Inconsistent_First = 0;
    s.Word_Samples = s.Picture_Samples = s.Word_Targets = s.Picture_Targets = 0;
    s.Min_Percent_Correct = 0;
    s.Max_Median_Latency = 0;
    s.Number_Of_Test_Blocks = s.Training_Block = 0;
    s.Incompatible_Task = s.Incompatible_Task_Sequence = 0;
    s.Latency_Feedback_Mode = 0;
    if (Selected(Training_Check)) {
        s.Training_Block = 1;
        for (const char* o : Training_Excluded_Options) Deselect_Option(o);
    } else {
        s.Training_Block = 0;
    }
    if (Selected(Incompatible_Task_Check)) {
        s.Training_Block = 0;
        s.Incompatible_Task = 1;
    } else {
        s.Incompatible_Task = 0;
    }
    if (Selected(Incompatible_Task_Sequence_Check)) {
        s.Incompatible_Task_Sequence = 1;
        s.Max_Run_Trial_Types_Option = s.Max_Run_Samples_Option = 0;
    } else {
        s.Incompatible_Task_Sequence = 0;
    }
}

// The stimuli, the kinds of samples and targets, the pair order, the presence of the practice
// criteria and the feedback choice, then the options that cannot be missing.
bool Setup_Screen::Take_Stimuli_And_Choices() {
    Experiment_Settings& s = settings_;
    // Every list must be filled to the same N (6, 8, 10 or 12, so at least the sixth target of
    // the second list), with both response options; anything else would leave N undefined or a
    // block half empty.
    if (Empty(Target2_Box(6)) || !Stimuli_Fill_One_N() || Empty(Left_Response_Box) ||
        Empty(Right_Response_Box)) {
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
    if (!Selected(Word_Samples_Option) && !Selected(Picture_Samples_Option)) {
        Start_Alert("You must choose word or picture samples!");
        return false;
    }
    if (Selected(Word_Samples_Option)) s.Word_Samples = 1, s.Picture_Samples = 0;
    if (Selected(Picture_Samples_Option)) s.Picture_Samples = 1, s.Word_Samples = 0;
    if (!Selected(Word_Targets_Option) && !Selected(Picture_Targets_Option)) {
        Start_Alert("You must choose word or picture targets!");
        return false;
    }
    if (Selected(Word_Targets_Option)) s.Word_Targets = 1, s.Picture_Targets = 0;
    if (Selected(Picture_Targets_Option)) s.Picture_Targets = 1, s.Word_Targets = 0;
    // The training block runs alone and needs no pair order.
    if (s.Training_Block == 0 && !Selected(Consistent_First_Option) &&
        !Selected(Inconsistent_First_Option)) {
        Start_Alert("You must choose an experimental sequence!");
        return false;
    }
    if (Selected(Consistent_First_Option)) s.Consistent_First = 1;
    if (Selected(Inconsistent_First_Option)) s.Inconsistent_First = 1;
    if (Empty(Max_Exposures_Box) || Empty(Max_Median_Latency_Box) ||
        Empty(Min_Percent_Correct_Box)) {
        Start_Alert("You must insert training/practice criteria!");
        return false;
    }
    if (!Selected(No_Feedback_Option) && !Selected(Feedback_Option) &&
        !Selected(Feedback_From_Second_Pair_Option)) {
        Start_Alert("You must choose whether or not you want response latency feedback!");
        return false;
    }
    if (Selected(No_Feedback_Option)) s.Latency_Feedback_Mode = 0;
    if (Selected(Feedback_Option)) s.Latency_Feedback_Mode = 1;
    if (Selected(Feedback_From_Second_Pair_Option)) s.Latency_Feedback_Mode = 2;
    // The delay defaults to the maximum median latency.
    if (Empty(Feedback_Delay_Box)) (*this)[Feedback_Delay_Box].Text = Text(Max_Median_Latency_Box);
    // Practice blocks and the raw summary: with neither option selected the setting stays.
    if (Selected(Practice_Blocks_Option)) s.No_Practice_Blocks = 0;
    if (Selected(No_Practice_Blocks_Option)) s.No_Practice_Blocks = 1;
    if (Selected(No_Raw_Summary_Option)) s.Produce_Raw_Summary = 0;
    if (Selected(Raw_Summary_Option)) s.Produce_Raw_Summary = 1;
    return true;
}

// A picture stimulus is shown from its file, decoded. What a picture takes decoded, and how
// long, is known only by decoding it (a small file can claim a small picture around a huge one,
// or take seconds to decode), so every picture is tried in a bounded check, which decodes those
// that come through now, before any block is due. Every file a stimulus names must come
// through: one that is missing, cannot be read, holds no picture or could not be decoded stops
// START, as an empty box in its place would show the participant nothing where a stimulus was
// due while the data file records an answer to it. Only an empty stimulus text names no file.
bool Setup_Screen::Check_Stimulus_Pictures() {
    const Experiment_Settings& s = settings_;
    std::vector<std::string> boxes;
    const auto add = [&](bool pictures, std::string (*box_of)(int)) {
        for (int r = 1; r <= 12 && pictures; ++r) boxes.push_back(box_of(r));
    };
    add(s.Picture_Samples == 1, Sample1_Box);
    add(s.Picture_Samples == 1, Sample2_Box);
    add(s.Picture_Targets == 1, Target1_Box);
    add(s.Picture_Targets == 1, Target2_Box);
    std::vector<std::string> paths;
    std::vector<std::string> boxes_of_paths;
    for (const auto& box : boxes) {
        const std::string& path = Text(box);
        if (path.empty() || std::find(paths.begin(), paths.end(), path) != paths.end()) continue;
        paths.push_back(path);
        boxes_of_paths.push_back(box);
    }
    if (paths.empty()) return true;
    const std::vector<Picture_Result> results = experiment_.Outside.Pictures.Try(paths);
    const auto megabytes = [](std::uint64_t bytes) {
        return std::to_string((bytes + (1 << 20) - 1) >> 20);
    };
    for (std::size_t i = 0; i < results.size() && i < paths.size(); ++i) {
        const Picture_Result& r = results[i];
        // "x.png" in "Sample 1, box 3"
        const std::string named =
            Quoted_In_Alert(paths[i]) + " in \"" + Box_Label(boxes_of_paths[i]) + "\"";
        const std::string limit = megabytes(Max_Decoded_Picture_Bytes);
        switch (r.Outcome) {
            case Picture_Outcome::Shown:
                continue;
            case Picture_Outcome::Missing:
                Start_Alert("The picture " + named +
                            " was not found. Please check its name (a name that does not begin "
                            "with / is looked for from the working folder).");
                return false;
            case Picture_Outcome::Unreadable:
                Start_Alert("The picture " + named +
                            " cannot be read: it is no regular file, or KOLT may not read it. "
                            "Please check its name.");
                return false;
            case Picture_Outcome::File_Too_Large:
                Start_Alert("The picture " + named + " is a file of " + megabytes(r.File_Bytes) +
                            " MB, larger than the " + megabytes(Max_Picture_File_Bytes) +
                            " MB a picture file may be. Please save it smaller (as JPEG, say).");
                return false;
            case Picture_Outcome::No_Picture:
                Start_Alert("The picture " + named +
                            " holds no picture KOLT can read. Please save it as PNG or JPEG.");
                return false;
            case Picture_Outcome::Too_Large: {
                // Its size is quoted only where its check knows it: a header's may be untrue.
                const std::string pixels = r.Width > 0 && r.Height > 0
                                               ? " is " + std::to_string(r.Width) + " x " +
                                                     std::to_string(r.Height) + " pixels"
                                               : "";
                if (pixels.empty())
                    Start_Alert("The picture " + named + " takes more memory to decode than the " +
                                limit + " MB a picture may take. Please use a smaller picture.");
                else if (r.Decoded_Bytes > 0)
                    // Decoded whole before it is fitted to its box, where a JPEG, or a PNG read
                    // a row at a time, is decoded at about the box's size: only a form it is
                    // not, and one that keeps its transparent parts, is named.
                    Start_Alert("The picture " + named + pixels + ": decoded, it would take " +
                                megabytes(r.Decoded_Bytes) + " MB, more than the " + limit +
                                " MB a picture may take. Please save it smaller" +
                                (r.Decoded_To_Size ? "."
                                 : r.Transparent
                                     ? ", or as a PNG that is not interlaced, which KOLT reads "
                                       "a row at a time."
                                     : ", or as a JPEG, which KOLT decodes at the size it is "
                                       "shown."));
                else
                    // Its decoder ran out of the check's room while it decoded it.
                    Start_Alert("The picture " + named + pixels +
                                ": decoding it takes more memory than KOLT gives a picture (a "
                                "progressive JPEG is held whole while it is decoded). Please save "
                                "it smaller, or as a JPEG that is not progressive.");
                return false;
            }
            case Picture_Outcome::Too_Many_Pixels: {
                const Picture_Kind_Bound& bound = Bound_Of(r.Kind);
                Start_Alert("The picture " + named + " is " + std::to_string(r.Width) + " x " +
                            std::to_string(r.Height) + " pixels, more than the " +
                            std::to_string(bound.Pixels() / 1'000'000) + " megapixels (" +
                            std::to_string(bound.Side) + " x " + std::to_string(bound.Side) +
                            ") KOLT decodes of " + bound.Name + ", " + bound.Why +
                            ". Please save it smaller.");
                return false;
            }
            case Picture_Outcome::Too_Slow:
                Start_Alert("The picture " + named +
                            " takes too long to decode. Please use a smaller picture.");
                return false;
            case Picture_Outcome::Not_Decoded:
                Start_Alert("The picture " + named +
                            " could not be decoded: its file may be damaged or cut short. Please "
                            "save the picture again, or use another one.");
                return false;
            case Picture_Outcome::Not_Checked:
                Start_Alert("KOLT could not check the picture " + named + ": " + r.Reason + ".");
                return false;
        }
    }
    return true;
}

// The practice criteria must be numbers; criteria far from a normative population's bring an
// advisory alert and START goes on. Then the feedback message and its delay.
bool Setup_Screen::Take_Criteria() {
    Experiment_Settings& s = settings_;
    const auto criteria = Read_Criteria();
    if (const auto* bad = std::get_if<std::string>(&criteria)) {
        Start_Alert("The practice criterion \"" + Box_Label(*bad) +
                    "\" must be a number. Please correct it.");
        return false;
    }
    const Criteria& entered = std::get<Criteria>(criteria);
    const std::string resources = experiment_.Config.Training_Resources_Address;
    // Advice only: criteria looser than a normative population needs (a median above 2500 ms,
    // an accuracy below 75%) bring an alert, and START goes on.
    if (entered.Max_Median_Latency > 2500)
        Start_Alert(
            "Max median latency criteria should not normally be above 2500 in a normative "
            "population! If you are having trouble getting participants through these criteria "
            "please consult the training resources at " +
            resources + " or contact the KOLT's developers for advice.");
    if (entered.Min_Percent_Correct < 75)
        Start_Alert(
            "Minimum accuracy criteria should be 80% or higher! If you are having trouble getting "
            "participants through these criteria please consult the training resources at " +
            resources + " or contact the KOLT's developers for advice.");
    if (s.Latency_Feedback_Mode > 0 && Empty(Feedback_Message_Box)) {
        Start_Alert("You must provide a latency feedback message!");
        return false;
    }
    // A block's too-slow timer needs a delay it can run. With the training option the training
    // block is the only block, and it times its message by the median criterion: the delay box
    // is then never read, so its text cannot stop the experiment.
    if (s.Latency_Feedback_Mode > 0 && s.Training_Block == 0) {
        const auto delay = Parse_Decimal(Text(Feedback_Delay_Box));
        if (!delay || *delay != std::floor(*delay) || *delay < 1 || *delay > 2147483647.0) {
            Start_Alert(
                "The latency feedback message delay must be a whole number of milliseconds from 1 "
                "to 2147483647. Please correct \"" +
                Box_Label(Feedback_Delay_Box) + "\".");
            return false;
        }
    }
    s.Min_Percent_Correct = entered.Min_Percent_Correct;
    s.Max_Median_Latency = entered.Max_Median_Latency;
    s.Latency_Feedback_Delay = Text(Feedback_Delay_Box);
    s.Max_Exposures = entered.Max_Exposures;
    return true;
}

// A maximum run (unless the incompatible task's sequence sets the runs), fixed or moving
// positions, and the number of test blocks (unless the training block runs alone); then the
// lists' texts and the codes they stand for, from the lists that are in use.
bool Setup_Screen::Take_Runs_Positions_And_Test_Blocks() {
    Experiment_Settings& s = settings_;
    if (!Selected(Trial_Type_Run_Option) && !Selected(Sample_Run_Option) &&
        !Selected(Incompatible_Task_Sequence_Check)) {
        Start_Alert("You must set a maximum run of trial-types or samples!");
        return false;
    }
    if (!Selected(Fixed_Positions_Option) && !Selected(Moving_Positions_Option)) {
        Start_Alert(
            "You must set response options as fixed or moving (if latter, specify the maximum run "
            "for same positions!)");
        return false;
    }
    if (Selected(Fixed_Positions_Option)) s.Fixed_Positions = 1;
    if (Selected(Moving_Positions_Option)) s.Fixed_Positions = 0;
    if (s.Training_Block == 0 && !Selected(Two_Test_Blocks_Option) &&
        !Selected(Four_Test_Blocks_Option) && !Selected(Six_Test_Blocks_Option)) {
        Start_Alert("You must choose 2, 4, or 6 test blocks!");
        return false;
    }
    if (Selected(Two_Test_Blocks_Option)) s.Number_Of_Test_Blocks = 2;
    if (Selected(Four_Test_Blocks_Option)) s.Number_Of_Test_Blocks = 4;
    if (Selected(Six_Test_Blocks_Option)) s.Number_Of_Test_Blocks = 6;
    // A list in use must hold one of its items: a typed text ("7", or "2 " that shows as "2")
    // would be written into the file heads while the run went by another limit.
    for (const char* list : Run_Lists) {
        if ((*this)[list].Enabled && !List_Code(list, Text(list))) {
            Start_Alert("The text " + Quoted_In_Alert(Text(list)) + " in \"" + Box_Label(list) +
                        "\" is not one of its choices. Please choose one from the list.");
            return false;
        }
    }
    if ((*this)[Trial_Type_Run_List].Enabled)
        s.Max_Run_Trial_Types_Text = Text(Trial_Type_Run_List);
    if ((*this)[Sample_Run_List].Enabled) s.Max_Run_Samples_Text = Text(Sample_Run_List);
    if ((*this)[Position_Run_List].Enabled) s.Max_Position_Run_Text = Text(Position_Run_List);
    // Only one of the two run lists is enabled.
    for (const char* list : {Trial_Type_Run_List, Sample_Run_List})
        if ((*this)[list].Enabled)
            s.Max_Run_Setting = static_cast<std::int16_t>(*List_Code(list, Text(list)));
    if ((*this)[Position_Run_List].Enabled)
        s.Max_Position_Run = *List_Code(Position_Run_List, Text(Position_Run_List));
    return true;
}

// The heads of the data file and, when asked for, of the raw latency summary. A head that
// cannot be written yet is kept and written later; the researcher is told which.
void Setup_Screen::Write_File_Heads() {
    Experiment_Settings& s = settings_;
    const bool data_written = Write_Data_File_Header(
        experiment_, {Text(Trial_Type_Run_List), Text(Sample_Run_List), Text(Position_Run_List)});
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
}

void Setup_Screen::Take_Texts() {
    Experiment_Settings& s = settings_;
    s.Subject_Name = Text(Subject_Name_Box);
    for (int r = 1; r <= 12; ++r) s.Sample1_Stimuli[r] = Text(Sample1_Box(r));
    for (int r = 1; r <= 12; ++r) s.Sample2_Stimuli[r] = Text(Sample2_Box(r));
    s.Response1_Option = Text(Left_Response_Box);
    s.Response2_Option = Text(Right_Response_Box);
    for (int r = 1; r <= 12; ++r) s.Target1_Stimuli[r] = Text(Target1_Box(r));
    for (int r = 1; r <= 12; ++r) s.Target2_Stimuli[r] = Text(Target2_Box(r));
    s.Consistent_Rule = Text(Consistent_Rule_Box);
    s.Inconsistent_Rule = Text(Inconsistent_Rule_Box);
    s.Latency_Feedback_Message = Text(Feedback_Message_Box);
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
