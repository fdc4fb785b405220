/*
 * Arranges a block's trial codes by a shuffle that a pre-built group sequence can then constrain.
 * The sequence fixes which group stands at each position, while the shuffle decides which code of
 * that group goes there. A sequence that does not fit leaves the order as it was, and the builder
 * carries on without reporting it.
 */
#include "block/trial_order.h"

#include <algorithm>
#include <array>

#include "block/random_order.h"

namespace kolt {

int Group_Count(Sequence_Kind kind) {
    switch (kind) {
        case Sequence_Kind::Trial_Types:
            return 4;
        case Sequence_Kind::Sample_Sets:
            return 2;
        case Sequence_Kind::IT_Codes:
            return 8;
    }
    return 1;
}

int Group_Of(Sequence_Kind kind, int code, int n) {
    // For N = 6 and eight groups the size is 3, so code 7 falls in group 3.
    const int group_size = 4 * n / Group_Count(kind);
    return (code - 1) / group_size + 1;
}

bool Lay_Over_Sequence(Trial_Order& order, int n, const Group_Sequence& sequence,
                       Sequence_Kind kind) {
    const int trials = 4 * n;
    const int groups = Group_Count(kind);
    const int group_size = trials / groups;
    // Fewer codes than groups: no group can hold its share (and Group_Of would divide by none).
    if (group_size == 0) return false;
    std::array<int, 9> count{};
    for (int p = 1; p <= trials; ++p) {
        const int group = sequence[static_cast<std::size_t>(p)];
        if (group < 1 || group > groups) return false;
        ++count[static_cast<std::size_t>(group)];
    }
    // The counts add up to 4N, so an odd N cannot pass with eight groups: N = 7 allows 8 * 3 = 24
    // of 28 positions.
    for (int c = 1; c <= groups; ++c)
        if (count[static_cast<std::size_t>(c)] != group_size) return false;

    // Each group's codes go, in their shuffled order, to the group's positions in turn.
    std::array<int, 9> next_code_at{};
    Trial_Order laid = order;
    for (int p = 1; p <= trials; ++p) {
        const int group = sequence[static_cast<std::size_t>(p)];
        int& q = next_code_at[static_cast<std::size_t>(group)];
        // With every code present once, the equal counts make this scan stop by entry 4N.
        do ++q;
        while (Group_Of(kind, order[static_cast<std::size_t>(q)], n) != group);
        laid[static_cast<std::size_t>(p)] = order[static_cast<std::size_t>(q)];
    }
    order = laid;
    return true;
}

void Build_Trial_Order(Trial_Order& order, int n, const Experiment_Settings& settings,
                       const Group_Sequence* sequence, Random_Source& random) {
    const int trials = 4 * n;
    random.Reseed_From_Clock();
    Draw_Order(std::span<int>(order).subspan(1, static_cast<std::size_t>(trials)), random);
    if (!sequence) return;
    if (settings.Incompatible_Task_Sequence == 0 && settings.Max_Run_Setting == 0) return;
    // Each later overlay keeps, within a group, the order the earlier one left.
    if (settings.Max_Run_Trial_Types_Option == 1)
        Lay_Over_Sequence(order, n, *sequence, Sequence_Kind::Trial_Types);
    if (settings.Max_Run_Samples_Option == 1)
        Lay_Over_Sequence(order, n, *sequence, Sequence_Kind::Sample_Sets);
    if (settings.Incompatible_Task_Sequence == 1)
        Lay_Over_Sequence(order, n, *sequence, Sequence_Kind::IT_Codes);
}

}  // namespace kolt
