// Steps four and five of the scoring chain: the odd and even raw means without latencies
// above 10,000 ms, then the odd/even SD statistics, pooled SDs, differences and D scores with
// their averages. These steps write 0 for what cannot be computed and say so in the file.
#include <cmath>

#include "model/experiment.h"
#include "scoring/scoring_steps.h"
#include "scoring/section.h"

namespace kolt {
namespace {

// Also an index: Con is 0 and Incon is 1 in the third dimension of `cells`, where the pooled SDs
// are looked up with those plain numbers. The order must stay.
enum class Side { Con, Incon };

const char* Side_Word(Side side) {
    return side == Side::Con ? "Con" : "Incon";
}

Block_Key Block_Of(const Scoring_Pair& pair, Side side) {
    return side == Side::Con ? pair.Con : pair.Incon;
}

// The arrays indexed this way have two places for the halves, so the values of Trial_Half must be
// 0 and 1.
std::size_t Index(Trial_Half half) {
    return static_cast<std::size_t>(half);
}

// "Odd_Sample1_Consistent Target: ": a half's difference, D score and trial-type average.
std::string Score_Label(Trial_Half half, int type) {
    return std::string(Half_Word(half)) + "_" + Target_Label(type);
}

// "Available D_KOLT scores = " and the mean of the scores that are not 0, or the set's line
// saying that there is none.
void Available_Average(Section& out, const std::vector<double>& set, const std::string& label,
                       const std::string& no_score_line) {
    // A score of 0 stands for "no score", so it adds nothing to the sum and is left out of the
    // divisor: 0.4, 0 and 0.2 give 0.6 / 2 = 0.3. Callers can therefore pass the zeros of pairs
    // that were not run. With no score left, the line of words replaces the value and nothing is
    // divided by 0.
    double sum = 0;
    int available = 0;
    for (double score : set) {
        sum += score;
        if (score != 0) ++available;
    }
    out.Whole("Available D_KOLT scores = ", available);
    if (available == 0)
        out.Text(no_score_line);
    else
        out.Value(label, sum / available);
}

}  // namespace

// Fills Raw_Sum, Raw_Kept and Raw_Mean of every half list first and writes them out afterwards.
// Write_Odd_Even_Pooled_D_Scores and Write_Split_Inclusive_D_Scores read these fields, so this
// step has to run before both.
void Write_Odd_Even_Means(Experiment& experiment, const Scoring_Chain& chain, Output_Writer& to) {
    const int k = Samples_Of(experiment) / 2;
    Block_Scores& scores = experiment.Scores;

    // Every block of the chain, whether its pair was run or not (a block that was not run has
    // empty lists: its sums and means are 0). Groups in the order even, odd of the consistent
    // blocks, then of the inconsistent ones.
    for (Side side : {Side::Con, Side::Incon})
        for (Trial_Half half : {Trial_Half::Even, Trial_Half::Odd})
            for (const Scoring_Pair* pair : chain.Pairs) {
                const Block_Key block = Block_Of(*pair, side);
                // One counter per trial type serves all the lists in turn. It must be cleared for
                // each block and half, or exclusions would carry over into the next list; after
                // the loops it holds only the counts of the last one.
                scores.Split_Excluded_Count = {};
                // Cleared because the loop below adds to it: running the step again on the same
                // experiment would otherwise double the sums.
                for (int type : Trial_Types) scores.Cell(block, type).Half(half).Raw_Sum = 0;
                for (int i = 1; i <= k; ++i)
                    for (int type : Trial_Types) {
                        Half_Scores& list = scores.Cell(block, type).Half(half);
                        const std::int32_t x =
                            Latency_Of(list.Latencies[static_cast<std::size_t>(i)]);
                        if (Is_Kept(x))
                            list.Raw_Sum += x;
                        else
                            ++scores.Split_Excluded_Count[static_cast<std::size_t>(type)];
                    }
                for (int type : Trial_Types) {
                    Half_Scores& list = scores.Cell(block, type).Half(half);
                    // With k = 5 and latencies of 600, 700, 12000, 800 and 11000, two are
                    // excluded: three are kept, their sum is 2100 and the mean 700.
                    list.Raw_Kept = k - scores.Split_Excluded_Count[static_cast<std::size_t>(type)];
                    // Raw_Kept can be 0, so this is no plain division. The mean is 0 then, which
                    // is what the legend written below tells the reader to look for.
                    list.Raw_Mean = Quotient(list.Raw_Sum, list.Raw_Kept);
                }
            }

    Section out(to);
    out.Empty_Texts(3);
    out.Text("Raw Mean Latencies (Latencies > 10,000 Removed)");
    out.Text("If mean = 0 then all odd or even latencies for that trial-type within");
    out.Text("that block were greater than 10,000 ms.");
    out.Empty_Texts(1);
    // One line per trial type for one block of a pair. It reads the stored means, so it may only
    // be called after the loops above.
    const auto block_means = [&](Trial_Half half, const Scoring_Pair& pair, Side side) {
        for (int type : Trial_Types)
            out.Value(std::string(Half_Word(half)) + "_Mean_" + Side_Word(side) + "_" + pair.Name +
                          "_" + Words_Of(type).Word + ": ",
                      scores.Cell(Block_Of(pair, side), type).Half(half).Raw_Mean);
    };
    for (Trial_Half half : Halves) {
        // Written once, before the even half, to part it from the odd one.
        if (half == Trial_Half::Even) out.Empty_Texts(chain.Raw_Means_Separator);
        for (int p = 0; p < 3; ++p) {
            const Scoring_Pair& pair = *chain.Pairs[static_cast<std::size_t>(p)];
            if (chain.Run(p)) {
                block_means(half, pair, Side::Con);
                out.Empty_Texts(1);
                block_means(half, pair, Side::Incon);
            }
            // A pair that was not run can still take up its line. No line follows the third pair
            // here.
            if (p < 2 && chain.Holds_Place(p)) out.Empty_Texts(1);
        }
    }
}

// Works from the sums and means that Write_Odd_Even_Means stored and changes nothing in the
// experiment: the D scores calculated here go to the output only, not to D_Score_Store. It goes
// from sums of squares to pooled SDs to D scores, and then averages the D scores by type, by pair
// and overall.
void Write_Odd_Even_Pooled_D_Scores(const Experiment& experiment, const Scoring_Chain& chain,
                                    Output_Writer& to) {
    const int k = Samples_Of(experiment) / 2;
    const Block_Scores& scores = experiment.Scores;
    Section out(to);

    // The SD statistics of every list of the pairs run, around the list's raw mean of step
    // four. Fewer than two kept latencies, a mean of 0 or a sum of squares of 0 give a
    // variance and an SD of 0.
    struct List_Cell {
        // Counted again for each list, because Split_Excluded_Count keeps only the counts of the
        // last list of step four.
        int Excluded = 0;
        // Kept as a sum and not as an SD, since pooling adds up the sums of both blocks before it
        // divides.
        double Sum_Of_Squares = 0;
    };
    // Indexed by half, pair, side and trial type. Everything starts at 0, and the cells of a pair
    // that was not run stay so, which later reads as "no pooled SD".
    std::array<std::array<std::array<std::array<List_Cell, Trial_Type_Count + 1>, 2>, 3>, 2>
        cells{};
    out.Empty_Texts(3);
    for (Trial_Half half : Halves)
        for (int p = 0; p < 3; ++p) {
            if (!chain.Run(p)) continue;
            const Scoring_Pair& pair = *chain.Pairs[static_cast<std::size_t>(p)];
            for (Side side : {Side::Con, Side::Incon})
                for (int type : Trial_Types) {
                    const Half_Scores& list = scores.Cell(Block_Of(pair, side), type).Half(half);
                    List_Cell& cell =
                        cells[Index(half)][static_cast<std::size_t>(p)]
                             [static_cast<std::size_t>(side)][static_cast<std::size_t>(type)];
                    for (int i = 1; i <= k; ++i) {
                        const std::int32_t x =
                            Latency_Of(list.Latencies[static_cast<std::size_t>(i)]);
                        // The same test as in step four, so the deviations cover exactly the
                        // latencies that the mean was made from.
                        if (!Is_Kept(x)) {
                            ++cell.Excluded;
                            continue;
                        }
                        const double deviation = x - list.Raw_Mean;
                        cell.Sum_Of_Squares += deviation * deviation;
                    }
                    // The number of kept latencies less one. Of k = 5 with two excluded, 600, 700
                    // and 800 remain: the squares sum to 20000, the divisor is 2, the variance
                    // 10000 and the SD 100.
                    const int divisor = k - 1 - cell.Excluded;
                    // The divisor is 0 with one latency kept and -1 with none, so the test keeps
                    // such lists from being divided.
                    const double variance =
                        (list.Raw_Mean == 0 || cell.Sum_Of_Squares == 0 || divisor < 1)
                            ? 0.0
                            : cell.Sum_Of_Squares / divisor;
                    out.Empty_Texts(3);
                    // How these hints come about: a single kept latency is its own sum and mean,
                    // and has no variance; two kept latencies make the divisor 1, so the variance
                    // equals the sum of squares.
                    out.Text("If Sum = Mean, and Variance & SD = 0, too many 10,000+ latencies");
                    out.Text("If Sum of Squares = Variance there were only two latencies < 10,000");
                    out.Text("If Sum of Squares, Variance and SD = 0 all latencies were the same");
                    out.Empty_Texts(1);
                    out.Text(std::string(Half_Word(half)) + "_" + Side_Word(side) + "_" +
                             pair.Name + "_" + Words_Of(type).Word + ": ");
                    out.Whole("Sum: ", list.Raw_Sum);
                    out.Value("Mean: ", list.Raw_Mean);
                    out.Value("Sum of Squares: ", cell.Sum_Of_Squares);
                    out.Value("Variance: ", variance);
                    out.Value("Standard Deviation: ", std::sqrt(variance));
                }
        }

    // Pooled SDs of the pairs run, where both blocks have a sum of squares; D scores where
    // both means and the pooled SD are not 0. A pair not run has D scores of 0.
    std::array<std::array<std::array<double, Trial_Type_Count + 1>, 3>, 2> pooled{};
    std::array<std::array<std::array<double, Trial_Type_Count + 1>, 3>, 2> d{};
    const auto mean_of = [&](Trial_Half half, Block_Key block, int type) {
        return scores.Cell(block, type).Half(half).Raw_Mean;
    };
    // Runs over all three pairs, as entries that fail the tests simply keep their 0. The averages
    // further down rely on that and do not ask again which pairs were run.
    for (Trial_Half half : Halves)
        for (int p = 0; p < 3; ++p) {
            const Scoring_Pair& pair = *chain.Pairs[static_cast<std::size_t>(p)];
            for (int type : Trial_Types) {
                const auto t = static_cast<std::size_t>(type);
                const auto pi = static_cast<std::size_t>(p);
                const List_Cell& con = cells[Index(half)][pi][0][t];
                const List_Cell& incon = cells[Index(half)][pi][1][t];
                // A reference into `pooled`, so the SD set below is kept for the listing; where it
                // is not set it stays 0 and bars the D score.
                double& sd = pooled[Index(half)][pi][t];
                // A sum of squares other than 0 needs at least two kept latencies, so the divisor
                // is 2 or more here. With k = 5, nothing excluded and sums of 30000 and 50000, it
                // is 80000 / 8 = 10000, a pooled SD of 100.
                if (chain.Run(p) && con.Sum_Of_Squares != 0 && incon.Sum_Of_Squares != 0)
                    sd = std::sqrt(Quotient(con.Sum_Of_Squares + incon.Sum_Of_Squares,
                                            (k - con.Excluded) + (k - incon.Excluded) - 2));
                const double con_mean = mean_of(half, pair.Con, type);
                const double incon_mean = mean_of(half, pair.Incon, type);
                // A mean of 0 marks a list with no kept latencies, from which no difference may be
                // taken. Means of 700 and 850 with a pooled SD of 100 give 150 / 100 = 1.5.
                if (con_mean != 0 && incon_mean != 0 && sd != 0)
                    d[Index(half)][pi][t] = (incon_mean - con_mean) / sd;
            }
        }

    out.Empty_Texts(3);
    // Only the chain with six test blocks has this introduction; with fewer the pooled SDs follow
    // without it.
    if (chain.Test_Blocks == 6) {
        out.Text("Pooled standard deviations for each trial-type calculated across");
        out.Text("each pair of consistent and inconsistent test blocks for odd and.");
        out.Text("even trials. A pooled SD of zero indicates insufficent data.");
        out.Empty_Texts(1);
    }
    for (Trial_Half half : Halves)
        for (int p = 0; p < 3; ++p) {
            if (!chain.Run(p)) continue;
            for (int type : Trial_Types) {
                out.Text(std::string("Pooled SD for ") + Half_Word(half) + " Trials For " +
                         chain.Pairs[static_cast<std::size_t>(p)]->Blocks + " for " +
                         Words_Of(type).Split_Pooled_Word + " Targets:");
                out.Number(pooled[Index(half)][static_cast<std::size_t>(p)]
                                 [static_cast<std::size_t>(type)]);
                out.Empty_Texts(1);
            }
        }

    out.Empty_Texts(3);
    out.Text("Difference Scores For Each Trial-Type Per Testing Block:");
    out.Empty_Texts(1);
    for (Trial_Half half : Halves) {
        for (int p = 0; p < 3; ++p) {
            const Scoring_Pair& pair = *chain.Pairs[static_cast<std::size_t>(p)];
            if (chain.Run(p)) {
                out.Text(pair.Odd_Even_Difference_Title[Index(half)]);
                for (int type : Trial_Types)
                    out.Value(Score_Label(half, type),
                              mean_of(half, pair.Incon, type) - mean_of(half, pair.Con, type));
            }
            // Follows the third pair too, if it holds a place, unlike in the listing of the raw
            // means.
            if (chain.Holds_Place(p)) out.Empty_Texts(1);
        }
        out.Empty_Texts(1);
    }

    out.Empty_Texts(3);
    out.Text("D-KOLT Scores For Odd and Even Trials for Each Trial-Type Per Testing Block:");
    out.Text("If D-KOLT Score = 0 this Indicates Insufficient Data to Calculate Score:");
    out.Text("or the Difference Between Con and Incon Means was Zero:");
    out.Empty_Texts(1);
    for (Trial_Half half : Halves)
        for (int p = 0; p < 3; ++p) {
            // Pairs that were not run are left out here, although they have D scores of 0 in `d`.
            // The title is the same for both halves; the labels of the values tell them apart.
            if (!chain.Run(p)) continue;
            out.Text(std::string(chain.Pairs[static_cast<std::size_t>(p)]->Difference_Title) + ":");
            out.Text("and then divided by associated pooled standard deviation:");
            for (int type : Trial_Types)
                out.Value(
                    Score_Label(half, type),
                    d[Index(half)][static_cast<std::size_t>(p)][static_cast<std::size_t>(type)]);
            out.Empty_Texts(1);
        }

    out.Empty_Texts(2);
    out.Text("Overall Odd and Even D-KOLT Scores For Each Trial-Type:");
    out.Text("The D-KOLT scores for odd trials for each trial-type are summed and");
    out.Text("divided by number of scores and the same is applied to the even trials:");
    out.Empty_Texts(1);
    // One average for each type across the pairs. A set has three scores whatever the number of
    // pairs run, and Available_Average passes over the zeros.
    for (Trial_Half half : Halves) {
        for (int type : Trial_Types) {
            std::vector<double> set;
            for (std::size_t p = 0; p < 3; ++p)
                set.push_back(d[Index(half)][p][static_cast<std::size_t>(type)]);
            Available_Average(out, set, Score_Label(half, type),
                              std::string("All ") + Half_Word(half) + "_" +
                                  Words_Of(type).Relation + " KOLT Scores = 0");
        }
        out.Empty_Texts(half == Trial_Half::Odd ? 2 : 3);
    }

    out.Text("Overall Odd/Even D-KOLT Scores For Each Pair of Con and Incon Test Blocks:");
    out.Text("The D-KOLT scores from each block are summed and divided by number of scores");
    out.Empty_Texts(1);
    // One average for each pair across its trial types. All three pairs are written, so one that
    // was not run shows 0 available scores and its no-score line.
    for (Trial_Half half : Halves) {
        for (std::size_t p = 0; p < 3; ++p) {
            std::vector<double> set;
            set.reserve(Trial_Types.size());
            for (int type : Trial_Types)
                set.push_back(d[Index(half)][p][static_cast<std::size_t>(type)]);
            Available_Average(
                out, set,
                std::string(Half_Word(half)) + " Trials " + chain.Pairs[p]->Pair_Mean_Label,
                std::string("All ") + Half_Word(half) + " Trials " + chain.Pairs[p]->Zero_Phrase +
                    " KOLT Scores = 0");
        }
        out.Empty_Texts(half == Trial_Half::Odd ? 2 : 3);
    }

    out.Text("Final Overall D-KOLT Scores:");
    out.Text("The odd/even D-KOLT scores for each trial-type per testing block are");
    out.Text("summed and divided by the number of scores");
    // The mean of the single scores and not of the averages above, which differs when zeros are
    // spread unevenly: sets of 0.4, 0, 0 and 0.2, 0.3, 0.1 average 0.4 and 0.2, so 0.3 between
    // them, but their four scores average 1.0 / 4 = 0.25.
    for (Trial_Half half : Halves) {
        if (half == Trial_Half::Even) out.Empty_Texts(1);
        std::vector<double> set;
        for (std::size_t p = 0; p < 3; ++p)
            for (int type : Trial_Types)
                set.push_back(d[Index(half)][p][static_cast<std::size_t>(type)]);
        Available_Average(out, set,
                          std::string("Overall ") + Half_Word(half) + " Trials D_KOLT Score: ",
                          std::string("All ") + Half_Word(half) + " Trial KOLT Scores = 0");
    }
}

}  // namespace kolt
