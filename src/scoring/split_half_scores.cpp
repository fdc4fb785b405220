// Steps two and three of the scoring chain: the odd/even split of every block run, raw and
// clipped to 300..3000 ms, and the base-10 logs of the clipped lists, each with its means,
// differences and their averages.
#include <algorithm>
#include <cmath>

#include "data/block_data.h"
#include "model/experiment.h"
#include "scoring/scoring_steps.h"
#include "scoring/section.h"

namespace kolt {
namespace {

// The labels that name the number of test blocks: the final averages of steps two and three.
struct Final_Labels {
    // The key that Texts_For compares with the chain's number of test blocks.
    int Test_Blocks;
    std::array<const char*, 2> Split_Half;  // [odd, even]
    std::array<const char*, 2> Log;
};

// The counts in the texts are pairs times four trial types, 3 x 4 = 12 for six blocks. They are
// fixed words, while the average itself divides by the scores it counts. The even labels of the
// two lists differ in the case of "divided", so one list cannot stand in for the other.
constexpr Final_Labels Final_Label_Variants[] = {
    {6,
     {"Odd Trials Across Six Test Blocks (12 Scores Divided by 12): ",
      "Even Trials Across Six Test Blocks (12 Scores divided by 12): "},
     {"Odd Trials Across Six Test Blocks (12 Scores Divided by 12): ",
      "Even Trials Across Six Test Blocks (12 Scores Divided by 12): "}},
    {4,
     {"Odd Trials Across Four Test Blocks (8 Scores Divided by 8): ",
      "Even Trials Across Four Test Blocks (8 Scores divided by 8): "},
     {"Odd Trials Across Four Test Blocks (8 Scores Divided by 8): ",
      "Even Trials Across Four Test Blocks (8 Scores Divided by 8): "}},
    {2,
     {"Odd Trials Across Two Test Blocks (4 Scores Divided by 4): ",
      "Even Trials Across Two Test Blocks (4 Scores divided by 4): "},
     {"Odd Trials Across Two Test Blocks (4 Scores Divided by 4): ",
      "Even Trials Across Two Test Blocks (4 Scores Divided by 4): "}},
};

std::size_t Index(Trial_Half half) {
    // Arrays indexed this way are laid out [odd, even], so the enum's values must stay 0 for odd
    // and 1 for even.
    return static_cast<std::size_t>(half);
}

// For the even half and type 1 this gives "Even Trials for Sample1-Consistent:".
std::string Group_Heading(Trial_Half half, int type) {
    return std::string(Half_Word(half)) + " Trials for " + Words_Of(type).Caption + ":";
}

// One group of a listing: its heading, then the two blocks of each pair run under their
// labels, each pair's place closed by an empty-text line.
template <typename Rows>
void Pair_Group(Section& out, const Scoring_Chain& chain, const std::string& heading, Rows rows) {
    out.Text(heading);
    out.Empty_Texts(1);
    // The callback gets one block at a time, consistent before inconsistent, and is called for
    // pairs that were run. Callers also use it to fill lists and means, so dropping a listing
    // would drop those values too.
    for (int p = 0; p < 3; ++p) {
        const Scoring_Pair& pair = *chain.Pairs[static_cast<std::size_t>(p)];
        if (chain.Run(p)) {
            out.Text(pair.Con_Block_Label);
            rows(pair.Con);
            out.Empty_Texts(1);
            out.Text(pair.Incon_Block_Label);
            rows(pair.Incon);
        }
        // This is asked apart from Run: a pair that was not run can still hold its place, and then
        // it leaves this one line.
        if (chain.Holds_Place(p)) out.Empty_Texts(1);
    }
}

// "Even Con Test1 S1-Con: ": a block's total, mean or mean log.
std::string Block_Label(Trial_Half half, const char* side, const Scoring_Pair& pair, int type) {
    return std::string(Half_Word(half)) + " " + side + " " + pair.Name + " " +
           Words_Of(type).Short + ": ";
}

// "Odd: Incon Test 1 S1-Con Minus Con Test 1 S1-Con: "
std::string Difference_Label(Trial_Half half, const Scoring_Pair& pair, int type) {
    // The label is put together from the number because it wants "Test 1" with a space, where
    // pair.Name is written as "Test1".
    const std::string number = std::to_string(pair.Number);
    const std::string word = Words_Of(type).Short;
    return std::string(Half_Word(half)) + ": Incon Test " + number + " " + word +
           " Minus Con Test " + number + " " + word + ": ";
}

// The inconsistent block's mean minus the consistent block's, per half, pair and trial type,
// with their averages over the pairs run.
class Pair_Differences {
  public:
    // The means are read once, here, so they must be final before the object is built; later
    // changes to them do not reach the differences. The callable takes half, block and type, and
    // is not kept.
    template <typename Mean>
    Pair_Differences(const Scoring_Chain& chain, Mean mean) : chain_(chain) {
        for (Trial_Half half : Halves)
            for (int p = 0; p < 3; ++p) {
                // Differences of a pair that was not run stay at their initial 0, and the averages
                // must skip them rather than count them.
                if (!chain.Run(p)) continue;
                const Scoring_Pair& pair = *chain.Pairs[static_cast<std::size_t>(p)];
                for (int type : Trial_Types)
                    At(half, p, type) = mean(half, pair.Incon, type) - mean(half, pair.Con, type);
            }
    }

    // Pairs count from 0 and trial types from 1, so slot 0 of the innermost array is unused.
    double& At(Trial_Half half, int p, int type) {
        return values_[Index(half)][static_cast<std::size_t>(p)][static_cast<std::size_t>(type)];
    }
    double At(Trial_Half half, int p, int type) const {
        return values_[Index(half)][static_cast<std::size_t>(p)][static_cast<std::size_t>(type)];
    }

    // The differences of every pair run, pairs in order and trial types within a pair.
    template <typename Each>
    void For_Each(Trial_Half half, Each each) const {
        // The visiting order fixes the order of the lines in the file as well as the order of
        // summation in Final_Average.
        for (int p = 0; p < 3; ++p)
            if (chain_.Run(p))
                for (int type : Trial_Types)
                    each(*chain_.Pairs[static_cast<std::size_t>(p)], type, At(half, p, type));
    }

    // Divides by the pairs run, not by 3: differences of 120 and 80 ms over two pairs give 200 / 2
    // = 100. With no pair run the result is 0.
    double Type_Average(Trial_Half half, int type) const {
        double sum = 0;
        int pairs = 0;
        for (int p = 0; p < 3; ++p) {
            if (!chain_.Run(p)) continue;
            sum += At(half, p, type);
            ++pairs;
        }
        return Quotient(sum, pairs);
    }
    // Does not ask whether the pair was run, and would give 0 for one that was not. Callers check
    // Run first.
    double Pair_Average(Trial_Half half, int p) const {
        double sum = 0;
        for (int type : Trial_Types) sum += At(half, p, type);
        return sum / 4;
    }
    // Every pair run brings four values, so with two pairs the sum is divided by 8. The result is
    // the same as the mean of the pair averages, apart from rounding.
    double Final_Average(Trial_Half half) const {
        double sum = 0;
        int count = 0;
        For_Each(half, [&](const Scoring_Pair&, int, double value) {
            sum += value;
            ++count;
        });
        return Quotient(sum, count);
    }

  private:
    // Held by reference, so the chain must outlive this object.
    const Scoring_Chain& chain_;
    // The braces set every value to 0, which the constructor relies on for the pairs it skips.
    std::array<std::array<std::array<double, Trial_Type_Count + 1>, 3>, 2> values_{};
};

// Per trial type, each pair run's consistent block and then its inconsistent block: a
// block's total, mean or mean log of the half.
template <typename Value>
void Block_Values(Section& out, const Scoring_Chain& chain, Trial_Half half, Value value) {
    // Types form the outer loop, so one type's values for all pairs stand together, unlike in
    // For_Each, where a pair's four types do.
    for (int type : Trial_Types)
        for (int p = 0; p < 3; ++p) {
            if (!chain.Run(p)) continue;
            const Scoring_Pair& pair = *chain.Pairs[static_cast<std::size_t>(p)];
            out.Value(Block_Label(half, "Con", pair, type), value(pair.Con, type));
            out.Value(Block_Label(half, "Incon", pair, type), value(pair.Incon, type));
        }
}

// The end of both steps: the differences of the means, their averages per trial type, per
// pair and over all, and the closing stars. `what` names the means: "" for the clipped
// latencies, "Log " for their logs.
void Differences_And_Averages(Section& out, const Scoring_Chain& chain,
                              const Pair_Differences& differences, const std::string& what,
                              bool empty_line_first, const std::array<const char*, 2>* finals) {
    // `what` carries its own trailing space: "Log " gives "Log Means" and "" gives "Means", with
    // no doubled or lost space in either case.
    out.Text("Difference Between Con and Incon " + what +
             "Means for Each Trial Type for Each Block");
    out.Text("for Odd and for Even Trials (Adjusted " + what +
             "Mean Con Substracted from Adjusted " + what + "Mean Incon");
    // The two calls write different records: Empty_Line one without items, Empty_Texts one that
    // holds an empty string. The chain decides which of them the log section gets.
    if (empty_line_first)
        out.Empty_Line();
    else
        out.Empty_Texts(1);
    // Odd comes before even from here on, while the listings and block values above put even
    // first.
    for (Trial_Half half : Halves)
        differences.For_Each(half, [&](const Scoring_Pair& pair, int type, double value) {
            out.Value(Difference_Label(half, pair, type), value);
        });

    out.Empty_Texts(3);
    out.Text("Overall " + what + "Difference Scores For Each Trial-Type:");
    // All three explanations are written whatever the number of blocks; the averages below follow
    // the pairs that were really run.
    out.Text(
        "With 6 Test Blocks the 3 Difference scores for each trial-type are summed and "
        "divided by 3");
    out.Text(
        "With 4 Test Blocks the 2 Difference scores for each trial-type are summed and "
        "divided by 2");
    out.Text("With 2 Test Blocks the 1 Difference score for each trial-type is simply presented");
    for (Trial_Half half : Halves)
        for (int type : Trial_Types)
            out.Value(std::string(Half_Word(half)) + ": " + Words_Of(type).Short + ": ",
                      differences.Type_Average(half, type));

    out.Empty_Texts(3);
    out.Text("Overall " + what + "Difference Scores For Each Pair of Con and Incon Test Blocks:");
    out.Text("The 4 " + what +
             "Difference scores from each pair of blocks are summed and divided by 4");
    out.Empty_Texts(1);
    // Run guards Pair_Average here, so a pair that was not run gets no line instead of a
    // misleading 0.
    for (Trial_Half half : Halves)
        for (int p = 0; p < 3; ++p)
            if (chain.Run(p))
                out.Value(std::string(Half_Word(half)) + ": " +
                              chain.Pairs[static_cast<std::size_t>(p)]->Blocks_Phrase + ": ",
                          differences.Pair_Average(half, p));

    out.Empty_Texts(3);
    out.Text("Final Overall " + what + "Difference Scores for Odd and Even Trials:");
    out.Text("The " + what +
             "Difference Scores for Odd Trials are Summed and Divided by the Total");
    out.Text("Number of " + what +
             "Difference Scores, and the Same is Applied to the Even Trials: ");
    out.Empty_Texts(1);
    // Without labels for this number of test blocks only the two final averages are left out; the
    // headings above and the closing stars are still written.
    if (finals != nullptr)
        for (Trial_Half half : Halves)
            out.Value((*finals)[Index(half)], differences.Final_Average(half));
    out.Empty_Texts(3);
    for (int i = 0; i < 5; ++i) out.Text(Stars_69);
}

void Method_Text(Section& out, const char* method_line) {
    // The counts in the text are blocks x 4 trial types x 2 halves for the means, so 2 blocks give
    // 16. Two blocks make one difference, which halves the count to 8 difference scores.
    out.Empty_Texts(6);
    for (const char* line : {
             "Odd and even trials listed in order of presentation separately for each",
             "trial-type and test block. This facilitates calculation of split-half",
             "reliability. First, calculate separate mean latencies for odd and then",
             "even trials for each trial-type within each block (i.e., 2 blocks = 16",
             "means; 4 blocks = 32 means; 6 blocks = 48 means.) Difference scores* can",
             "then be calculated for each pair of consistent and inconsistent blocks",
             "for each trial type for both odd and even trials (i.e., 2 blocks = 8",
             "difference scores; 4 blocks = 16 difference scores; 6 blocks = 24",
             "difference scores). Each participant thus provides pairs of difference",
             "scores (one from odd trials and the other from even trials) for the same",
             "trial-types and same pairs of test blocks. These pairs of difference",
             "scores may be correlated using a Spearman-Brown correction (2 Blocks = 4",
             "correlations, one for each trial=type; 4 Blocks = 8 correlations, one for",
             "each trial type for each pair of test blocks; 6 Blocks = 12 correlations,",
             "one for each trial-type for each pair of test blocks). Each correlation",
             "thus provides a split-half reliability measure for a particular",
             "trial-type for each pair of test blocks.",
         })
        out.Text(line);
    out.Empty_Texts(1);
    out.Text("*The difference scores may be calculated from 300-3000 adjusted latencies");
    out.Text("or by calculating separate D measures for odd and even trials in the same");
    // The one line of this text that comes from the chain; it completes the sentence begun above
    // and ended below, so its wording must fit both.
    out.Text(method_line);
    out.Text("combined.");
    out.Empty_Texts(1);
    out.Text("This method of calculating split-half reliability was derived from:");
    // The journal article the method comes from, by two authors, in press when the method was
    // adopted. No person is named in the program's files, and no document holds a citation to
    // point to: the four lines say what the method is, down to the correction it applies.
    out.Text("A journal article by two authors (in press when this method was adopted) on the");
    // The correction is described for the reader and not computed in this step, since it needs
    // many participants. A correlation of 0.6 would become 1.2 / 1.6 = 0.75.
    out.Text("split-half reliability of relational response latencies: odd and even trials");
    out.Text("scored apart for each trial-type and pair of test blocks; their odd-even");
    out.Text("correlation across participants is stepped up by Spearman-Brown: 2r / (1 + r).");
    out.Empty_Texts(3);
}

}  // namespace

// Works in passes that depend on each other: split the trials, list them raw, clip while listing,
// total the clipped lists, then take differences of the means. The split, clipped lists, totals
// and means stay in the experiment's scores, and the log step reads the clipped lists from there.
void Write_Split_Half_Latencies(Experiment& experiment, const Scoring_Chain& chain,
                                Output_Writer& to) {
    const int n = Samples_Of(experiment);
    // With an odd n the last trial falls in neither half: n = 7 gives k = 3, which covers trials 1
    // to 6.
    const int k = n / 2;
    Block_Scores& scores = experiment.Scores;
    Section out(to);
    Method_Text(out, chain.Method_Line);

    // The split: entry i of a half is the type's trial 2i - 1 (odd) or 2i (even), counted
    // among the trials of that type alone.
    for (int p = 0; p < 3; ++p) {
        if (!chain.Run(p)) continue;
        const Scoring_Pair& pair = *chain.Pairs[static_cast<std::size_t>(p)];
        for (Block_Key block : {pair.Con, pair.Incon}) {
            const Block_Results& results = experiment.Results_Of(block);
            for (int type : Trial_Types) {
                const auto t = static_cast<std::size_t>(type);
                Cell_Scores& cell = scores.Cell(block, type);
                // Entry 0 stays unused in the halves as in the source lists. For i = 3 the odd
                // half takes trial 5 and the even half trial 6, so the highest index read is 2k,
                // never above n.
                for (int i = 1; i <= k; ++i) {
                    const auto entry = static_cast<std::size_t>(i);
                    const auto odd = static_cast<std::size_t>(2 * i - 1);
                    const auto even = 2 * static_cast<std::size_t>(i);
                    cell.Half(Trial_Half::Odd).Targets[entry] = results.Type_Targets[t][odd];
                    // The optional is copied as it is, so a trial without a latency stays empty in
                    // the raw listing and becomes a number only when clipped.
                    cell.Half(Trial_Half::Odd).Latencies[entry] = results.Type_Latencies[t][odd];
                    cell.Half(Trial_Half::Even).Targets[entry] = results.Type_Targets[t][even];
                    cell.Half(Trial_Half::Even).Latencies[entry] = results.Type_Latencies[t][even];
                }
            }
        }
    }

    out.Text("Raw Latencies");
    out.Empty_Texts(1);
    for (int type : Trial_Types)
        for (Trial_Half half : {Trial_Half::Even, Trial_Half::Odd})
            Pair_Group(out, chain, Group_Heading(half, type), [&](Block_Key block) {
                const Half_Scores& list = scores.Cell(block, type).Half(half);
                for (int i = 1; i <= k; ++i) {
                    const auto entry = static_cast<std::size_t>(i);
                    // A missing target leaves just the three spaces and a missing latency an empty
                    // item, so the line is still written and the rows of a listing keep their
                    // count.
                    out.Line({list.Targets[entry].value_or("") + "   ",
                              list.Latencies[entry] ? Item(*list.Latencies[entry]) : Item()});
                }
            });
    out.Empty_Texts(3);

    // The clipped lists, filled as they are listed. A latency above the exclusion limit is
    // not left out here: it is clipped to 3000 like any other.
    out.Text("Adjusted (300-3000) Latencies");
    out.Empty_Texts(1);
    for (int type : Trial_Types)
        for (Trial_Half half : {Trial_Half::Even, Trial_Half::Odd})
            Pair_Group(out, chain, Group_Heading(half, type), [&](Block_Key block) {
                // Not const, unlike in the raw listing: this pass writes the clipped list that the
                // totals below and the log step read.
                Half_Scores& list = scores.Cell(block, type).Half(half);
                for (int i = 1; i <= k; ++i) {
                    const auto entry = static_cast<std::size_t>(i);
                    // 250 becomes 300, 640 stays 640 and 12000 becomes 3000. An entry without a
                    // latency counts as 0 and so becomes 300.
                    list.Adjusted[entry] = std::clamp(Latency_Of(list.Latencies[entry]),
                                                      Adjusted_Latency_Min, Adjusted_Latency_Max);
                    out.Line({*list.Adjusted[entry]});
                }
            });
    out.Empty_Texts(1);
    // Must follow the listing above, which fills Adjusted for the same pairs; an unfilled entry
    // would add 0 to the total.
    for (int p = 0; p < 3; ++p) {
        if (!chain.Run(p)) continue;
        const Scoring_Pair& pair = *chain.Pairs[static_cast<std::size_t>(p)];
        for (Block_Key block : {pair.Con, pair.Incon})
            for (int type : Trial_Types)
                for (Trial_Half half : Halves) {
                    Half_Scores& list = scores.Cell(block, type).Half(half);
                    // The total lives in the experiment, so it is cleared first; otherwise a
                    // second run of this step would add to the old sum.
                    list.Adjusted_Total = 0;
                    for (int i = 1; i <= k; ++i)
                        list.Adjusted_Total +=
                            Latency_Of(list.Adjusted[static_cast<std::size_t>(i)]);
                    // The total is a double, so the mean keeps its fraction. With 300, 450 and
                    // 3000 ms it is 3750 / 3 = 1250.
                    list.Adjusted_Mean = list.Adjusted_Total / k;
                }
    }
    out.Empty_Texts(2);

    // Makes the reader that Block_Values calls, for either the totals or the means of a half. The
    // inner lambda copies `value` and `half`, because they are parameters of the outer call and
    // are gone once it returns; only the scores are held by reference.
    const auto clipped = [&](double Half_Scores::*value, Trial_Half half) {
        return [&scores, value, half](Block_Key block, int type) {
            return scores.Cell(block, type).Half(half).*value;
        };
    };
    out.Text("Adjusted (300-3000) Totals for Each Trial-Type for Odd and Even Trials");
    out.Empty_Texts(1);
    Block_Values(out, chain, Trial_Half::Even,
                 clipped(&Half_Scores::Adjusted_Total, Trial_Half::Even));
    out.Empty_Texts(2);
    Block_Values(out, chain, Trial_Half::Odd,
                 clipped(&Half_Scores::Adjusted_Total, Trial_Half::Odd));
    out.Empty_Texts(2);
    out.Text("Adjusted (300-3000) Means for Each Trial-Type for Odd and Even Trials");
    out.Empty_Texts(1);
    Block_Values(out, chain, Trial_Half::Even,
                 clipped(&Half_Scores::Adjusted_Mean, Trial_Half::Even));
    // The gap between the even and odd means comes from the chain, unlike the fixed gap between
    // the totals.
    out.Empty_Texts(chain.Means_Separator);
    Block_Values(out, chain, Trial_Half::Odd,
                 clipped(&Half_Scores::Adjusted_Mean, Trial_Half::Odd));
    out.Empty_Texts(2);

    // Built only now because the constructor reads every Adjusted_Mean at once.
    const Pair_Differences differences(chain, [&](Trial_Half half, Block_Key block, int type) {
        return scores.Cell(block, type).Half(half).Adjusted_Mean;
    });
    // Null when no variant matches, which the call below passes on as "no final labels".
    const Final_Labels* labels = Texts_For(Final_Label_Variants, chain.Test_Blocks);
    Differences_And_Averages(out, chain, differences, "", false,
                             labels ? &labels->Split_Half : nullptr);
}

// Reads the clipped lists that the split-half step left in the scores, so that step must have run
// on the same experiment. The experiment is const here: the mean logs live in a local array and
// are gone when the function returns.
void Write_Log_Latencies(const Experiment& experiment, const Scoring_Chain& chain,
                         Output_Writer& to) {
    const int k = Samples_Of(experiment) / 2;
    const Block_Scores& scores = experiment.Scores;
    Section out(to);
    // The mean log of each clipped list; every entry lies in 300..3000, so every log exists.
    std::array<std::array<std::array<double, Trial_Type_Count + 1>, Block_Results_Count>, 2>
        mean_logs{};
    // Returns a reference so that the listing can store each mean and the later sections read it
    // through the same call.
    const auto mean_log = [&](Trial_Half half, Block_Key block, int type) -> double& {
        return mean_logs[Index(half)][static_cast<std::size_t>(block)]
                        [static_cast<std::size_t>(type)];
    };

    out.Empty_Texts(2);
    out.Text("Adjusted Odd-Even Latencies Transformed to Logs for Statistical Analysis");
    out.Empty_Texts(2);
    // The halves form the outer loop here, so all even groups precede all odd ones; the raw and
    // clipped listings alternate the halves within each type.
    for (Trial_Half half : {Trial_Half::Even, Trial_Half::Odd}) {
        for (int type : Trial_Types)
            Pair_Group(out, chain, Group_Heading(half, type), [&](Block_Key block) {
                const Half_Scores& list = scores.Cell(block, type).Half(half);
                double sum = 0;
                for (int i = 1; i <= k; ++i) {
                    // Were the clipped lists not filled, an entry would read as 0, its log would
                    // be minus infinity, and the mean would be lost with it.
                    const auto x =
                        static_cast<double>(Latency_Of(list.Adjusted[static_cast<std::size_t>(i)]));
                    // The quotient of two natural logarithms, as the file has always held it.
                    const double log = std::log(x) / std::log(10.0);
                    out.Number(log);
                    sum += log;
                }
                // This is the mean of the logs, not the log of the mean. For 300 and 3000 ms the
                // logs are about 2.477 and 3.477 and their mean 2.977, which matches about 949 ms,
                // while the plain mean is 1650 ms. It is set while listing, so the sections below
                // depend on this loop.
                mean_log(half, block, type) = sum / k;
            });
        out.Empty_Texts(half == Trial_Half::Even ? 3 : 1);
    }

    out.Text("Adjusted (300-3000) Mean Logs for Each Trial-Type for Odd and Even Trials");
    out.Empty_Texts(1);
    for (Trial_Half half : {Trial_Half::Even, Trial_Half::Odd}) {
        Block_Values(out, chain, half,
                     [&](Block_Key block, int type) { return mean_log(half, block, type); });
        out.Empty_Texts(half == Trial_Half::Even ? 1 : 2);
    }

    // A difference of mean logs stands for a ratio: about 0.301 means that the inconsistent
    // block's geometric mean is twice the consistent one's.
    const Pair_Differences differences(chain, [&](Trial_Half half, Block_Key block, int type) {
        return mean_log(half, block, type);
    });
    const Final_Labels* labels = Texts_For(Final_Label_Variants, chain.Test_Blocks);
    Differences_And_Averages(out, chain, differences, "Log ",
                             chain.Empty_Line_Before_Log_Differences,
                             labels ? &labels->Log : nullptr);
}

}  // namespace kolt
