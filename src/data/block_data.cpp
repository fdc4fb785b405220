#include "data/block_data.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>

#include "block/block_screen_parameters.h"
#include "model/experiment.h"
#include "model/output_files.h"

namespace kolt {
namespace {

// The four trial types as the data section names them; index = Trial_Type.
struct Type_Texts {
    int Sample_Set;
    int First_Target_Number;  // 1: the first target list, 13: the second
    const char* Type_List_Words;
    const char* Group_Heading;
    const char* Adjusted_Mean_Label;
    const char* Log_Mean_Label;
    const char* Raw_Mean_Label;
    const char* Pair_Listing_Heading;
};

constexpr std::array<Type_Texts, Trial_Type_Count + 1> Types = {{
    {},
    {1, 1, "Sample1-Consistent:", "Sample 1 with Consistent Targets:",
     "Adjusted Mean for Sample1 with Consistent Target: ",
     "Mean Adjusted Latency Log for Sample 1 with Consistent_Target: ",
     "Raw Mean Latency for Sample1 with Consistent Target: ", "Sample 1 Consistent Targets:"},
    {1, 13, "Sample1-Inconsistent:", "Sample 1 with Inconsistent Targets:",
     "Adjusted Mean for Sample1 with Inconsistent Target: ",
     "Mean Adjusted Latency Log for Sample 1 with Inconsistent_Target: ",
     "Raw Mean Latency for Sample1 with Inconsistent Target: ", "Sample 1 Inconsistent Targets:"},
    {2, 1, "Sample2-Inconsistent:", "Sample 2 with Inconsistent Targets:",
     "Adjusted Mean for Sample2 with Inconsistent Target: ",
     "Mean Adjusted Latency Log for Sample 2 with Inconsistent_Target: ",
     "Raw Mean Latency for Sample2 with Inconsistent Target: ", "Sample 2 Inconsistent Targets:"},
    {2, 13, "Sample2-Consistent:", "Sample 2 with Consistent Targets:",
     "Adjusted Mean for Sample2 with Consistent Target: ",
     "Mean Adjusted Latency Log for Sample 2 with Consistent_Target: ",
     "Raw Mean Latency for Sample2 with Consistent Target: ", "Sample 2 Consistent Targets:"},
}};

constexpr std::array<int, Trial_Type_Count> Type_Order = {1, 2, 3, 4};
// The adjusted and raw sections write their type means with the sample-2 types swapped.
constexpr std::array<int, Trial_Type_Count> Mean_Line_Order = {1, 2, 4, 3};

// A value per sample set and target number: slot (s, k) at 24 (s - 1) + k - 1, in the order
// (1, 1) .. (1, 24), (2, 1) .. (2, 24). 0 where no trial was placed.
using Target_Slots = std::array<std::int32_t, Target_Slot_Count>;

struct Slot {
    int Sample_Set = 0;
    int Target_Number = 0;
    std::int32_t Value = 0;
};

std::size_t Slot_Index(int sample_set, int target_number) {
    return static_cast<std::size_t>(24 * (sample_set - 1) + target_number - 1);
}

// The slot of a trial, from the type and target it was set up with: equal texts in the
// stimulus lists cannot move a trial into another trial's slot.
std::optional<std::size_t> Slot_Of(const Trial_Record& trial) {
    if (trial.Trial_Type < 1 || trial.Trial_Type > Trial_Type_Count || trial.Target_Index < 1 ||
        trial.Target_Index > Type_List_Size)
        return std::nullopt;
    const Type_Texts& type = Types[static_cast<std::size_t>(trial.Trial_Type)];
    return Slot_Index(type.Sample_Set, type.First_Target_Number + trial.Target_Index - 1);
}

// The whole milliseconds the data file lists for a trial. The engine already times trials in
// whole milliseconds on the 64-bit tick clock, so this is that latency itself: taking it
// through seconds and back could only add rounding. A latency beyond the 32-bit range (over
// 24 days) is written as the largest value the field holds.
std::int32_t Whole_Latency_Ms(const Trial_Record& trial) {
    const std::int64_t ms = trial.Latency_Ms.value_or(0);
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(ms, 0, std::numeric_limits<std::int32_t>::max()));
}

// A mean whose divisor is 0 cannot be computed and is 0.
double Mean(double sum, double count) {
    return count == 0 ? 0.0 : sum / count;
}

std::string Blanks_After(std::string text, std::size_t blanks) {
    return text.append(blanks, ' ');
}

Item Entry(const std::optional<std::int32_t>& value) {
    return value ? Item(*value) : Item();
}

class Section_Writer {
  public:
    Section_Writer(Output_Writer& out, Experiment& experiment, Block_Key key, Block_State& state)
        : out_(out),
          settings_(experiment.Settings),
          row_(Parameters_Of(key)),
          state_(state),
          // The training block keeps nothing for later steps.
          results_(row_.Stage == Block_Stage::Training ? nullptr : &experiment.Results_Of(key)),
          n_(std::clamp(Number_Of_Samples_Of(experiment.Settings), 1, Type_List_Size)),
          trials_(
              std::clamp(state.Trial_Number - 1, 0, static_cast<int>(state.Trials.size()) - 1)) {}

    void Head_Rows_And_Statistics();
    void Results_And_Type_Listings();
    void Adjusted_By_Target();
    void Log_By_Target();
    void Raw_By_Target();

  private:
    Item Reading_Time_Ms() const;
    const Trial_Record& Trial(int i) const { return state_.Trials.at(static_cast<std::size_t>(i)); }
    void Line(const Record& record) { out_.Write(record); }
    void Empty_Text() { out_.Write({""}); }
    void Fill_Slots(std::int32_t Trial_Record::*value);
    // The type's twelve slots, target numbers ascending.
    std::array<Slot, Type_List_Size> Group(int type) const;
    // A separating line and the type's heading.
    void Group_Heading(int type);
    double Type_Mean(int type) const;

    Output_Writer& out_;
    const Experiment_Settings& settings_;
    const Block_Screen_Parameters& row_;
    Block_State& state_;
    Block_Results* results_;
    int n_;       // N, 6 to 12
    int trials_;  // the block's trials, 1..Trial_Number - 1
    Target_Slots slots_{};
};

void Section_Writer::Head_Rows_And_Statistics() {
    if (row_.Stage == Block_Stage::Practice) {
        Line({"DATA FROM PRACTICE BLOCKS"});
        Line(
            {"D SCORE CALCULATION IS DONE SEPERATELY FROM PRACTICE AND TEST BLOCKS -- SEE "
             "FURTHER DOWN FOR TEST BLOCKS"});
        Empty_Text();
    }
    Line({"Subject Name: ", settings_.Subject_Name});
    Line({row_.Data_Title});
    Line({"Time To Read Instructions: ", Reading_Time_Ms()});
    Line({"Trial Number", "Sample", "Target Stimulus", "Response", "Latency", "Accuracy"});
    Line({});

    for (int i = 1; i <= trials_; ++i)
        state_.Trials.at(static_cast<std::size_t>(i)).Trial_Latency_Ms = Whole_Latency_Ms(Trial(i));
    Adjust_Latencies(state_);

    for (int i = 1; i <= trials_; ++i) {
        const Trial_Record& t = Trial(i);
        Line({"   ", Blanks_After(std::to_string(i), 11), Blanks_After(t.Sample_Shown, 10),
              Blanks_After(t.Target, 14), Blanks_After(t.Response_Layout, 11),
              Blanks_After(std::to_string(t.Trial_Latency_Ms), 7), t.Accuracy, ""});
        Line({});
    }
    Empty_Text();
    Line({"Adjusted Reaction Times"});
    for (int i = 1; i <= trials_; ++i) {
        Line({"   ", Blanks_After(std::to_string(i), 11), Trial(i).Adjusted_Latency});
        Line({});
    }
    Empty_Text();
    Line({"Mean Adjusted Response Latency: ",
          Mean(static_cast<double>(state_.Adjusted_Latency_Sum), trials_)});
    Empty_Text();
    Line({row_.Median_Line_Label, state_.Median_Latency_Ms});
    Line({row_.Percent_Line_Label, state_.Percent_Correct});
    Empty_Text();
}

// A floating-point number of milliseconds, formed in the precision of the block's clock.
Item Section_Writer::Reading_Time_Ms() const {
    // The training block keeps its seconds in single precision, and so their product.
    if (row_.Clock == Block_Clock::Seconds_Since_Midnight)
        return 1000.0f * static_cast<float>(state_.Instruction_Read_Time);
    // The tick clock times in whole milliseconds, so the product is brought back onto them:
    // the seconds it was kept in must not show as 1000.9999999999999 for 1001 ms.
    return std::nearbyint(1000.0 * state_.Instruction_Read_Time);
}

void Section_Writer::Results_And_Type_Listings() {
    Block_Results& results = *results_;
    results.Block_Median_Latency_Ms = state_.Median_Latency_Ms;
    results.Block_Percent_Correct = state_.Percent_Correct;
    // Each run lists only this block's trials.
    results.Type_Targets = {};
    results.Type_Latencies = {};
    results.Type_Accuracy = {};
    std::array<int, Trial_Type_Count + 1> count{};
    for (int i = 1; i <= trials_; ++i) {
        const Trial_Record& t = Trial(i);
        if (t.Trial_Type < 1 || t.Trial_Type > Trial_Type_Count) continue;
        const auto type = static_cast<std::size_t>(t.Trial_Type);
        // A type has N trials of its own; no list is ever written past its twelfth entry.
        if (count[type] == Type_List_Size) continue;
        const auto c = static_cast<std::size_t>(++count[type]);
        results.Type_Targets[type][c] = t.Target;
        results.Type_Latencies[type][c] = t.Trial_Latency_Ms;
        results.Type_Accuracy[type][c] = t.Accuracy;
    }

    Line({"Trials listed in order of presentation separately for each trial-type"});
    for (int type : Type_Order) {
        const auto t = static_cast<std::size_t>(type);
        Line({std::string(row_.Type_List_Prefix) + " " + Types[t].Type_List_Words});
        for (int c = 1; c <= n_; ++c) {
            const auto entry = static_cast<std::size_t>(c);
            Line({Blanks_After(results.Type_Targets[t][entry].value_or(""), 3),
                  Entry(results.Type_Latencies[t][entry])});
        }
    }
    Line({});
}

void Section_Writer::Fill_Slots(std::int32_t Trial_Record::*value) {
    slots_ = {};
    for (int i = 1; i <= trials_; ++i)
        if (const auto slot = Slot_Of(Trial(i))) slots_[*slot] = Trial(i).*value;
}

std::array<Slot, Type_List_Size> Section_Writer::Group(int type) const {
    const Type_Texts& t = Types[static_cast<std::size_t>(type)];
    std::array<Slot, Type_List_Size> group;
    for (int k = 0; k < Type_List_Size; ++k) {
        const int target_number = t.First_Target_Number + k;
        group[static_cast<std::size_t>(k)] = {t.Sample_Set, target_number,
                                              slots_[Slot_Index(t.Sample_Set, target_number)]};
    }
    return group;
}

void Section_Writer::Group_Heading(int type) {
    Empty_Text();
    Line({Types[static_cast<std::size_t>(type)].Group_Heading});
}

// The sum of the type's twelve slots over the block's trials per type, N at the end of a
// block, however many of the slots hold a trial.
double Section_Writer::Type_Mean(int type) const {
    double sum = 0;
    for (const Slot& slot : Group(type)) sum += slot.Value;
    return Mean(sum, trials_ / 4.0);
}

std::string Slot_Label(const Slot& slot, const char* what) {
    return "Sample " + std::to_string(slot.Sample_Set) + " with Target " +
           std::to_string(slot.Target_Number) + what;
}

void Section_Writer::Adjusted_By_Target() {
    Empty_Text();
    Line({"Adjusted Reaction Times for Each Trial Type"});
    Fill_Slots(&Trial_Record::Adjusted_Latency);
    for (int type : Type_Order) {
        Group_Heading(type);
        for (const Slot& slot : Group(type))
            if (slot.Value > 0) Line({Slot_Label(slot, " Adjusted Latency"), slot.Value});
    }
    Empty_Text();
    for (int type : Mean_Line_Order)
        Line({Types[static_cast<std::size_t>(type)].Adjusted_Mean_Label, Type_Mean(type)});
    Empty_Text();
    Empty_Text();
}

// Reads the slots as the adjusted section left them.
void Section_Writer::Log_By_Target() {
    Line({"Adjusted Latencies Transformed to Logs for Statistical Analysis"});
    Empty_Text();
    double overall = 0;
    for (int type : Type_Order) {
        Group_Heading(type);
        double sum = 0;
        for (const Slot& slot : Group(type)) {
            if (slot.Value <= 0) continue;
            // The quotient of two natural logarithms, as the file has always held it.
            const double log = std::log(static_cast<double>(slot.Value)) / std::log(10.0);
            Line({Slot_Label(slot, " Adjusted Latency Log"), log});
            sum += log;
            overall += log;
        }
        Empty_Text();
        Line({Types[static_cast<std::size_t>(type)].Log_Mean_Label, Mean(sum, trials_ / 4.0)});
    }
    Empty_Text();
    Line({"Overall Mean Log: ", Mean(overall, trials_)});
    slots_ = {};
}

void Section_Writer::Raw_By_Target() {
    Empty_Text();
    Line({"Raw Reaction Times for Each Trial Type"});
    Fill_Slots(&Trial_Record::Trial_Latency_Ms);
    for (int type : Type_Order) {
        Group_Heading(type);
        for (const Slot& slot : Group(type)) Line({Slot_Label(slot, " Raw Latency"), slot.Value});
    }
    Empty_Text();
    for (int type : Mean_Line_Order)
        Line({Types[static_cast<std::size_t>(type)].Raw_Mean_Label, Type_Mean(type)});
    std::int64_t sum = 0;
    for (int i = 1; i <= trials_; ++i) sum += Trial(i).Trial_Latency_Ms;
    Empty_Text();
    Line({"Overall Raw Mean Latency: ", Mean(static_cast<double>(sum), trials_)});
    Empty_Text();

    if (!results_) return;
    for (int type : Type_Order) {
        const std::array<Slot, Type_List_Size> group = Group(type);
        for (int k = 1; k <= n_; ++k)
            results_->Raw_By_Type[Type_Entry(type, n_, k)] =
                group[static_cast<std::size_t>(k - 1)].Value;
    }
    if (settings_.Produce_Raw_Summary == 1)
        for (std::size_t cell = 1; cell <= Target_Slot_Count; ++cell)
            results_->Raw_Summary[cell] = slots_[cell - 1];
}

struct Listed_Block {
    Block_Key Block;
    const char* Heading;
};

constexpr Listed_Block Practice_Pair_Blocks[] = {
    {Block_Key::Con_Prac, "Consistent Final Practice Block:"},
    {Block_Key::Incon_Prac, "Inconsistent Final Practice Block:"},
};
constexpr Listed_Block Test_Blocks[] = {
    {Block_Key::Con_Test1, "Consistent Test Block 1:"},
    {Block_Key::Incon_Test1, "Inconsistent Test Block 1:"},
    {Block_Key::Con_Test2, "Consistent Test Block 2:"},
    {Block_Key::Incon_Test2, "Inconsistent Test Block 2:"},
    {Block_Key::Con_Test3, "Consistent Test Block 3:"},
    {Block_Key::Incon_Test3, "Inconsistent Test Block 3:"},
};

}  // namespace

bool Ends_Its_Pair(const Experiment_Settings& settings, Block_Key block) {
    const Block_Screen_Parameters& row = Parameters_Of(block);
    if (row.Stage == Block_Stage::Training) return false;
    const int first_block_flag = row.Rule == Block_Rule::Consistent ? settings.Consistent_First
                                                                    : settings.Inconsistent_First;
    return first_block_flag != 1;
}

void Write_Raw_Latencies_By_Type(Output_Writer& out, const Experiment& experiment,
                                 Listed_Blocks blocks) {
    const bool practice = blocks == Listed_Blocks::Practice_Pair;
    const std::span<const Listed_Block> listed =
        practice ? std::span<const Listed_Block>(Practice_Pair_Blocks)
                 : std::span<const Listed_Block>(Test_Blocks);
    const int n = std::clamp(Number_Of_Samples_Of(experiment.Settings), 1, Type_List_Size);
    for (int i = 0; i < 3; ++i) out.Write({""});
    out.Write({"Test Block Raw Latencies Arranged According to Trial-Type: "});
    // The practice pair's listing leaves one more line before its first block.
    if (practice) out.Write({""});
    for (const Listed_Block& block : listed) {
        out.Write({""});
        out.Write({block.Heading});
        const Latency_List& raw = experiment.Results_Of(block.Block).Raw_By_Type;
        for (int type : Type_Order) {
            out.Write({Types[static_cast<std::size_t>(type)].Pair_Listing_Heading});
            for (int k = 1; k <= n; ++k) out.Write({Entry(raw[Type_Entry(type, n, k)])});
        }
    }
}

void Adjust_Latencies(Block_State& state) {
    const int trials =
        std::clamp(state.Trial_Number - 1, 0, static_cast<int>(state.Trials.size()) - 1);
    for (int i = 1; i <= trials; ++i) {
        Trial_Record& trial = state.Trials.at(static_cast<std::size_t>(i));
        trial.Adjusted_Latency =
            std::clamp(trial.Trial_Latency_Ms, Adjusted_Latency_Min, Adjusted_Latency_Max);
        state.Adjusted_Latency_Sum += trial.Adjusted_Latency;
    }
}

void Write_Block_Data(Output_Writer& data, Experiment& experiment, Block_Key block,
                      Block_State& state) {
    Section_Writer section(data, experiment, block, state);
    section.Head_Rows_And_Statistics();
    // The training section lists no trial types and keeps no results.
    if (Parameters_Of(block).Stage != Block_Stage::Training) section.Results_And_Type_Listings();
    section.Adjusted_By_Target();
    section.Log_By_Target();
    section.Raw_By_Target();
}

}  // namespace kolt
