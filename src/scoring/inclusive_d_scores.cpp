// Steps six to eight of the scoring chain: D scores whose divisor is the inclusive SD of both
// blocks of a pair taken together, on all trials, then on the odd and on the even trials. They
// keep the D scores of the pairs run, and their means, in D_Score_Store.
#include <cmath>
#include <functional>

#include "model/experiment.h"
#include "scoring/scoring_steps.h"
#include "scoring/section.h"

namespace kolt {
namespace {

// The D sections' texts by the number of test blocks.
struct Inclusive_D_Texts {
    // The key that Texts_For is given chain.Test_Blocks to match.
    int Test_Blocks;
    const char* All_Trials_Type_Note;  // none with two test blocks: no per-type section
    // Needed in every row: the odd/even listing writes its per-type section whatever the number of
    // blocks, without a test for null.
    const char* Split_Type_Note;
    const char* Final_Heading;
    const char* Final_Label;
};

// The divisors in these words are text only and steer no calculation. They follow from the blocks:
// six blocks are three pairs, with four trial types 3 * 4 = 12 scores; four blocks give 8 and two
// give 4. With a single pair the mean over the pairs is that pair's own score, hence "should be
// same as above".
constexpr Inclusive_D_Texts Inclusive_D_Variants[] = {
    {6, "The 3 D-KOLT scores for each trial-type are summed and divided by 3",
     "The 3 D-KOLT scores for each trial-type are summed and divided by 3",
     "Final Overall D-KOLT Score:",
     "The 12 D-KOLT scores for each trial-type per testing block are summed and divided by 12: "},
    {4, "The 2 D-KOLT scores for each trial-type are summed and divided by 2",
     "The 2 D-KOLT scores for each trial-type are summed and divided by 2",
     "Final Overall D-KOLT Score:",
     "The 8 D-KOLT scores for each trial-type per testing block are summed and divided by 8: "},
    {2, nullptr, "The D-KOLT scores for each trial-type (should be same as above)",
     "Final Overall D-KOLT Score (should be same as above):",
     "The 4 D-KOLT scores for each trial-type per testing block are summed and divided by 4: "},
};

using Pair_Array = std::vector<std::optional<std::int32_t>>;

// The twelve pair arrays, their listing and their statistics; returns the inclusive SDs.
Per_Pair_Type Arrays_And_Statistics(
    Section& out, const Scoring_Chain& chain, const std::string& label_word,
    const std::function<Pair_Array(const Scoring_Pair&, int type)>& array_of) {
    // Indexed by pair and then by the trial type's own number, which is why there is one place
    // more than there are types. All three pairs are collected, run or not, so chain.Pairs must
    // hold three valid pointers.
    std::array<std::array<Pair_Array, Trial_Type_Count + 1>, 3> arrays;
    for (std::size_t p = 0; p < 3; ++p)
        for (int type : Trial_Types)
            arrays[p][static_cast<std::size_t>(type)] = array_of(*chain.Pairs[p], type);

    // All the arrays are listed before the first statistics, so this loop can't be merged with the
    // next one without changing the order of the output.
    for (std::size_t p = 0; p < 3; ++p) {
        const std::string number = std::to_string(chain.Pairs[p]->Number);
        for (int type : Trial_Types) {
            out.Text("Array for " + label_word + "Con Test " + number + " and Incon Test " +
                     number + ": " + Words_Of(type).Array_Words);
            for (const auto& entry : arrays[p][static_cast<std::size_t>(type)]) out.Entry(entry);
        }
    }

    // The SDs handed back are the very ones written here, so the divisors of the D scores agree
    // with the listing above them.
    Per_Pair_Type sd{};
    for (std::size_t p = 0; p < 3; ++p)
        for (int type : Trial_Types) {
            const List_Statistics s = Statistics_Of(arrays[p][static_cast<std::size_t>(type)]);
            sd[p][static_cast<std::size_t>(type)] = s.SD;
            out.Empty_Texts(3);
            out.Text(std::string(chain.Pairs[p]->Statistics_Stem) + "_" + Words_Of(type).Word +
                     ": ");
            out.Value("Sum: ", static_cast<double>(s.Sum));
            out.Value("Mean: ", s.Mean);
            out.Value("Variance: ", s.Variance);
            out.Value("Standard Deviation: ", s.SD);
        }
    return sd;
}

// The D scores of the pairs run, each stored in its pair's cell, and, when `store_means`, their
// means over the pairs run in the subset's mean family.
Per_Pair_Type Stored_D_Scores(const Scoring_Chain& chain, const Per_Pair_Type& sd,
                              const std::function<Block_Mean(Block_Key, int type)>& mean_of,
                              D_Score_Store& store, Trial_Subset subset, bool store_means) {
    // The SD passed in spans both blocks of a pair, while mean_of supplies each block's own mean.
    // The two callers differ only in where those come from: the whole block or one half of it.
    const Per_Pair_Type d = Pair_D_Scores(chain, sd, mean_of);
    // Only pairs that were run are written to the store; the cells of the others keep what they
    // held before.
    for (std::size_t p = 0; p < 3; ++p)
        if (chain.Run(static_cast<int>(p)))
            for (int type : Trial_Types)
                store.Pair_D(subset, chain.Pairs[p]->Key, type) =
                    d[p][static_cast<std::size_t>(type)];
    // Type_Means reads these cells back, so a caller that lists the type means has to pass true
    // here.
    if (store_means)
        for (int type : Trial_Types)
            store.Overall_D(subset, type) = Mean_Over_Pairs(chain, d, type);
    return d;
}

// Lists only the pairs that were run. The caller supplies the title, because the all-trials and
// the odd/even listings head the same numbers differently.
void D_Listing(Section& out, const Scoring_Chain& chain, const Per_Pair_Type& d,
               const std::function<std::string(const Scoring_Pair&)>& title) {
    // A flag and not p == 0, since the first pair run need not be the first in the chain. The
    // empty line thus stands between listed pairs, never before the first or after the last.
    bool first = true;
    for (std::size_t p = 0; p < 3; ++p) {
        if (!chain.Run(static_cast<int>(p))) continue;
        if (!first) out.Empty_Texts(1);
        first = false;
        out.Text(title(*chain.Pairs[p]));
        out.Text("and then divided by associated standard deviation:");
        for (int type : Trial_Types)
            out.Value(Target_Label(type), d[p][static_cast<std::size_t>(type)]);
    }
}

// Takes the means from the store and not from the D scores at hand, so Stored_D_Scores must have
// run with store_means for the same subset first.
void Type_Means(Section& out, const D_Score_Store& store, Trial_Subset subset) {
    for (int type : Trial_Types) out.Value(Target_Label(type), store.Overall_D(subset, type));
}

// Averages across the trial types within one pair, where Type_Means shows averages across the
// pairs within one type. These means are written out but not stored.
void Pair_Means(Section& out, const Scoring_Chain& chain, const Per_Pair_Type& d) {
    out.Empty_Texts(3);
    out.Text("Overall D-KOLT Scores For Each Pair of Con and Incon Test Blocks:");
    out.Text("The 4 D-KOLT scores from each block are summed and divided by 4");
    out.Empty_Texts(1);
    for (std::size_t p = 0; p < 3; ++p)
        if (chain.Run(static_cast<int>(p)))
            out.Value(chain.Pairs[p]->Pair_Mean_Label, Pair_Mean(d, p));
}

void Banner_Stars(Section& out) {
    out.Empty_Texts(2);
    out.Text(Stars_68);
    out.Text(Stars_68);
    out.Empty_Texts(2);
}

}  // namespace

// Writes the arrays and their statistics, then the differences, then the D scores, and fills the
// All subset of experiment.D_Scores on the way. The SDs come from the raw latencies themselves,
// whereas the means are read from experiment.Scores and must have been calculated by then.
void Write_Inclusive_D_Scores(Experiment& experiment, const Scoring_Chain& chain,
                              Output_Writer& to) {
    const int n = Samples_Of(experiment);
    const Block_Scores& scores = experiment.Scores;
    Section out(to);
    Banner_Stars(out);
    out.Text("The following data involves calculating the D scores using Greenwald's");
    out.Text("            inclusive (non-pooled) standard deviations. ");
    Banner_Stars(out);

    // Each array: the type's N latencies of the consistent block, then the inconsistent
    // block's, whichever of the two ran first.
    out.Empty_Texts(3);
    out.Text("Array of Raw Mean Latencies for each pair of test blocks");
    // With n = 10 an array has 20 entries, the first ten from pair.Con. The entries are optional
    // values and are passed on as they are, so a missing one still takes its place in the array.
    const Per_Pair_Type sd =
        Arrays_And_Statistics(out, chain, "", [&](const Scoring_Pair& pair, int type) {
            Pair_Array array;
            for (Block_Key block : {pair.Con, pair.Incon}) {
                const Latency_List& raw = experiment.Results_Of(block).Raw_By_Type;
                for (int i = 1; i <= n; ++i) array.push_back(raw[Type_Entry(type, n, i)]);
            }
            return array;
        });

    out.Empty_Texts(3);
    out.Text("Difference Scores For Each Trial-Type Per Testing Block:");
    // Goes through every pair, run or not, unlike the D listing below. Inconsistent minus
    // consistent: means of 850 and 700 give 150, so a positive value means slower answers in the
    // inconsistent block.
    for (const Scoring_Pair* pair : chain.Pairs) {
        out.Empty_Texts(1);
        out.Text(pair->Difference_Title);
        for (int type : Trial_Types)
            out.Value(Target_Label(type), scores.Cell(pair->Incon, type).Raw_Mean -
                                              scores.Cell(pair->Con, type).Raw_Mean);
    }

    const Inclusive_D_Texts* texts = Texts_For(Inclusive_D_Variants, chain.Test_Blocks);
    // For a number of test blocks without a row in the table the output ends after the
    // differences, and no D score is calculated or stored.
    if (texts == nullptr) return;
    // The second member of Block_Mean says whether any latency was kept, which tells a mean with
    // nothing behind it from a real one.
    const Per_Pair_Type d = Stored_D_Scores(
        chain, sd,
        [&](Block_Key block, int type) {
            const Cell_Scores& cell = scores.Cell(block, type);
            return Block_Mean{cell.Raw_Mean, cell.Raw_Kept > 0};
        },
        experiment.D_Scores, Trial_Subset::All, chain.Means_Over_Pairs);
    out.Empty_Texts(chain.Lines_Before_D_Heading);
    out.Text("D-KOLT Scores For Each Trial-Type Per Testing Block:");
    out.Empty_Texts(1);
    D_Listing(out, chain, d, [](const Scoring_Pair& pair) { return pair.Inclusive_D_Title; });
    // Both tests are needed: without Means_Over_Pairs the type means have not been stored, and
    // with two test blocks there is no note to print.
    if (chain.Means_Over_Pairs && texts->All_Trials_Type_Note != nullptr) {
        out.Empty_Texts(3);
        out.Text("$Overall D-KOLT Scores For Each Trial-Type:");
        out.Text(texts->All_Trials_Type_Note);
        out.Empty_Texts(1);
        Type_Means(out, experiment.D_Scores, Trial_Subset::All);
    }
    Pair_Means(out, chain, d);
    // The per-pair means above are written in any case; this last mean depends on the same flag as
    // the stored ones.
    if (chain.Means_Over_Pairs) {
        out.Empty_Texts(3);
        out.Text(texts->Final_Heading);
        out.Value(texts->Final_Label, Mean_Of_All(chain, d));
    }
}

// Called once for each half. The odd half's banner announces both halves ("odd and then for even
// trials"), so the odd call belongs before the even one. The means and kept counts it reads from
// each half are those that Write_Odd_Even_Means sets, so that step has to come first.
void Write_Split_Inclusive_D_Scores(Experiment& experiment, const Scoring_Chain& chain,
                                    Trial_Half half, Output_Writer& to) {
    const int n = Samples_Of(experiment);
    // Each half has n / 2 latencies for a type and block: 5 of 10, or 3 of 6.
    const int k = n / 2;
    const Block_Scores& scores = experiment.Scores;
    const bool odd = half == Trial_Half::Odd;
    const std::string word = Half_Word(half);
    Section out(to);

    Banner_Stars(out);
    // The banner's line breaks and its closing full stop differ with the half and with n. They are
    // part of the file's fixed wording.
    if (odd) {
        out.Text("The following data involves calculating the D scores for odd and");
        out.Text("then for even trials using Greenwald's inclusive (non-pooled)");
        out.Text("standard deviations.");
    } else if (n == 6) {
        out.Text("The following data involves calculating the D scores for even trials");
        out.Text("using Greenwald's inclusive (non-pooled) standard deviations.");
    } else {
        out.Text("The following data involves calculating the D scores for even");
        out.Text("trials using Greenwald's inclusive (non-pooled) standard deviations");
    }
    Banner_Stars(out);
    if (!odd && n == 10) out.Empty_Texts(1);
    out.Text("Array of Raw " + word + "-Trial Latencies for each pair of test blocks");

    // Each array: the type's N/2 latencies of the half in the consistent block, then in the
    // inconsistent block.
    const Per_Pair_Type sd =
        Arrays_And_Statistics(out, chain, word + " ", [&](const Scoring_Pair& pair, int type) {
            Pair_Array array;
            for (Block_Key block : {pair.Con, pair.Incon}) {
                // Latencies is read from index 1 to k, as the trials are counted from 1.
                const Half_Scores& list = scores.Cell(block, type).Half(half);
                for (int i = 1; i <= k; ++i)
                    array.push_back(list.Latencies[static_cast<std::size_t>(i)]);
            }
            return array;
        });

    out.Empty_Texts(3);
    out.Text("Difference Scores For Each Trial-Type Per Testing Block:");
    out.Empty_Texts(1);
    // A pair that was not run gets no title and no values, but may still leave its empty line
    // where Holds_Place says so. After the third pair two lines follow in any case.
    for (int p = 0; p < 3; ++p) {
        const Scoring_Pair& pair = *chain.Pairs[static_cast<std::size_t>(p)];
        if (chain.Run(p)) {
            out.Text(pair.Split_Difference_Title[static_cast<std::size_t>(half)]);
            for (int type : Trial_Types)
                out.Value(word + "_" + Target_Label(type),
                          scores.Cell(pair.Incon, type).Half(half).Raw_Mean -
                              scores.Cell(pair.Con, type).Half(half).Raw_Mean);
        }
        if (p == 2)
            out.Empty_Texts(2);
        else if (chain.Holds_Place(p))
            out.Empty_Texts(1);
    }

    const Inclusive_D_Texts* texts = Texts_For(Inclusive_D_Variants, chain.Test_Blocks);
    if (texts == nullptr) return;
    const Trial_Subset subset = odd ? Trial_Subset::Odd : Trial_Subset::Even;
    // The means are stored whatever chain.Means_Over_Pairs says, because the type section below is
    // written for every chain that gets this far.
    const Per_Pair_Type d = Stored_D_Scores(
        chain, sd,
        [&](Block_Key block, int type) {
            const Half_Scores& list = scores.Cell(block, type).Half(half);
            return Block_Mean{list.Raw_Mean, list.Raw_Kept > 0};
        },
        experiment.D_Scores, subset, true);
    out.Empty_Texts(3);
    out.Text(word + " Trial D-KOLT Scores For Each Trial-Type Per Testing Block:");
    out.Empty_Texts(1);
    D_Listing(out, chain, d,
              [](const Scoring_Pair& pair) { return std::string(pair.Difference_Title) + ":"; });
    out.Empty_Texts(3);
    out.Text("$" + word + " trial Overall D-KOLT Scores For Each Trial-Type:");
    out.Text(texts->Split_Type_Note);
    out.Empty_Texts(1);
    Type_Means(out, experiment.D_Scores, subset);
    Pair_Means(out, chain, d);
    out.Empty_Texts(2);
    out.Text(odd ? "ODD TRIALS" : "EVEN TRIALS");
    out.Text(texts->Final_Heading);
    out.Value(texts->Final_Label, Mean_Of_All(chain, d));
}

}  // namespace kolt
