// Step one of the scoring chain: raw means, SD statistics, Cohen's pooled SDs, difference
// scores and the pooled-SD D scores.
#include <cmath>

#include "model/experiment.h"
#include "scoring/scoring_steps.h"
#include "scoring/section.h"

namespace kolt {
namespace {

// The D section's texts by the number of test blocks.
struct Pooled_D_Texts {
    // The number a row is chosen by; it takes the same values as the chain's Test_Blocks, so the
    // practice chain, a chain of two, shares the last row.
    int Test_Blocks;
    // Empty texts between the D heading and the first pair's title: 1 with six test blocks, 2 with
    // four or two.
    int Lines_After_Heading;
    const char* Type_Mean_Text;
    const char* Pair_Mean_Heading;
    const char* Pair_Mean_Text;
    const char* Final_Heading;
    const char* Final_Label;
};

// The counts in the texts follow from four trial types per pair: six blocks make three pairs and 3
// * 4 = 12 scores, four blocks make 8, two blocks make 4. A change to the number of pairs or types
// has to be carried into these strings by hand, as nothing here computes them.
constexpr Pooled_D_Texts Pooled_D_Variants[] = {
    {6, 1, "The 3 D-KOLT scores for each trial-type are summed and divided by 3",
     "Overall D-KOLT Scores For Each Pair of Con and Incon Test Blocks:",
     "The 4 D-KOLT scores from each block are summed and divided by 4",
     "Final Overall D-KOLT Score:",
     "The 12 D-KOLT scores for each trial-type per testing block are summed and divided by 12: "},
    {4, 2, "The 2 D-KOLT scores for each trial-type are summed and divided by 2",
     "Overall D-KOLT Scores For Each Pair of Con and Incon Test Blocks:",
     "The 4 D-KOLT scores from each block are summed and divided by 4",
     "Final Overall D-KOLT Score:",
     "The 8 D-KOLT scores for each trial-type per testing block are summed and divided by 8: "},
    {2, 2,
     "The D-KOLT scores for each trial-type are presented -- With only two test blocks the "
     "scores are the same as above:",
     "Overall D-KOLT Score For the Con and Incon Test Blocks:",
     "The 4 D-KOLT scores are summed and divided by 4",
     "Final Overall D-KOLT Score -- With only two test blocks the score is the same as above:",
     "The 4 D-KOLT scores for each trial-type per testing block are summed and divided by 4: "},
};

// The chain's six blocks, each pair's consistent block first.
std::array<Block_Key, 6> Blocks_Of(const Scoring_Chain& chain) {
    // Pair p fills places 2p and 2p + 1. Block_Name and the pooled-SD loop depend on this layout,
    // so it can't change here alone.
    std::array<Block_Key, 6> blocks{};
    // Every pair is taken, run or not; the chain's Run() is asked only once the D scores are
    // written.
    for (std::size_t p = 0; p < 3; ++p) {
        blocks[2 * p] = chain.Pairs[p]->Con;
        blocks[2 * p + 1] = chain.Pairs[p]->Incon;
    }
    return blocks;
}

// "Con_Test1", "Incon_Prac": block b of the chain's six.
std::string Block_Name(const Scoring_Chain& chain, std::size_t b) {
    // Undoes the layout of Blocks_Of: parity gives the side and b / 2 the pair. Block 5 is odd and
    // 5 / 2 is 2, so it becomes "Incon_Test3" in the test chain and "Incon_Prac" in the practice
    // chain.
    return std::string(b % 2 == 0 ? "Con_" : "Incon_") + chain.Pairs[b / 2]->Name;
}

// Gathers one trial type's raw latencies in order, with k counting from 1 as Type_Entry is called
// here. The list has n entries in every case; one without a value stays an empty optional, so it
// is not mistaken for a latency of 0.
std::vector<std::optional<std::int32_t>> Type_Latencies_Of(const Block_Results& results, int type,
                                                           int n) {
    std::vector<std::optional<std::int32_t>> latencies;
    for (int k = 1; k <= n; ++k) latencies.push_back(results.Raw_By_Type[Type_Entry(type, n, k)]);
    return latencies;
}

void Banner(Section& out) {
    out.Empty_Texts(2);
    out.Text(Stars_68);
    out.Text(Stars_68);
    out.Empty_Texts(2);
    out.Text("In the following data all D scores are calculated using Cohen's");
    out.Text("   pooled standard deviations, not Greenwald's regular SD.");
    out.Text("         Greenwald's D scores are reported subsequently");
    out.Empty_Texts(2);
    out.Text(Stars_68);
    out.Text(Stars_68);
    out.Empty_Texts(2);
}

}  // namespace

// Works in passes over the same six blocks: raw sums and means go into experiment.Scores, the SD
// statistics into a local table, and the pooled SDs and D scores are built from those two. Each
// pass needs the one before it. The writer is left open, since the later steps of the chain append
// to it.
void Write_Pooled_D_Scores(Experiment& experiment, const Scoring_Chain& chain, Output_Writer& to) {
    const int n = Samples_Of(experiment);
    Block_Scores& scores = experiment.Scores;
    const std::array<Block_Key, 6> blocks = Blocks_Of(chain);
    Section out(to);
    Banner(out);

    // Raw sums and means, block by block: each mean divides by the count of its own block and
    // trial type that is not above the exclusion limit.
    for (Block_Key block : blocks) {
        const Block_Results& results = experiment.Results_Of(block);
        for (int type : Trial_Types) {
            const List_Statistics s = Statistics_Of(Type_Latencies_Of(results, type, n));
            Cell_Scores& cell = scores.Cell(block, type);
            // The sum is narrowed to 32 bits. With kept latencies of at most 10,000, as the
            // heading below puts it, a cell would need more than 214,000 of them to overflow.
            cell.Raw_Sum = static_cast<std::int32_t>(s.Sum);
            // Kept beside the mean because the D scores need to know whether the cell had any
            // latency at all; the mean alone can't tell them.
            cell.Raw_Kept = s.Kept;
            cell.Raw_Mean = s.Mean;
            scores.Excluded_Count[static_cast<std::size_t>(type)] =
                static_cast<std::int16_t>(s.Excluded);
        }
    }
    out.Empty_Texts(3);
    out.Text("Raw Mean Latencies (Latencies > 10,000 Removed)");
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        // The empty text goes between blocks, not before the first, which follows its heading
        // directly.
        if (b > 0) out.Empty_Texts(1);
        for (int type : Trial_Types)
            out.Value("Mean_" + Block_Name(chain, b) + "_" + Words_Of(type).Word + ": ",
                      scores.Cell(blocks[b], type).Raw_Mean);
    }

    // The SD statistics of every block and trial type, around the raw mean.
    std::array<std::array<List_Statistics, Trial_Type_Count + 1>, 6> cells{};
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const Block_Results& results = experiment.Results_Of(blocks[b]);
        for (int type : Trial_Types) {
            // The same call on the same latencies as in the first pass, so the stored sum and mean
            // printed below belong to the same kept latencies as the squares, variance and SD.
            const List_Statistics s = Statistics_Of(Type_Latencies_Of(results, type, n));
            // Saved because pooling needs both blocks of a pair at once. The table has one slot
            // more than there are trial types, so that the type itself serves as the index.
            cells[b][static_cast<std::size_t>(type)] = s;
            out.Empty_Texts(3);
            out.Text(Block_Name(chain, b) + "_" + Words_Of(type).Word + ": ");
            out.Whole("Sum: ", scores.Cell(blocks[b], type).Raw_Sum);
            out.Value("Mean: ", scores.Cell(blocks[b], type).Raw_Mean);
            out.Value("Sum of Squares: ", s.Sum_Of_Squares);
            out.Value("Variance: ", s.Variance);
            out.Value("Standard Deviation: ", s.SD);
        }
    }

    // Cohen's pooled SD of each pair and trial type: each block brings the sum of squares and
    // the kept count of the same type. Two kept latencies or fewer between the two blocks
    // leave nothing to divide by: the pooled SD is 0.
    Per_Pair_Type pooled{};
    for (std::size_t p = 0; p < 3; ++p)
        for (int type : Trial_Types) {
            const auto t = static_cast<std::size_t>(type);
            // For example, sums of squares of 90,000 and 110,000 with 6 kept latencies in each
            // block give 200,000 / (6 + 6 - 2) = 20,000, and a pooled SD of about 141.4.
            const List_Statistics& con = cells[2 * p][t];
            const List_Statistics& incon = cells[2 * p + 1][t];
            pooled[p][t] = std::sqrt(
                Quotient(con.Sum_Of_Squares + incon.Sum_Of_Squares, con.Kept + incon.Kept - 2));
        }
    out.Empty_Texts(3);
    out.Text("Pooled standard deviations for each trial-type calculated across");
    out.Text("each pair of consistent and inconsistent test blocks.");
    out.Empty_Texts(1);
    for (std::size_t p = 0; p < 3; ++p) {
        for (int type : Trial_Types) {
            out.Text(std::string("Pooled SD for ") + chain.Pairs[p]->Blocks + " for " +
                     Words_Of(type).Pooled_Words);
            out.Number(pooled[p][static_cast<std::size_t>(type)]);
            out.Empty_Texts(1);
        }
        // Adds to the empty text already written after each value: two stand between pairs, and
        // three before the next heading.
        out.Empty_Texts(p < 2 ? 1 : 2);
    }

    out.Text("Difference Scores For Each Trial-Type Per Testing Block:");
    out.Empty_Texts(1);
    // Lists all three pairs, run or not, unlike the D scores below. The consistent mean is taken
    // from the inconsistent one, so means of 1,500 and 1,800 give 300, and a positive value means
    // slower answers in the inconsistent block.
    for (std::size_t p = 0; p < 3; ++p) {
        const Scoring_Pair& pair = *chain.Pairs[p];
        if (p > 0) out.Empty_Texts(1);
        out.Text(pair.Difference_Title);
        for (int type : Trial_Types)
            out.Value(Target_Label(type), scores.Cell(pair.Incon, type).Raw_Mean -
                                              scores.Cell(pair.Con, type).Raw_Mean);
    }

    // Without a row for this number of test blocks the whole D section is left out, and no overall
    // D score is stored either.
    if (const Pooled_D_Texts* texts = Texts_For(Pooled_D_Variants, chain.Test_Blocks)) {
        // The D scores of the pairs run, and their means, all before anything is written.
        const Per_Pair_Type d = Pair_D_Scores(chain, pooled, [&](Block_Key block, int type) {
            // Supplies the means while the pooled SDs are passed in as divisors. The flag is false
            // for a cell that kept no latency, which sets it apart from a cell with a measured
            // mean.
            const Cell_Scores& cell = scores.Cell(block, type);
            return Block_Mean{cell.Raw_Mean, cell.Raw_Kept > 0};
        });
        // Only a chain that asks for means over pairs stores them, so scoring a practice pair
        // leaves Overall_D as it was. The listing further down reads these stored values back.
        if (chain.Means_Over_Pairs)
            for (int type : Trial_Types)
                experiment.D_Scores.Overall_D(Trial_Subset::All, type) =
                    Mean_Over_Pairs(chain, d, type);

        out.Empty_Texts(chain.Lines_Before_D_Heading);
        out.Text("D-KOLT Scores For Each Trial-Type Per Testing Block:");
        out.Empty_Texts(texts->Lines_After_Heading);
        // A flag instead of p > 0, because the first pair written need not be the first in the
        // chain: with two test blocks only p = 2 is run, and it must not get a separator before
        // it.
        bool first = true;
        for (std::size_t p = 0; p < 3; ++p) {
            if (!chain.Run(static_cast<int>(p))) continue;
            if (!first) out.Empty_Texts(1);
            first = false;
            out.Text(std::string(chain.Pairs[p]->Difference_Title) + ":");
            out.Text("and then divided by associated pooled standard deviation:");
            for (int type : Trial_Types)
                out.Value(Target_Label(type), d[p][static_cast<std::size_t>(type)]);
        }
        // The same condition as for storing the means above; the two must stay in step, or the
        // listing would print values this run did not set.
        if (chain.Means_Over_Pairs) {
            out.Empty_Texts(3);
            out.Text("$Overall D-KOLT Scores For Each Trial-Type:");
            out.Text(texts->Type_Mean_Text);
            out.Empty_Texts(1);
            for (int type : Trial_Types)
                out.Value(Target_Label(type),
                          experiment.D_Scores.Overall_D(Trial_Subset::All, type));
        }
        out.Empty_Texts(3);
        out.Text(texts->Pair_Mean_Heading);
        out.Text(texts->Pair_Mean_Text);
        out.Empty_Texts(1);
        // Pairs that were not run get no line and no placeholder here: with four test blocks, the
        // second and third pairs are listed.
        for (std::size_t p = 0; p < 3; ++p)
            if (chain.Run(static_cast<int>(p)))
                out.Value(chain.Pairs[p]->Pair_Mean_Label, Pair_Mean(d, p));
        out.Empty_Texts(3);
        out.Text(texts->Final_Heading);
        out.Value(texts->Final_Label, Mean_Of_All(chain, d));
    }

    out.Empty_Texts(3);
    // Stands outside the D section, so these closing rows are written even when no texts matched.
    for (int i = 0; i < 19; ++i) out.Text(Stars_69);
}

}  // namespace kolt
