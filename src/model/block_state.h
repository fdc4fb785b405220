// The state of one block screen: its counters, the current trial, the clock stamps, the layout
// runs, the trial order, the sample pick orders and the per-trial records. One instance per
// Block_Key lives for the whole run (it outlives its screen); loading the screen resets it for
// a new block, and the block's data section reads it after the block.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/block_clock.h"

namespace kolt {

inline constexpr int Max_Trials = 48;
inline constexpr int Max_Sample_Picks = 24;

// One trial, as it was set up and answered. What the trial is (its code, type, target, sample
// set and layout) is kept as numbers from the moment it is set up; the texts are only what was
// shown and what the data section writes.
struct Trial_Record {
    int Trial_Code = 0;           // 1..4N; 0 while nothing is set up
    int Trial_Type = 0;           // 1 Sample1_Target1, 2 Sample1_Target2, 3 Sample2_Target1, ...
    int Target_Index = 0;         // 1..N within the type's target set
    int Sample_Set = 0;           // 1 or 2
    int Layout = 0;               // 1: Response1_Option at the left ('d'), 2: the reverse
    int Sample_Exemplar = 0;      // 1..N within the sample set, once picked
    std::string Sample_Set_Text;  // the set's first exemplar
    std::string Target;
    std::string Response_Layout;  // "Left: " ... "  Right: " ...
    std::string Sample_Shown;
    std::string Accuracy;                    // "Correct" or "Wrong" once answered
    std::optional<std::int64_t> Latency_Ms;  // onset to the key that ended the trial
    // The same in seconds, in the form the block keeps its times: Latency_Ms / 1000, in single
    // precision on the training block.
    double Latency_Seconds = 0;
    // Filled by the block's data section: the latency as the data file lists it, and the same
    // clipped to 300..3000 ms.
    std::int32_t Trial_Latency_Ms = 0;
    std::int32_t Adjusted_Latency = 0;
};

struct Block_State {
    int Correct_Count = 0;
    std::int64_t Adjusted_Latency_Sum = 0;  // ms; summed by the data section
    std::int16_t Percent_Correct = 0;
    double Median_Latency = 0;  // s
    std::int32_t Median_Latency_Ms = 0;

    int Order_Position = 1;  // position in Trial_Order of the next trial
    int Trial_Number = 1;    // the trial shown next; 4N+1 once the last one is answered

    // The current trial's texts.
    std::string Current_Target;
    std::string Current_Sample_Set;
    std::string Left_Option;
    std::string Right_Option;

    // Stamps on the block's clock: the instructions' appearance, then each trial's onset; the
    // latest key press.
    Block_Stamp Onset_Time;
    Block_Stamp Response_Time;
    double Instruction_Read_Time = 0;  // s, from the instructions to the space bar

    std::array<int, Max_Trials + 1> Trial_Order{};  // entries 1..4N: trial codes
    std::array<int, Max_Sample_Picks + 1> Sample1_Order{};
    std::array<int, Max_Sample_Picks + 1> Sample2_Order{};
    int Sample1_Count = 0;
    int Sample2_Count = 0;
    int Sample_Pick_Count = 0;

    int Position1_Run = 0;  // consecutive trials set up in layout 1, ending with the latest
    int Position2_Run = 0;

    // Indexed by trial number from 1; element 0 holds nothing. Grown at every onset to the
    // trial about to be shown, so after the block it holds 0..4N+1, the last one empty.
    std::vector<Trial_Record> Trials = std::vector<Trial_Record>(1);

    Trial_Record& Current_Trial() { return Trials.at(static_cast<std::size_t>(Trial_Number)); }
    const Trial_Record& Current_Trial() const {
        return Trials.at(static_cast<std::size_t>(Trial_Number));
    }
};

}  // namespace kolt
