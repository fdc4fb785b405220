/*
 * Supplies the label words of the trial types and the arithmetic that the scoring steps build on.
 * A step reduces a latency list to its statistics, hands block means and deviations to the D score
 * calculation, and then averages the resulting table by type, by pair or as a whole. Pairs that
 * were not run keep zeros in the table, and the averages that take the chain leave them out.
 * Nothing is stored here between calls.
 */
#include "scoring/section.h"

#include <algorithm>
#include <cmath>

#include "model/experiment.h"

namespace kolt {

// Entry 0 is a placeholder with null pointers, since types count from 1. Note the order:
// consistent comes first for sample 1 but second for sample 2.
const std::array<Type_Words, Trial_Type_Count + 1> Type_Texts = {{
    {},
    {"S1-Con", "Sample1_Con", "Sample1-Consistent", "Sample1_Consistent",
     "Sample1 with Con Targets:", "S1_Con", "Sample 1 Con Target"},
    {"S1-Incon", "Sample1_Incon", "Sample1-Inconsistent", "Sample1_Inconsistent",
     "Sample1 with Incon Targets:", "S1_Incon", "Sample 1 Incon Target"},
    {"S2-Incon", "Sample2_Incon", "Sample2-Inconsistent", "Sample2_Inconsistent",
     "Sample2 with Incon Targets:", "S2_Incon", "Sample 2 Incon Target"},
    {"S2-Con", "Sample2_Con", "Sample2-Consistent", "Sample2_Consistent",
     "Sample2 with Con Targets:", "S2_Con", "Sample 2 Con Target"},
}};

int Samples_Of(const Experiment& experiment) {
    // The lower bound of 2 keeps n / 2 at 1 or more, so the split-half means have a divisor.
    return std::clamp(Number_Of_Samples_Of(experiment.Settings), 2, Type_List_Size);
}

List_Statistics Statistics_Of(const std::vector<std::optional<std::int32_t>>& latencies) {
    List_Statistics s;
    for (const auto& entry : latencies) {
        const std::int32_t x = Latency_Of(entry);
        if (Is_Kept(x)) {
            ++s.Kept;
            s.Sum += x;
        } else {
            ++s.Excluded;
        }
    }
    s.Mean = Quotient(static_cast<double>(s.Sum), s.Kept);
    // The squares need the finished mean, hence a second pass. For 400, 600 and 12000 ms, the last
    // is excluded, the mean is 500, the squares sum to 20000, the variance is 20000 / 1 and the SD
    // about 141.4.
    for (const auto& entry : latencies) {
        const std::int32_t x = Latency_Of(entry);
        if (!Is_Kept(x)) continue;
        const double deviation = x - s.Mean;
        s.Sum_Of_Squares += deviation * deviation;
    }
    s.Variance = Quotient(s.Sum_Of_Squares, s.Kept - 1);
    s.SD = std::sqrt(s.Variance);
    return s;
}

Per_Pair_Type Pair_D_Scores(const Scoring_Chain& chain, const Per_Pair_Type& deviation,
                            const std::function<Block_Mean(Block_Key, int type)>& mean_of) {
    Per_Pair_Type d{};
    for (std::size_t p = 0; p < 3; ++p) {
        if (!chain.Run(static_cast<int>(p))) continue;
        const Scoring_Pair& pair = *chain.Pairs[p];
        for (int type : Trial_Types) {
            const auto t = static_cast<std::size_t>(type);
            const Block_Mean incon = mean_of(pair.Incon, type);
            const Block_Mean con = mean_of(pair.Con, type);
            if (incon.Exists && con.Exists && deviation[p][t] != 0)
                d[p][t] = (incon.Value - con.Value) / deviation[p][t];
        }
    }
    return d;
}

double Mean_Over_Pairs(const Scoring_Chain& chain, const Per_Pair_Type& d, int type) {
    double sum = 0;
    int pairs = 0;
    for (std::size_t p = 0; p < 3; ++p) {
        if (!chain.Run(static_cast<int>(p))) continue;
        sum += d[p][static_cast<std::size_t>(type)];
        ++pairs;
    }
    return Quotient(sum, pairs);
}

double Pair_Mean(const Per_Pair_Type& d, std::size_t pair) {
    double sum = 0;
    for (int type : Trial_Types) sum += d[pair][static_cast<std::size_t>(type)];
    // The divisor stays 4 even when a score could not be computed, so such a score pulls the mean
    // towards 0.
    return sum / 4;
}

double Mean_Of_All(const Scoring_Chain& chain, const Per_Pair_Type& d) {
    double sum = 0;
    int count = 0;
    for (std::size_t p = 0; p < 3; ++p) {
        if (!chain.Run(static_cast<int>(p))) continue;
        for (int type : Trial_Types) {
            sum += d[p][static_cast<std::size_t>(type)];
            ++count;
        }
    }
    return Quotient(sum, count);
}

}  // namespace kolt
