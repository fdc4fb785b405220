// Trial-type and sample-set sequences.

#include <array>
#include <cstdint>

#include "sequence/sequence_builders.h"

namespace kolt {
namespace {

// Even draws of 1 to `values` (2 or 4), taken from the bits of the generator's uniform numbers.
// A draw floor(values * u) + 1 reads the first one or two bits of u; the bits after them are
// just as even and independent, so one number serves the next 31 (or 15) draws as well, and
// the first draw from each number is exactly floor(values * u) + 1. The redrawing builders
// make millions of draws for the tightest limits; this keeps them fast while every draw keeps
// its chances. Needs 32 bits from Next(), which the standard source (53 bits) gives.
class Even_Draws {
  public:
    Even_Draws(Random_Source& random, int values)
        : random_(random), bits_per_draw_(values == 4 ? 2 : 1) {}
    int Next() {
        if (bits_left_ < bits_per_draw_) {
            word_ = static_cast<std::uint32_t>(random_.Next() * 4294967296.0);
            bits_left_ = 32;
        }
        const int v = 1 + static_cast<int>(word_ >> (32 - bits_per_draw_));
        word_ <<= bits_per_draw_;
        bits_left_ -= bits_per_draw_;
        return v;
    }

  private:
    Random_Source& random_;
    int bits_per_draw_;
    std::uint32_t word_ = 0;
    int bits_left_ = 0;
};

// One attempt of the redrawing builders: 4N draws. It fails when a value stands more than
// `max_run` times in a row or more than `per_value` times in all; then the attempt is given up
// at once, since no later draw could save it. Stopping early changes neither which sequences
// are accepted nor their chances: each full sequence of draws is as likely as before, and the
// accepted one is still drawn evenly from all that pass.
bool Draw_Attempt(Block_Sequence& working, int length, int per_value, int max_run,
                  Even_Draws& draws) {
    std::array<int, 5> count{};
    int last = 0;
    int run = 0;
    for (int p = 1; p <= length; ++p) {
        const int v = draws.Next();
        run = (v == last) * run + 1;  // without a branch: the draws are unpredictable
        last = v;
        if (run > max_run || ++count[v] > per_value) return false;
        working[p] = v;
    }
    // length = values * per_value and no value exceeds per_value: every count is per_value.
    return true;
}

// Draws each of the eight sequences again and again until an attempt passes; the progress
// count steps once per attempt over the whole call.
void Build_Max_Run(Block_Sequence_Set& sequences, int n, int values, int max_run_setting,
                   Random_Source& random, const Progress_Report& report) {
    const int length = 4 * n;
    const int per_value = length / values;
    const int max_run = max_run_setting - 1;
    random.Reseed_From_Clock();
    Even_Draws draws(random, values);
    Progress_Count progress(report);
    for (int i = 1; i <= 8; ++i) {
        Block_Sequence working{};
        bool accepted = false;
        while (!accepted) {
            accepted = Draw_Attempt(working, length, per_value, max_run, draws);
            progress.Add(1);
        }
        for (int p = 1; p <= length; ++p) sequences[i][p] = working[p];
    }
}

}  // namespace

void Build_Type_Sequences_No_Repeat(Block_Sequence_Set& sequences, int n, Random_Source& random,
                                    const Progress_Report& report) {
    random.Reseed_From_Clock();
    Progress_Count progress(report);
    for (int i = 1; i <= 8; ++i) {
        Block_Sequence working{};
        int entry = 0;
        int previous_end = 0;  // the type that ended the group before; none at the start
        for (int group = 1; group <= n; ++group) {
            std::array<bool, 5> in_group{};
            int type = 0;
            for (int slot = 1; slot <= 4; ++slot) {
                do {
                    type = random.Next_Int(1, 4);
                } while (in_group[type] || (slot == 1 && type == previous_end));
                in_group[type] = true;
                working[++entry] = type;
            }
            previous_end = type;
        }
        progress.Add(1);
        for (int p = 1; p <= 4 * n; ++p) sequences[i][p] = working[p];
    }
}

void Build_Type_Sequences_Max_Run(Block_Sequence_Set& sequences, int n, int max_run_setting,
                                  Random_Source& random, const Progress_Report& report) {
    Build_Max_Run(sequences, n, 4, max_run_setting, random, report);
}

void Build_Sample_Sequences_Alternating(Block_Sequence_Set& sequences, int n, Random_Source& random,
                                        const Progress_Report& report) {
    random.Reseed_From_Clock();
    Progress_Count progress(report);
    for (int i = 1; i <= 8; ++i) {
        const int first = random.Next_Int(1, 2);
        const int second = 3 - first;
        progress.Add(1);
        for (int p = 1; p <= 4 * n; ++p) sequences[i][p] = p % 2 == 1 ? first : second;
    }
}

void Build_Sample_Sequences_Max_Run(Block_Sequence_Set& sequences, int n, int max_run_setting,
                                    Random_Source& random, const Progress_Report& report) {
    Build_Max_Run(sequences, n, 2, max_run_setting, random, report);
}

void Build_Sample_Sequences_Halves(Block_Sequence_Set& sequences, int n, int max_run_setting,
                                   const Progress_Report& report) {
    const int first = max_run_setting == -1 ? 1 : 2;
    const int second = 3 - first;
    Progress_Count progress(report);
    for (int i = 1; i <= 8; ++i) {
        progress.Add(1);
        for (int p = 1; p <= 4 * n; ++p) sequences[i][p] = p <= 2 * n ? first : second;
    }
}

}  // namespace kolt
