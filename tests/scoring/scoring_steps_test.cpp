// Each step's arithmetic on small hand-computed blocks: raw means with the exclusion limit
// (10,000 ms counts), SDs with the kept count less one, Cohen's pooled SD, the odd/even split by
// presentation order, clipping, logs, the odd/even means and D scores, the inclusive SDs, and
// what every step writes and keeps where a divisor is 0.
#include <gtest/gtest.h>

#include <cmath>

#include "scoring/scoring_fixture.h"
#include "scoring/scoring_steps.h"

namespace kolt {
namespace {

using enum Block_Key;
using test::Find;
using test::Value_Of;

// The nine lines of a step-one SD cell after its label: Sum, Mean, Sum of Squares, Variance,
// Standard Deviation.
std::vector<double> Sd_Cell(const std::vector<std::string>& lines, const std::string& label) {
    const std::size_t at = Find(lines, label);
    std::vector<double> values;
    for (std::size_t i = at + 1; i <= at + 5 && i < lines.size(); ++i)
        values.push_back(test::Number_In(lines[i]));
    return values;
}

TEST(Scoring_Step_One, RawMeansSdsPooledSdAndDScore) {
    struct Case {
        const char* what;
        bool practice;
        std::vector<std::int32_t> con, incon;
        std::vector<double> con_cell, incon_cell;  // sum, mean, sum of squares, variance, SD
        double pooled_sd, difference, d;
    } cases[] = {
        // 10,001 ms is left out: the mean and the variance divide by the five kept.
        {"last test pair",
         false,
         {550, 550, 600, 650, 650, 10001},
         {650, 650, 700, 700, 750, 750},
         {3000, 600, 10000, 2500, 50},
         {4200, 700, 10000, 2000, std::sqrt(2000.0)},
         std::sqrt(20000.0 / 9),
         100,
         100 / std::sqrt(20000.0 / 9)},
        // 10,000 ms itself is kept.
        {"exactly the limit",
         false,
         {550, 550, 600, 650, 650, 10000},
         {650, 650, 700, 700, 750, 750},
         {13000, 13000.0 / 6, 73643333.33333334, 14728666.666666668, 3837.7945055287505},
         {4200, 700, 10000, 2000, std::sqrt(2000.0)},
         2713.914761618967,
         -1466.6666666666665,
         -0.5404247352970425},
        {"practice pair",
         true,
         {500, 600, 700, 800, 900, 12000},
         {800, 900, 1000, 1100, 1200, 1000},
         {3500, 700, 100000, 25000, 158.11388300841898},
         {6000, 1000, 100000, 20000, 141.42135623730951},
         149.07119849998597,
         300,
         2.0124611797498106},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::Scoring_Fixture f(6, 2);
        const Block_Key con = c.practice ? Con_Prac : Con_Test3;
        const Block_Key incon = c.practice ? Incon_Prac : Incon_Test3;
        f.Fill_Block(con, 500);
        f.Fill_Block(incon, 600);
        f.Set_Type(con, 1, c.con);
        f.Set_Type(incon, 1, c.incon);
        const Scoring_Chain chain =
            c.practice ? Practice_Scoring_Chain(Con_Prac) : Test_Scoring_Chain(2, Incon_Test3);
        const auto lines = f.Run_Steps(chain, 1)[0];

        const std::string con_name = c.practice ? "Con_Prac" : "Con_Test3";
        const std::string incon_name = c.practice ? "Incon_Prac" : "Incon_Test3";
        const std::vector<double> con_cell = Sd_Cell(lines, con_name + "_Sample1_Con: ");
        const std::vector<double> incon_cell = Sd_Cell(lines, incon_name + "_Sample1_Con: ");
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_DOUBLE_EQ(con_cell.at(i), c.con_cell[i]) << "consistent, value " << i;
            EXPECT_DOUBLE_EQ(incon_cell.at(i), c.incon_cell[i]) << "inconsistent, value " << i;
        }
        EXPECT_DOUBLE_EQ(Value_Of(lines, "Mean_" + con_name + "_Sample1_Con: "), c.con_cell[1]);
        const std::string pair =
            c.practice ? "Final Pair of Prac Blocks" : "Third Pair of Test Blocks";
        const std::size_t pooled =
            Find(lines, "Pooled SD for " + pair + " for Sample1 with Con Targets:");
        EXPECT_DOUBLE_EQ(test::Number_In(lines.at(pooled + 1)), c.pooled_sd);
        const std::size_t differences =
            Find(lines, c.practice ? "Final Con Prac Block Subtracted from Final Incon Prac Block"
                                   : "Third Consistent Test Block Subtracted from Third "
                                     "Inconsistent Test Block");
        EXPECT_DOUBLE_EQ(Value_Of(lines, "Sample1_Consistent Target: ", differences), c.difference);
        const std::size_t d_lines =
            Find(lines, "and then divided by associated pooled standard deviation:");
        EXPECT_DOUBLE_EQ(Value_Of(lines, "Sample1_Consistent Target: ", d_lines), c.d);

        // Kept for the later steps: the sums and means of every block and type.
        const Cell_Scores& kept = f.experiment.Scores.Cell(con, 1);
        EXPECT_EQ(kept.Raw_Sum, static_cast<std::int32_t>(c.con_cell[0]));
        EXPECT_DOUBLE_EQ(kept.Raw_Mean, c.con_cell[1]);
        // The test chain keeps the mean over the pairs run (with two test blocks, the last
        // pair's D); the practice chain keeps nothing of this step in the D score store.
        EXPECT_DOUBLE_EQ(f.experiment.D_Scores.Overall_D(Trial_Subset::All, 1),
                         c.practice ? 0.0 : c.d);
    }
}

TEST(Scoring_Step_One, OneLeftOutLatencyChangesOnlyItsOwnCell) {
    test::Scoring_Fixture f(6, 2);
    f.Fill_Block(Con_Test3, 500);
    f.Fill_Block(Incon_Test3, 600);
    f.Set_Type(Con_Test3, 2, {510, 520, 530, 540, 550, 10001});
    f.Run_Steps(Test_Scoring_Chain(2, Incon_Test3));
    const Block_Scores& scores = f.experiment.Scores;
    EXPECT_EQ(scores.Cell(Con_Test3, 2).Raw_Kept, 5);
    EXPECT_DOUBLE_EQ(scores.Cell(Con_Test3, 2).Raw_Mean, 530);
    for (int type : {1, 3, 4}) {
        EXPECT_EQ(scores.Cell(Con_Test3, type).Raw_Kept, 6) << type;
        EXPECT_DOUBLE_EQ(scores.Cell(Con_Test3, type).Raw_Mean, 500 + 10 * (type - 1) + 3.5);
    }
    // The counters serve one block at a time: they end with the last block's counts.
    EXPECT_EQ(scores.Excluded_Count[2], 0);
}

// Where a divisor is 0 the value is 0, every line still holds a number, and a D score over a
// mean of no kept latency is 0: never a difference against a stand-in 0.
TEST(Scoring_Chain_Zero_Divisors, ScoresThatCannotBeComputedAreZero) {
    constexpr std::int32_t Long = 12000;
    struct Case {
        const char* what;
        std::vector<std::int32_t> con, incon;  // presentation order
        // Which D scores of the type are 0: the pooled-SD one of step one, and the inclusive-SD
        // ones on all, odd and even trials.
        bool pooled_zero, all_zero, odd_zero, even_zero;
    } cases[] = {
        {"no kept latency in one block",
         {500, 600, 700, 800, 900, 650},
         {Long, Long, Long, Long, Long, Long},
         true,
         true,
         true,
         true},
        // Two kept latencies between the blocks: no pooled SD, but an inclusive one; the odd
        // trials of one block and the even trials of the other keep none.
        {"one kept latency in each block",
         {Long, Long, 700, Long, Long, Long},
         {Long, 900, Long, Long, Long, Long},
         true,
         false,
         true,
         true},
        {"the same latency throughout both blocks",
         {700, 700, 700, 700, 700, 700},
         {700, 700, 700, 700, 700, 700},
         true,
         true,
         true,
         true},
        {"the odd trials of one block all left out",
         {500, 600, 700, 800, 900, 650},
         {Long, 900, Long, 1000, Long, 1100},
         false,
         false,
         true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::Scoring_Fixture f(6);
        f.Fill_Block(Con_Prac, 500);
        f.Fill_Block(Incon_Prac, 900);
        f.Set_Type(Con_Prac, 3, c.con);
        f.Set_Type(Incon_Prac, 3, c.incon);
        const auto sections = f.Run_Steps(Practice_Scoring_Chain(Incon_Prac));
        for (std::size_t step = 0; step < sections.size(); ++step)
            for (const std::string& line : sections[step])
                EXPECT_TRUE(line.find("NaN") == std::string::npos &&
                            line.find("Infinity") == std::string::npos)
                    << "step " << step + 1 << ": " << line;
        const D_Score_Store& d = f.experiment.D_Scores;
        EXPECT_EQ(d.Pair_D(Trial_Subset::All, Pair_Key::Prac, 3) == 0, c.all_zero);
        EXPECT_EQ(d.Pair_D(Trial_Subset::Odd, Pair_Key::Prac, 3) == 0, c.odd_zero);
        EXPECT_EQ(d.Pair_D(Trial_Subset::Even, Pair_Key::Prac, 3) == 0, c.even_zero);
        // The other types are scored as ever.
        EXPECT_NE(d.Pair_D(Trial_Subset::All, Pair_Key::Prac, 1), 0);
        const auto& step_one = sections[0];
        const std::size_t d_lines =
            Find(step_one, "and then divided by associated pooled standard deviation:");
        EXPECT_EQ(Value_Of(step_one, "Sample2_Inconsistent Target: ", d_lines) == 0, c.pooled_zero);
    }
}

TEST(Scoring_Step_One, ZeroDivisorsOfTheStatistics) {
    test::Scoring_Fixture f(6, 2);
    f.Fill_Block(Con_Test3, 500);
    f.Fill_Block(Incon_Test3, 600);
    f.Set_Type(Con_Test3, 1, {12000, 12000, 12000, 12000, 12000, 12000});
    f.Set_Type(Incon_Test3, 1, {12000, 12000, 12000, 12000, 12000, 750});
    const auto lines = f.Run_Steps(Test_Scoring_Chain(2, Incon_Test3))[0];
    // No kept latency: sum, mean, sum of squares, variance and SD 0. One kept: its sum and
    // mean, and a variance of 0.
    EXPECT_EQ(Sd_Cell(lines, "Con_Test3_Sample1_Con: "), (std::vector<double>{0, 0, 0, 0, 0}));
    EXPECT_EQ(Sd_Cell(lines, "Incon_Test3_Sample1_Con: "),
              (std::vector<double>{750, 750, 0, 0, 0}));
    EXPECT_EQ(f.experiment.Scores.Cell(Con_Test3, 1).Raw_Kept, 0);
    // One kept latency between the two blocks: no pooled SD, no D score.
    const std::size_t pooled =
        Find(lines, "Pooled SD for Third Pair of Test Blocks for Sample1 with Con Targets:");
    EXPECT_EQ(lines.at(pooled + 1), "0");
    EXPECT_EQ(f.experiment.D_Scores.Overall_D(Trial_Subset::All, 1), 0);
    EXPECT_NE(f.experiment.D_Scores.Overall_D(Trial_Subset::All, 2), 0);
}

TEST(Scoring_Step_Two, OddAndEvenTrialsByPresentationOrderClippedTotalledAndMeaned) {
    test::Scoring_Fixture f(6);
    f.Fill_Block(Con_Prac, 500);
    f.Fill_Block(Incon_Prac, 600);
    // Presentation order 299, 300, 3000, 3001, 12000, 250: odd trials 1, 3, 5, even 2, 4, 6.
    f.Set_Type(Con_Prac, 2, {299, 300, 3000, 3001, 12000, 250});
    const auto lines = f.Run_Steps(Practice_Scoring_Chain(Con_Prac))[1];
    const Half_Scores& odd = f.experiment.Scores.Cell(Con_Prac, 2).Half(Trial_Half::Odd);
    const Half_Scores& even = f.experiment.Scores.Cell(Con_Prac, 2).Half(Trial_Half::Even);
    const std::string name = std::to_string(static_cast<int>(Con_Prac)) + "_2_";
    struct Entry {
        const Half_Scores& list;
        int k;
        std::string target;
        std::int32_t raw, adjusted;
    } entries[] = {
        {odd, 1, name + "1", 299, 300},    {odd, 2, name + "3", 3000, 3000},
        {odd, 3, name + "5", 12000, 3000}, {even, 1, name + "2", 300, 300},
        {even, 2, name + "4", 3001, 3000}, {even, 3, name + "6", 250, 300},
    };
    for (const Entry& e : entries) {
        const auto k = static_cast<std::size_t>(e.k);
        EXPECT_EQ(e.list.Targets[k], e.target);
        EXPECT_EQ(e.list.Latencies[k], e.raw);
        EXPECT_EQ(e.list.Adjusted[k], e.adjusted);
    }
    EXPECT_FALSE(odd.Latencies[4]);
    EXPECT_DOUBLE_EQ(odd.Adjusted_Total, 6300);
    EXPECT_DOUBLE_EQ(odd.Adjusted_Mean, 2100);
    EXPECT_DOUBLE_EQ(even.Adjusted_Total, 3600);
    EXPECT_DOUBLE_EQ(even.Adjusted_Mean, 1200);
    // The raw listing keeps the latency as it was; the clipped listing shows 3000.
    const std::size_t odd_group = Find(lines, "Odd Trials for Sample1-Inconsistent:");
    EXPECT_EQ(lines.at(odd_group + 2), "\"Prac Con Block\"");
    EXPECT_EQ(lines.at(odd_group + 5), '"' + name + "5   \",12000");
    const std::size_t clipped =
        Find(lines,
             "Odd Trials for Sample1-Inconsistent:", Find(lines, "Adjusted (300-3000) Latencies"));
    EXPECT_EQ(lines.at(clipped + 5), "3000");
    // Differences: the inconsistent block's mean minus the consistent block's.
    const double incon_odd =
        f.experiment.Scores.Cell(Incon_Prac, 2).Half(Trial_Half::Odd).Adjusted_Mean;
    EXPECT_DOUBLE_EQ(Value_Of(lines, "Odd: Incon Test 3 S1-Incon Minus Con Test 3 S1-Incon: "),
                     incon_odd - 2100);
}

TEST(Scoring_Step_Three, LogsOfTheClippedLists) {
    test::Scoring_Fixture f(6);
    // Every consistent latency clips to 300, every inconsistent one to 3000.
    for (int type = 1; type <= 4; ++type) {
        f.Set_Type(Con_Prac, type, {100, 200, 300, 250, 150, 299});
        f.Set_Type(Incon_Prac, type, {3000, 4000, 12000, 3001, 5000, 3500});
    }
    const auto lines = f.Run_Steps(Practice_Scoring_Chain(Con_Prac))[2];
    const std::size_t group = Find(lines, "Even Trials for Sample1-Consistent:");
    EXPECT_NEAR(test::Number_In(lines.at(group + 3)), 2.477121254719662, 1e-12);
    EXPECT_NEAR(Value_Of(lines, "Odd Con Prac S2-Con: "), 2.477121254719662, 1e-12);
    EXPECT_NEAR(Value_Of(lines, "Even Incon Prac S1-Incon: "), 3.4771212547196617, 1e-12);
    for (const char* label : {"Odd: Incon Test 3 S1-Con Minus Con Test 3 S1-Con: ",
                              "Even: S2-Con: ", "Odd: Final Con and Incon Prac Blocks: ",
                              "Even Trials Across Two Test Blocks (4 Scores Divided by 4): "})
        EXPECT_NEAR(Value_Of(lines, label), 1.0, 1e-12) << label;
}

TEST(Scoring_Step_Four, OddAndEvenRawMeansWithTheExclusionLimit) {
    struct Case {
        const char* what;
        std::vector<std::int32_t> latencies;  // presentation order: odd trials 1, 3, 5
        std::int32_t odd_sum;
        double odd_mean;
        int odd_kept;
    } cases[] = {
        {"one of three left out", {500, 1, 700, 1, 12000, 1}, 1200, 600, 2},
        {"10,000 ms counts", {10000, 1, 700, 1, 1300, 1}, 12000, 4000, 3},
        {"10,001 ms does not", {10001, 1, 700, 1, 1300, 1}, 2000, 1000, 2},
        {"all left out", {12000, 1, 10001, 1, 20000, 1}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::Scoring_Fixture f(6);
        f.Fill_Block(Con_Prac, 500);
        f.Fill_Block(Incon_Prac, 600);
        f.Set_Type(Incon_Prac, 4, c.latencies);
        const auto lines = f.Run_Steps(Practice_Scoring_Chain(Con_Prac))[3];
        const Half_Scores& odd = f.experiment.Scores.Cell(Incon_Prac, 4).Half(Trial_Half::Odd);
        EXPECT_EQ(odd.Raw_Sum, c.odd_sum);
        EXPECT_DOUBLE_EQ(odd.Raw_Mean, c.odd_mean);
        EXPECT_EQ(odd.Raw_Kept, c.odd_kept);
        EXPECT_DOUBLE_EQ(Value_Of(lines, "Odd_Mean_Incon_Prac_Sample2_Con: "), c.odd_mean);
        EXPECT_DOUBLE_EQ(Value_Of(lines, "Even_Mean_Incon_Prac_Sample2_Con: "), 1);
    }
}

TEST(Scoring_Step_Five, OddEvenStatisticsPooledSdsAndAverages) {
    test::Scoring_Fixture f(8);
    f.Fill_Block(Con_Prac, 500);
    f.Fill_Block(Incon_Prac, 600);
    // Odd trials 500, 700, 12000, 900 (trials 1, 3, 5, 7 of the type): one left out.
    f.Set_Type(Con_Prac, 1, {500, 1, 700, 1, 12000, 1, 900, 1});
    const auto lines = f.Run_Steps(Practice_Scoring_Chain(Con_Prac))[4];
    const std::size_t cell = Find(lines, "Odd_Con_Prac_Sample1_Con: ");
    const std::vector<double> values = {2100, 700, 80000, 40000, 200};
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_DOUBLE_EQ(test::Number_In(lines.at(cell + 1 + i)), values[i]) << i;
    // The even trials of the same type are all 1 ms: their sum of squares is 0, so are their
    // variance and SD, the pair's pooled SD and its D score, which is no available score.
    const std::size_t even_cell = Find(lines, "Even_Con_Prac_Sample1_Con: ");
    EXPECT_EQ(lines.at(even_cell + 3), "\"Sum of Squares: \",0");
    EXPECT_EQ(lines.at(even_cell + 5), "\"Standard Deviation: \",0");
    const std::size_t pooled =
        Find(lines, "Pooled SD for Even Trials For Final Pair of Prac Blocks for S1_Con Targets:");
    EXPECT_EQ(lines.at(pooled + 1), "0");
    const std::size_t averages =
        Find(lines, "Overall Odd and Even D-KOLT Scores For Each Trial-Type:");
    const std::size_t even_average =
        Find(lines, "All Even_Sample1_Consistent KOLT Scores = 0", averages);
    EXPECT_EQ(lines.at(even_average - 1), "\"Available D_KOLT scores = \",0");
    // The test pairs never have a score; the practice pair's odd average is over its four.
    const std::size_t first_pair =
        Find(lines, "All Odd Trials First Con/Incon Test KOLT Scores = 0");
    EXPECT_EQ(lines.at(first_pair - 1), "\"Available D_KOLT scores = \",0");
    const std::size_t odd_pair = Find(lines, "Odd Trials Final Con and Incon Prac Block Pair: ");
    EXPECT_EQ(lines.at(odd_pair - 1), "\"Available D_KOLT scores = \",4");
    const std::size_t even_overall = Find(lines, "Overall Even Trials D_KOLT Score: ");
    EXPECT_EQ(lines.at(even_overall - 1), "\"Available D_KOLT scores = \",3");
}

TEST(Scoring_Inclusive_Steps, DScoresOverTheInclusiveSdOfBothBlocks) {
    struct Case {
        const char* what;
        int n;
        Trial_Subset subset;
        std::vector<std::int32_t> con, incon;  // presentation order
        double sd, d;
    } cases[] = {
        {"all trials",
         6,
         Trial_Subset::All,
         {800, 800, 800, 800, 800, 800},
         {1000, 1000, 1000, 1000, 1000, 1000},
         std::sqrt(120000.0 / 11),
         200 / std::sqrt(120000.0 / 11)},
        // Left out of the block's raw mean and of the pair's statistics: the mean divides by 11,
        // the variance by 10.
        {"all trials, one left out",
         6,
         Trial_Subset::All,
         {800, 800, 800, 800, 800, 12000},
         {1000, 1000, 1000, 1000, 1000, 1000},
         std::sqrt((5 * std::pow(10000.0 / 11 - 800, 2) + 6 * std::pow(1000 - 10000.0 / 11, 2)) /
                   10),
         0},
        {"odd trials",
         6,
         Trial_Subset::Odd,
         {800, 1, 800, 1, 800, 1},
         {1000, 1, 1000, 1, 1000, 1},
         std::sqrt(12000.0),
         200 / std::sqrt(12000.0)},
        {"even trials",
         8,
         Trial_Subset::Even,
         {1, 700, 1, 900, 1, 800, 1, 800},
         {1, 1200, 1, 1000, 1, 1100, 1, 1100},
         std::sqrt(220000.0 / 7),
         300 / std::sqrt(220000.0 / 7)},
        {"even trials, one left out",
         8,
         Trial_Subset::Even,
         {1, 700, 1, 900, 1, 800, 1, 800},
         {1, 1200, 1, 1000, 1, 1100, 1, 10001},
         179.94708216848747,
         0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.d == 0) c.d = (c.subset == Trial_Subset::All ? 200 : 300) / c.sd;
        test::Scoring_Fixture f(c.n);
        f.Fill_Block(Con_Prac, 500);
        f.Fill_Block(Incon_Prac, 600);
        f.Set_Type(Con_Prac, 4, c.con);
        f.Set_Type(Incon_Prac, 4, c.incon);
        const auto sections = f.Run_Steps(Practice_Scoring_Chain(Con_Prac));
        const auto& lines = sections[c.subset == Trial_Subset::All   ? 5
                                     : c.subset == Trial_Subset::Odd ? 6
                                                                     : 7];
        const std::size_t stats = Find(lines, "Final_Prac_Blocks_Sample2_Con: ");
        EXPECT_NEAR(Value_Of(lines, "Standard Deviation: ", stats), c.sd, 1e-9);
        const std::size_t d_lines =
            Find(lines, "and then divided by associated standard deviation:");
        EXPECT_NEAR(Value_Of(lines, "Sample2_Consistent Target: ", d_lines), c.d, 1e-12);
        // Kept in the practice pair's cell of its own trial type; the odd and even means over
        // the pairs are the practice D itself.
        const D_Score_Store& store = f.experiment.D_Scores;
        EXPECT_NEAR(store.Pair_D(c.subset, Pair_Key::Prac, 4), c.d, 1e-12);
        EXPECT_NE(store.Pair_D(c.subset, Pair_Key::Prac, 4),
                  store.Pair_D(c.subset, Pair_Key::Prac, 3));
        EXPECT_EQ(store.Overall_D(c.subset, 4),
                  c.subset == Trial_Subset::All ? 0.0 : store.Pair_D(c.subset, Pair_Key::Prac, 4));
    }
}

// A mean over no kept latency is no mean: the inclusive SD of the pair (the kept latencies of
// the other block) is not 0, yet no D score is formed against a mean of 0.
TEST(Scoring_Inclusive_Steps, NoDScoreAgainstABlockWithoutAMean) {
    test::Scoring_Fixture f(6);
    f.Fill_Block(Con_Prac, 500);
    f.Fill_Block(Incon_Prac, 600);
    f.Set_Type(Incon_Prac, 1, {12000, 12000, 12000, 12000, 12000, 12000});
    const auto sections = f.Run_Steps(Practice_Scoring_Chain(Con_Prac));
    const auto& lines = sections[5];
    EXPECT_GT(
        Value_Of(lines, "Standard Deviation: ", Find(lines, "Final_Prac_Blocks_Sample1_Con: ")), 0);
    for (Trial_Subset subset : {Trial_Subset::All, Trial_Subset::Odd, Trial_Subset::Even})
        EXPECT_EQ(f.experiment.D_Scores.Pair_D(subset, Pair_Key::Prac, 1), 0);
    const std::size_t d_lines = Find(lines, "and then divided by associated standard deviation:");
    EXPECT_EQ(lines.at(d_lines + 1), "\"Sample1_Consistent Target: \",0");
}

TEST(Scoring_Chain, ARepeatedPracticePairReplacesWhatTheFirstLeft) {
    test::Scoring_Fixture f(6);
    f.Fill_Block(Con_Prac, 500);
    f.Fill_Block(Incon_Prac, 900);
    f.Run_Steps(Practice_Scoring_Chain(Con_Prac));
    const D_Score_Store first = f.experiment.D_Scores;
    f.Fill_Block(Con_Prac, 500);
    f.Fill_Block(Incon_Prac, 530);
    f.Set_Type(Incon_Prac, 1, {520, 530, 540, 550, 560, 570});
    const auto sections = f.Run_Steps(Practice_Scoring_Chain(Incon_Prac));

    // The same latencies as a first pair: sums start again from 0.
    test::Scoring_Fixture fresh(6);
    fresh.experiment.Results = f.experiment.Results;
    const auto fresh_sections = fresh.Run_Steps(Practice_Scoring_Chain(Incon_Prac));
    EXPECT_EQ(sections, fresh_sections);
    EXPECT_EQ(f.experiment.D_Scores.Cells, fresh.experiment.D_Scores.Cells);
    EXPECT_NE(f.experiment.D_Scores.Pair_D(Trial_Subset::All, Pair_Key::Prac, 1),
              first.Pair_D(Trial_Subset::All, Pair_Key::Prac, 1));
}

}  // namespace
}  // namespace kolt
