// Incompatible-task sequences.

#include <array>

#include "sequence/sequence_builders.h"

namespace kolt {

bool IT_Neighbours_Allowed(int a, int b) {
    const bool same_half = a % 2 == b % 2;  // odd codes: first half of the targets
    const bool same_type = (a + 1) / 2 == (b + 1) / 2;
    return !same_half && !same_type;
}

namespace {

// Draws an order of the codes 1 to 8 into positions first to first + 7, each code drawn
// again while it already stands in the section. The order fails as soon as a code stands
// beside a forbidden neighbour (at the section's first position: the last code of the section
// before, or nothing); the rest of a failed order is not drawn, which changes nothing of which
// orders are accepted or of their chances.
bool Draw_Section(std::array<int, 50>& candidate, int first, Random_Source& random) {
    std::array<bool, 9> used{};
    for (int p = first; p < first + 8; ++p) {
        int code = 0;
        do {
            code = random.Next_Int(1, 8);
        } while (used[code]);
        used[code] = true;
        candidate[p] = code;
        if (candidate[p - 1] != 0 && !IT_Neighbours_Allowed(candidate[p - 1], code)) return false;
    }
    return true;
}

}  // namespace

void Build_IT_Sequences(Block_Sequence_Set& sequences, int n, Random_Source& random,
                        const Progress_Report& report) {
    random.Reseed_From_Clock();
    Progress_Count progress(report);
    for (int b = 1; b <= 8; ++b) {
        // Position 0 and the positions above 4N hold nothing: the first and the last code of a
        // block have one neighbour only.
        std::array<int, 50> candidate{};
        for (int s = 1; s <= n / 2; ++s) {
            const int first = 8 * s - 7;
            while (!Draw_Section(candidate, first, random)) {
            }
        }
        progress.Add(1000);
        for (int p = 1; p <= 4 * n; ++p) sequences[b][p] = candidate[p];
    }
}

std::string IT_Printout(const Block_Sequence& sequence, int n) {
    std::string text;
    for (int p = 1; p <= 4 * n; ++p) text += std::to_string(sequence[p]) + "\n";
    return text;
}

}  // namespace kolt
