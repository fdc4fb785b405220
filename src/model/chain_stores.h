// What the scoring chains keep for the rest of the run: Block_Scores, the values that one step
// leaves for a later step, and D_Score_Store, the D scores the summary file reports. Both live
// in the Experiment, start at 0 (or empty) and are never reset; every chain overwrites what it
// computes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "model/block_key.h"
#include "model/block_results.h"

namespace kolt {

// A latency above this is left out of raw means, standard deviations and D scores; exactly
// 10,000 ms counts.
inline constexpr std::int32_t Latency_Exclusion_Limit = 10000;

// The odd trials of a trial type in a block are its 1st, 3rd, 5th ... trials in presentation
// order, the even trials its 2nd, 4th, ...
enum class Trial_Half { Odd, Even };

// Entries of an odd or even list: N / 2 of them, at most 6.
inline constexpr int Half_List_Size = 6;
template <typename T>
using Half_List = std::array<std::optional<T>, Half_List_Size + 1>;  // indexed from 1

struct Half_Scores {
    Half_List<std::string> Targets;
    Half_List<std::int32_t> Latencies;  // raw, neither clipped nor tested
    Half_List<std::int32_t> Adjusted;   // clipped to 300..3000 ms
    double Adjusted_Total = 0;
    double Adjusted_Mean = 0;
    std::int32_t Raw_Sum = 0;  // of the latencies not above the exclusion limit
    double Raw_Mean = 0;       // 0 when none was kept
    int Raw_Kept = 0;          // how many the mean is over; 0: there is no mean
};

// One block and trial type.
struct Cell_Scores {
    std::int32_t Raw_Sum = 0;
    double Raw_Mean = 0;  // 0 when none was kept
    int Raw_Kept = 0;     // 0: there is no mean, and no D score is built on it
    std::array<Half_Scores, 2> Halves{};

    Half_Scores& Half(Trial_Half half) { return Halves[static_cast<std::size_t>(half)]; }
    const Half_Scores& Half(Trial_Half half) const {
        return Halves[static_cast<std::size_t>(half)];
    }
};

struct Block_Scores {
    // [Block_Key Con_Prac .. Incon_Test3][Trial_Type 1..4]; type 0 unused.
    std::array<std::array<Cell_Scores, Trial_Type_Count + 1>, Block_Results_Count> Cells{};
    // Left-out latencies per trial type of the block (or list) scored last.
    std::array<std::int16_t, Trial_Type_Count + 1> Excluded_Count{};
    std::array<std::int16_t, Trial_Type_Count + 1> Split_Excluded_Count{};

    Cell_Scores& Cell(Block_Key block, int type) {
        return Cells.at(static_cast<std::size_t>(block)).at(static_cast<std::size_t>(type));
    }
    const Cell_Scores& Cell(Block_Key block, int type) const {
        return Cells.at(static_cast<std::size_t>(block)).at(static_cast<std::size_t>(type));
    }
};

// The D scores computed on all trials, the odd trials or the even trials.
enum class Trial_Subset { All, Odd, Even };

// Fifteen families of four cells: per subset, one family per pair (Prac, Test1, Test2, Test3)
// and one of the means over the test pairs run (Overall_D, Odd_Overall_D, Even_Overall_D).
struct D_Score_Store {
    // [subset][Pair_Key Prac..Test3, then 4 for the means][Trial_Type 1..4]
    std::array<std::array<std::array<double, Trial_Type_Count + 1>, 5>, 3> Cells{};

    double& Pair_D(Trial_Subset subset, Pair_Key pair, int type) {
        return Family(subset, static_cast<std::size_t>(pair))[static_cast<std::size_t>(type)];
    }
    double Pair_D(Trial_Subset subset, Pair_Key pair, int type) const {
        return Family(subset, static_cast<std::size_t>(pair))[static_cast<std::size_t>(type)];
    }
    double& Overall_D(Trial_Subset subset, int type) {
        return Family(subset, 4)[static_cast<std::size_t>(type)];
    }
    double Overall_D(Trial_Subset subset, int type) const {
        return Family(subset, 4)[static_cast<std::size_t>(type)];
    }

  private:
    std::array<double, Trial_Type_Count + 1>& Family(Trial_Subset subset, std::size_t column) {
        return Cells.at(static_cast<std::size_t>(subset)).at(column);
    }
    const std::array<double, Trial_Type_Count + 1>& Family(Trial_Subset subset,
                                                           std::size_t column) const {
        return Cells.at(static_cast<std::size_t>(subset)).at(column);
    }
};

}  // namespace kolt
