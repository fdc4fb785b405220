// What each block's data section keeps of the finished block for the steps that come after
// it: the closing listings of a pair, the scoring chains, the raw latency summary table and
// the summary file. One set per block key but Training, whose section keeps nothing for later
// steps. A member no block has filled yet holds nothing; a repeated block overwrites its own
// set.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kolt {

// Con_Prac to Incon_Test3, in Block_Key order.
inline constexpr int Block_Results_Count = 8;
inline constexpr int Trial_Type_Count = 4;
// Entries of a per-type list: one per exemplar, whatever N.
inline constexpr int Type_List_Size = 12;
// 2 sample sets x 24 target numbers (1..12 the first target list, 13..24 the second).
inline constexpr int Target_Slot_Count = 48;

// Lists indexed from 1; entry 0 is never used.
using Latency_List = std::array<std::optional<std::int32_t>, Target_Slot_Count + 1>;
template <typename T>
using Per_Type = std::array<std::array<std::optional<T>, Type_List_Size + 1>, Trial_Type_Count + 1>;

// Entry (type - 1) n + k of a list by type (Raw_By_Type, Raw_Summary), worked in the index's
// own width.
inline std::size_t Type_Entry(int type, int n, int k) {
    return static_cast<std::size_t>(type - 1) * static_cast<std::size_t>(n) +
           static_cast<std::size_t>(k);
}

struct Block_Results {
    // Entry (t - 1) N + k: the raw latency (ms) of the block's trial of type t with target k
    // of the type's target list; entries 1 to 4N.
    Latency_List Raw_By_Type{};
    // [type][c]: the c-th trial of the type in presentation order; the three lists run in
    // step, entries 1 to N.
    Per_Type<std::string> Type_Targets{};
    Per_Type<std::int32_t> Type_Latencies{};
    Per_Type<std::string> Type_Accuracy{};
    // Cell 24 (s - 1) + k: the raw latency of the trial with sample set s and target number k,
    // 0 for a target number the block does not use; kept only with the raw summary option.
    Latency_List Raw_Summary{};
    std::optional<std::int32_t> Block_Median_Latency_Ms;
    std::optional<std::int16_t> Block_Percent_Correct;
};

}  // namespace kolt
