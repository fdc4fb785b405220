#include "setup/settings_file.h"

#include <array>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/number_text.h"
#include "model/record_reader.h"
#include "platform/alerts.h"
#include "platform/text_files.h"
#include "setup/setup_screen.h"

namespace kolt {
namespace {

using namespace Setup_Controls;

// The 75 fields of the file in their order. One list serves both directions, so the writer
// and the reader can never disagree about where an item stands.
template <typename Settings, typename Visit>
void For_Each_Item(Settings& s, Visit&& visit) {
    for (int k = 1; k <= 12; ++k) visit(s.Sample1_Stimuli[k]);
    for (int k = 1; k <= 12; ++k) visit(s.Sample2_Stimuli[k]);
    visit(s.Response1_Option);
    visit(s.Response2_Option);
    for (int k = 1; k <= 12; ++k) visit(s.Target1_Stimuli[k]);
    for (int k = 1; k <= 12; ++k) visit(s.Target2_Stimuli[k]);
    visit(s.Consistent_First);
    visit(s.Inconsistent_First);
    visit(s.Word_Samples);
    visit(s.Picture_Samples);
    visit(s.Word_Targets);
    visit(s.Picture_Targets);
    visit(s.Max_Run_Trial_Types_Option);
    visit(s.Max_Run_Samples_Option);
    visit(s.Min_Percent_Correct);
    visit(s.Max_Median_Latency);
    visit(s.Max_Exposures);
    visit(s.Max_Run_Setting);
    visit(s.Fixed_Positions);
    visit(s.Max_Position_Run);
    visit(s.Number_Of_Test_Blocks);
    visit(s.Training_Block);
    visit(s.Incompatible_Task);
    visit(s.Incompatible_Task_Sequence);
    visit(s.Latency_Feedback_Mode);
    visit(s.Consistent_Rule);
    visit(s.Inconsistent_Rule);
    visit(s.Latency_Feedback_Message);
    visit(s.Latency_Feedback_Delay);
    visit(s.No_Practice_Blocks);
    visit(s.Produce_Raw_Summary);
}

// Items whose box shows nothing when the file left them unset.
constexpr int Min_Percent_Item = 59;
constexpr int Max_Median_Item = 60;
constexpr int Max_Exposures_Item = 61;

// The text fields of the file with the boxes they are taken from and shown in.
std::vector<std::pair<Setting_Text*, std::string>> Text_Boxes(Experiment_Settings& s) {
    std::vector<std::pair<Setting_Text*, std::string>> boxes;
    for (int r = 1; r <= 12; ++r)
        boxes.emplace_back(&s.Sample1_Stimuli[r], Setup_Screen::Sample1_Box(r));
    for (int r = 1; r <= 12; ++r)
        boxes.emplace_back(&s.Sample2_Stimuli[r], Setup_Screen::Sample2_Box(r));
    boxes.emplace_back(&s.Response1_Option, Left_Response_Box);
    boxes.emplace_back(&s.Response2_Option, Right_Response_Box);
    for (int r = 1; r <= 12; ++r)
        boxes.emplace_back(&s.Target1_Stimuli[r], Setup_Screen::Target1_Box(r));
    for (int r = 1; r <= 12; ++r)
        boxes.emplace_back(&s.Target2_Stimuli[r], Setup_Screen::Target2_Box(r));
    boxes.emplace_back(&s.Consistent_Rule, Consistent_Rule_Box);
    boxes.emplace_back(&s.Inconsistent_Rule, Inconsistent_Rule_Box);
    boxes.emplace_back(&s.Latency_Feedback_Message, Feedback_Message_Box);
    boxes.emplace_back(&s.Latency_Feedback_Delay, Feedback_Delay_Box);
    return boxes;
}

// Puts one record's items into the fields. An unset number is 0 (as an unset value counts
// in every test the screen makes); an unset text stays unset. Returns the number (1 to 75) of
// the first item that cannot be read as what its field holds; the fields are then partly set.
std::optional<int> Put_Items(Experiment_Settings& s, const std::vector<Item>& items,
                             std::array<bool, Settings_File_Items + 1>& unset) {
    int k = 0;
    std::optional<int> bad;
    For_Each_Item(s, [&](auto& field) {
        const Item& item = items[static_cast<std::size_t>(k)];
        ++k;
        if (bad) return;
        using Field = std::remove_reference_t<decltype(field)>;
        const bool is_unset = std::holds_alternative<Unset_Item>(item.Get());
        unset[static_cast<std::size_t>(k)] = is_unset;
        const auto number = Number_Of(item);
        if constexpr (std::is_same_v<Field, Setting_Text>) {
            if (const auto* text = std::get_if<std::string>(&item.Get()))
                field = *text;
            else if (number)
                field = Format_Item(item);  // a bare number in a text box's place
            else
                field.reset();
        } else if (is_unset) {
            field = 0;
        } else if (!number) {
            bad = k;
        } else if constexpr (std::is_same_v<Field, double>) {
            field = *number;
        } else if constexpr (std::is_same_v<Field, std::int16_t>) {
            const double rounded = std::nearbyint(*number);  // a half to the even one
            if (rounded < -32768.0 || rounded > 32767.0)
                bad = k;
            else
                field = static_cast<std::int16_t>(rounded);
        } else {
            static_assert(std::is_same_v<Field, int>);
            if (*number != std::floor(*number) ||
                std::fabs(*number) > std::numeric_limits<int>::max())
                bad = k;
            else
                field = static_cast<int>(*number);
        }
    });
    return bad;
}

// Sets the screen from the fields that one record has just filled.
void Show_Record(Setup_Screen& screen, Experiment_Settings& s,
                 const std::array<bool, Settings_File_Items + 1>& unset) {
    const auto select_if = [&](bool condition, const char* option) {
        if (condition) screen.Select_Option(option);
    };
    // The stimulus and response option boxes.
    const auto boxes = Text_Boxes(s);
    for (std::size_t i = 0; i < 50; ++i) screen[boxes[i].second].Text = Text_Of(*boxes[i].first);
    // Pair order and kinds of stimuli; with both order flags at 1 the second wins.
    select_if(s.Consistent_First == 1, Consistent_First_Option);
    select_if(s.Inconsistent_First == 1, Inconsistent_First_Option);
    select_if(s.Word_Samples == 1, Word_Samples_Option);
    select_if(s.Picture_Samples == 1, Picture_Samples_Option);
    select_if(s.Word_Targets == 1, Word_Targets_Option);
    select_if(s.Picture_Targets == 1, Picture_Targets_Option);
    // The run options, the trial-type one first.
    if (s.Max_Run_Trial_Types_Option == 1) {
        screen.Select_Option(Trial_Type_Run_Option);
        screen.Deselect_Option(Sample_Run_Option);
        s.Max_Run_Samples_Option = 0;
    }
    if (s.Max_Run_Samples_Option == 1) {
        screen.Select_Option(Sample_Run_Option);
        screen.Deselect_Option(Trial_Type_Run_Option);
        s.Max_Run_Trial_Types_Option = 0;
    }
    // The criteria, a whole number without a decimal point.
    screen[Min_Percent_Correct_Box].Text =
        unset[Min_Percent_Item] ? "" : Format_Number(s.Min_Percent_Correct);
    screen[Max_Median_Latency_Box].Text =
        unset[Max_Median_Item] ? "" : Format_Number(s.Max_Median_Latency);
    screen[Max_Exposures_Box].Text =
        unset[Max_Exposures_Item] ? "" : std::to_string(s.Max_Exposures);
    // The rule, message and delay boxes.
    for (std::size_t i = 50; i < boxes.size(); ++i)
        screen[boxes[i].second].Text = Text_Of(*boxes[i].first);
    // Feedback.
    select_if(s.Latency_Feedback_Mode == 0, No_Feedback_Option);
    select_if(s.Latency_Feedback_Mode == 1, Feedback_Option);
    select_if(s.Latency_Feedback_Mode == 2, Feedback_From_Second_Pair_Option);
    // Positions; the options' handling sets Fixed_Positions to the same value.
    if (s.Fixed_Positions == 1) {
        screen.Select_Option(Fixed_Positions_Option);
        screen.Deselect_Option(Moving_Positions_Option);
    } else if (s.Fixed_Positions == 0) {
        screen.Deselect_Option(Fixed_Positions_Option);
        screen.Select_Option(Moving_Positions_Option);
    }
    // The three lists show the item of their code; a code of no item leaves the list as it is.
    const auto show_item = [&](const char* list, int code) {
        if (const auto item = Setup_Screen::List_Item(list, code)) screen[list].Text = *item;
    };
    if (s.Max_Run_Trial_Types_Option == 1) show_item(Trial_Type_Run_List, s.Max_Run_Setting);
    if (s.Max_Run_Samples_Option == 1) show_item(Sample_Run_List, s.Max_Run_Setting);
    if (s.Fixed_Positions == 0) show_item(Position_Run_List, s.Max_Position_Run);
    // Test blocks.
    select_if(s.Number_Of_Test_Blocks == 2, Two_Test_Blocks_Option);
    select_if(s.Number_Of_Test_Blocks == 4, Four_Test_Blocks_Option);
    select_if(s.Number_Of_Test_Blocks == 6, Six_Test_Blocks_Option);
    // The check boxes, each with its handling and, when checked, its confirmation.
    for (const auto& [flag, box] :
         {std::pair{&s.Training_Block, Training_Check},
          std::pair{&s.Incompatible_Task, Incompatible_Task_Check},
          std::pair{&s.Incompatible_Task_Sequence, Incompatible_Task_Sequence_Check}}) {
        if (*flag == 1) screen.Set_Checked(box, true);
        if (*flag == 0) screen.Set_Checked(box, false);
    }
    // Practice blocks and raw summary.
    select_if(s.No_Practice_Blocks == 0, Practice_Blocks_Option);
    select_if(s.No_Practice_Blocks == 1, No_Practice_Blocks_Option);
    select_if(s.Produce_Raw_Summary == 0, No_Raw_Summary_Option);
    select_if(s.Produce_Raw_Summary == 1, Raw_Summary_Option);
}

}  // namespace

Record Settings_File_Record(const Experiment_Settings& settings) {
    Record record;
    For_Each_Item(settings, [&](const auto& field) { record.emplace_back(field); });
    return record;
}

bool Save_Settings_File(Setup_Screen& screen, Experiment& experiment) {
    Experiment_Settings& s = experiment.Settings;
    const auto alert = [&](const std::string& text) {
        experiment.Outside.Alert_Boxes.Show("Alert", text, Alert_Buttons::Ok);
    };
    const auto text = [&](const std::string& box) -> const std::string& {
        return screen[box].Text;
    };
    const auto selected = [&](const char* option) { return screen[option].Checked; };
    const std::string name = text(Save_File_Name_Box);

    // Refused before anything changes: a double quote would shift every later item when the
    // file is read back, and the criteria must be numbers.
    const auto boxes = Text_Boxes(s);
    for (const auto& [field, box] : boxes) {
        if (Contains_Double_Quote(text(box))) {
            alert("The text in \"" + screen.Box_Label(box) +
                  "\" holds a double quote (\"), which a settings file cannot hold. Please remove "
                  "it; "
                  "nothing was saved.");
            return false;
        }
    }
    const auto criteria = screen.Read_Criteria();
    if (const auto* bad = std::get_if<std::string>(&criteria)) {
        alert("The practice criterion \"" + screen.Box_Label(*bad) +
              "\" must be a number before the settings can be saved; nothing was saved.");
        return false;
    }
    const Setup_Screen::Criteria& entered = std::get<Setup_Screen::Criteria>(criteria);

    // The texts: stimuli, response options, rules, feedback message and delay.
    for (const auto& [field, box] : boxes) *field = text(box);
    // Order, kinds, runs and positions; options of which none is selected leave their fields
    // as they were.
    if (selected(Consistent_First_Option)) s.Consistent_First = 1, s.Inconsistent_First = 0;
    if (selected(Inconsistent_First_Option)) s.Inconsistent_First = 1, s.Consistent_First = 0;
    if (selected(Word_Samples_Option)) s.Word_Samples = 1, s.Picture_Samples = 0;
    if (selected(Picture_Samples_Option)) s.Picture_Samples = 1, s.Word_Samples = 0;
    if (selected(Word_Targets_Option)) s.Word_Targets = 1, s.Picture_Targets = 0;
    if (selected(Picture_Targets_Option)) s.Picture_Targets = 1, s.Word_Targets = 0;
    if (selected(Trial_Type_Run_Option))
        s.Max_Run_Trial_Types_Option = 1, s.Max_Run_Samples_Option = 0;
    if (selected(Sample_Run_Option)) s.Max_Run_Samples_Option = 1, s.Max_Run_Trial_Types_Option = 0;
    if (selected(Fixed_Positions_Option)) s.Fixed_Positions = 1;
    if (selected(Moving_Positions_Option)) s.Fixed_Positions = 0;
    // The criteria.
    s.Min_Percent_Correct = entered.Min_Percent_Correct;
    s.Max_Median_Latency = entered.Max_Median_Latency;
    s.Max_Exposures = entered.Max_Exposures;
    // Feedback, practice blocks and raw summary.
    if (selected(No_Feedback_Option)) s.Latency_Feedback_Mode = 0;
    if (selected(Feedback_Option)) s.Latency_Feedback_Mode = 1;
    if (selected(Feedback_From_Second_Pair_Option)) s.Latency_Feedback_Mode = 2;
    if (selected(Practice_Blocks_Option)) s.No_Practice_Blocks = 0;
    if (selected(No_Practice_Blocks_Option)) s.No_Practice_Blocks = 1;
    if (selected(No_Raw_Summary_Option)) s.Produce_Raw_Summary = 0;
    if (selected(Raw_Summary_Option)) s.Produce_Raw_Summary = 1;
    // The run codes; a list whose text is none of its items leaves its code as it was.
    const auto code_of = [&](const char* list) -> std::optional<int> {
        if (!screen[list].Enabled) return std::nullopt;
        return Setup_Screen::List_Code(list, text(list));
    };
    if (s.Max_Run_Trial_Types_Option == 1)
        if (const auto code = code_of(Trial_Type_Run_List))
            s.Max_Run_Setting = static_cast<std::int16_t>(*code);
    if (s.Max_Run_Samples_Option == 1)
        if (const auto code = code_of(Sample_Run_List))
            s.Max_Run_Setting = static_cast<std::int16_t>(*code);
    if (const auto code = code_of(Position_Run_List)) s.Max_Position_Run = *code;
    // Test blocks and the check boxes.
    if (selected(Two_Test_Blocks_Option)) s.Number_Of_Test_Blocks = 2;
    if (selected(Four_Test_Blocks_Option)) s.Number_Of_Test_Blocks = 4;
    if (selected(Six_Test_Blocks_Option)) s.Number_Of_Test_Blocks = 6;
    s.Training_Block = selected(Training_Check) ? 1 : 0;
    s.Incompatible_Task = selected(Incompatible_Task_Check) ? 1 : 0;
    s.Incompatible_Task_Sequence = selected(Incompatible_Task_Sequence_Check) ? 1 : 0;
    // The file holds this one record and nothing else.
    const Write_Result written =
        experiment.Outside.Files.Replace(name, Format_Record(Settings_File_Record(s)));
    if (!written) {
        alert("The settings file " + Quoted_In_Alert(name) + " could not be written (" +
              written.Reason + "); nothing was saved.");
        return false;
    }
    return true;
}

bool Load_Settings_File(Setup_Screen& screen, Experiment& experiment) {
    const std::string name = screen[Load_File_Name_Box].Text;
    const auto alert = [&](const std::string& text) {
        experiment.Outside.Alert_Boxes.Show(
            "Alert", "The settings file " + Quoted_In_Alert(name) + " " + text, Alert_Buttons::Ok);
        return false;
    };
    const Text_File file = Read_Text_File(experiment.Outside.Files, name);
    if (file.Refused) return alert(Refusal_Words(*file.Refused) + "; nothing was loaded.");

    // Every record is read and checked before the first is applied: a malformed file is
    // applied not at all rather than in part. The check keeps one record at a time, and the
    // records are read again to be applied, so memory does not grow with their number.
    const auto for_each_record = [&](const auto& use) -> bool {
        Record_Reader reader(file.Text);
        std::vector<Item> items;
        for (int record = 1; !reader.At_End(); ++record) {
            items.clear();
            while (items.size() < Settings_File_Items && !reader.At_End()) {
                const auto item = reader.Next();
                if (!item)
                    return alert("cannot be read: item " + std::to_string(items.size() + 1) +
                                 " of record " + std::to_string(record) +
                                 " is neither a text in double quotes nor a number; nothing "
                                 "was loaded.");
                items.push_back(*item);
            }
            if (items.size() < Settings_File_Items)
                return alert("is not a complete settings file: record " + std::to_string(record) +
                             " holds " + std::to_string(items.size()) +
                             " of its 75 items; nothing was loaded.");
            if (!use(items, record)) return false;
        }
        return true;
    };
    const bool all_readable = for_each_record([&](const std::vector<Item>& items, int record) {
        Experiment_Settings scratch;
        std::array<bool, Settings_File_Items + 1> unset{};
        if (const auto bad = Put_Items(scratch, items, unset))
            return alert("cannot be read: item " + std::to_string(*bad) + " of record " +
                         std::to_string(record) +
                         " is not the number it should be; nothing was loaded.");
        return true;
    });
    if (!all_readable) return false;
    return for_each_record([&](const std::vector<Item>& items, int) {
        std::array<bool, Settings_File_Items + 1> unset{};
        Put_Items(experiment.Settings, items, unset);
        Show_Record(screen, experiment.Settings, unset);
        return true;
    });
}

}  // namespace kolt
