// The chain after the last test pair: what it lists and keeps for 2, 4 and 6 test blocks (the
// pairs run, the places of those that were not, the means over the pairs in the D score
// store), the line that follows the block ending the pair, the six-block listing, the files
// at its end, and the summary page against an expected page written by hand.
#include <gtest/gtest.h>

#include "data/block_data.h"
#include "scoring/scoring_fixture.h"
#include "scoring/scoring_steps.h"
#include "scoring/summary_file.h"
#include "support/block_run.h"

namespace kolt {
namespace {

using enum Block_Key;
using test::Count;
using test::Find;

// The blocks of the pairs run, each with latencies of its own (one above 10,000 ms in the
// last pair's inconsistent block).
void Fill_Pairs_Run(test::Scoring_Fixture& f, int test_blocks) {
    // Consistent and inconsistent blocks alternate, so pair p (0 to 2) sits at 2p and 2p + 1, and
    // its inconsistent block is based 40 ms higher.
    const Block_Key all[] = {Con_Test1,   Incon_Test1, Con_Test2,
                             Incon_Test2, Con_Test3,   Incon_Test3};
    // Shorter sessions drop the early pairs, so the third pair is filled in each case: 4 test
    // blocks start at index 2 and fill Con_Test2 to Incon_Test3, 2 start at index 4.
    const int first = test_blocks == 6 ? 0 : test_blocks == 4 ? 2 : 4;
    for (int b = first; b < 6; ++b) {
        f.Fill_Block(all[b], 500 + 40 * b);
        // Spread within each type so that every SD is well away from 0.
        for (int type = 1; type <= 4; ++type) {
            std::vector<std::int32_t> latencies;
            // The remainder goes up and down with k, which spreads the values: for Con_Test3 (b =
            // 4) and type 1 the first three are 680, 719 and 683.
            for (int k = 1; k <= f.n; ++k)
                latencies.push_back(500 + 40 * b + 7 * type + (k * k * 13) % 101);
            f.Set_Type(all[b], type, latencies);
        }
    }
    // Set after the loop, which would otherwise overwrite it: 900, 917, 10001, 951 and so on. The
    // long latency is the third trial, so it falls in the odd half, and N must be at least 3.
    std::vector<std::int32_t> with_long(static_cast<std::size_t>(f.n), 900);
    for (int k = 0; k < f.n; ++k) with_long[static_cast<std::size_t>(k)] += 17 * k;
    with_long[2] = 10001;
    f.Set_Type(Incon_Test3, 3, with_long);
}

// Positions and sizes of the sections are checked against formulas in N and the number of pairs,
// so a step that gains or loses a record shows up as a wrong count.
TEST(Test_Chain, RecordsOfEachStepForTheTestPairsRun) {
    struct Case {
        int test_blocks;
        int n;
        // These do not depend on N: the rows for 2 blocks agree at 6 and 12. Each further pair
        // adds 42 lines to the first and 18 to the second. The third grows by 18 with the second
        // pair but by 8 with the third pair, as the overall D scores are listed only when more
        // than one pair was run.
        std::size_t split_half_tail, odd_even_means, inclusive_tail;
    } cases[] = {
        {2, 6, 95, 31, 22 + 23},  {4, 6, 137, 49, 22 + 41},  {6, 6, 179, 67, 22 + 49},
        {2, 12, 95, 31, 22 + 23}, {6, 12, 179, 67, 22 + 49}, {4, 10, 137, 49, 22 + 41},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.test_blocks) + " test blocks, N = " + std::to_string(c.n));
        // A fresh fixture for each case keeps the results of a longer session out of the blocks
        // that a shorter one leaves empty.
        test::Scoring_Fixture f(c.n, c.test_blocks);
        Fill_Pairs_Run(f, c.test_blocks);
        // Sections are indexed from 0, so steps[5] is step six.
        const auto steps = f.Run_Steps(Test_Scoring_Chain(c.test_blocks, Incon_Test3));
        const std::size_t pairs = static_cast<std::size_t>(c.test_blocks / 2);
        const std::size_t n = static_cast<std::size_t>(c.n);

        // Step one: banner 15 and raw means 33, then 24 cells of 9.
        const auto& one = steps[0];
        // Find returns a zero-based index, which is also the number of lines before the match. The
        // cells start at 48 and the first label is the fourth line of its cell, at 51; the pooled
        // heading is at 267, after 24 x 9 = 216 lines of cells and three more.
        EXPECT_EQ(Find(one, "Con_Test1_Sample1_Con: "), 15u + 33u + 3u);
        EXPECT_EQ(Find(one, "Pooled standard deviations for each trial-type calculated across"),
                  15u + 33u + 216u + 3u);
        // Step two: the method text and the raw lists, the clipped lists, the rest.
        const auto& two = steps[1];
        const std::size_t clipped = Find(two, "Adjusted (300-3000) Latencies");
        const std::size_t totals =
            Find(two, "Adjusted (300-3000) Totals for Each Trial-Type for Odd and Even Trials");
        // One pair at N = 6 adds 8 x 9 = 72 lines to the raw lists and again to the clipped ones:
        // the clipped heading is at 154, and the totals heading follows 117 lines later.
        EXPECT_EQ(clipped, 82 + 8 * pairs * (n + 3));
        EXPECT_EQ(totals - clipped, 45 + 8 * pairs * (n + 3));
        EXPECT_EQ(two.size() - totals, c.split_half_tail);
        // One pair at N = 6 adds 50 + 48 = 98 lines, which makes 193.
        EXPECT_EQ(steps[2].size(), 95 + pairs * (50 + 8 * n));
        EXPECT_EQ(steps[3].size(), c.odd_even_means);
        // Step five: 13 lines for each block, half and type of the pairs run.
        EXPECT_EQ(
            Count(steps[4], "\"If Sum = Mean, and Variance & SD = 0, too many 10,000+ latencies\""),
            16 * pairs);
        // Step six: all three pairs are listed whatever was run; then the differences and the
        // D scores of the pairs run.
        const auto& six = steps[5];
        const std::size_t differences =
            Find(six, "Difference Scores For Each Trial-Type Per Testing Block:");
        // The three lines above the heading are counted with the part it opens. Before them, 3
        // pairs of 2 blocks with 4 types make 24 lists of N entries, whatever was run: 126 + 144 =
        // 270 lines at N = 6.
        EXPECT_EQ(differences - 3, 126 + 24 * n);
        EXPECT_EQ(six.size() - (differences - 3), c.inclusive_tail);
        // The even-trial head has one more empty-text line with ten exemplars.
        EXPECT_EQ(Find(steps[7], "Array of Raw Even-Trial Latencies for each pair of test blocks"),
                  c.n == 10 ? 15u : 14u);
        // Blocks that were not run have no latencies, and a mean or D score worked out from
        // nothing would divide by 0, so the whole output is searched for the traces of that.
        for (const auto& step : steps)
            for (const std::string& line : step)
                EXPECT_TRUE(line.find("NaN") == std::string::npos &&
                            line.find("Infinity") == std::string::npos)
                    << line;
    }
}

// A pair that was not run keeps its place with an empty-text line in the test chain; the
// practice chain, whose test pairs never ran, leaves them out.
TEST(Test_Chain, PlacesOfThePairsNotRun) {
    test::Scoring_Fixture f(6, 2);
    Fill_Pairs_Run(f, 2);
    const auto steps = f.Run_Steps(Test_Scoring_Chain(2, Con_Test3));
    const auto& two = steps[1];
    const std::size_t group = Find(two, "Even Trials for Sample1-Consistent:");
    // The range covers four lines: one empty-text line below the heading, the places of the first
    // and second consistent blocks, and the title of the third.
    EXPECT_EQ(std::vector<std::string>(two.begin() + static_cast<std::ptrdiff_t>(group) + 1,
                                       two.begin() + static_cast<std::ptrdiff_t>(group) + 5),
              (std::vector<std::string>{"\"\"", "\"\"", "\"\"", "\"Third Con Block\""}));
    // The title of a block not run must be absent altogether, not merely moved to another place.
    EXPECT_EQ(Count(two, "\"First Con Block\""), 0u);
    const auto& seven = steps[6];
    const std::size_t differences =
        Find(seven, "Difference Scores For Each Trial-Type Per Testing Block:");
    // One line below the heading and two kept places put the third pair's title at offset 4. Had
    // the heading been missing, Find would have returned the size of the section, and at() throws
    // there instead of reading past the end.
    EXPECT_EQ(seven.at(differences + 4),
              "\"Third Con Test Block Subtracted from Third Incon Test Block\"");

    test::Scoring_Fixture practice(6);
    practice.Fill_Block(Con_Prac, 500);
    practice.Fill_Block(Incon_Prac, 600);
    const auto practice_two = practice.Run_Steps(Practice_Scoring_Chain(Con_Prac))[1];
    const std::size_t practice_group = Find(practice_two, "Even Trials for Sample1-Consistent:");
    // Only one line lies between heading and title here; places kept for the test pairs ahead of
    // it, as in the test chain, would push the title further down.
    EXPECT_EQ(practice_two.at(practice_group + 2), "\"Prac Con Block\"");
}

// Both rounds score the same latencies and change only the ending block, so the difference in
// wording can come only from the chain.
TEST(Test_Chain, TheMethodLineFollowsTheBlockThatEndsThePair) {
    for (const Block_Key ending : {Con_Test3, Incon_Test3}) {
        test::Scoring_Fixture f(6, 2);
        Fill_Pairs_Run(f, 2);
        // The line is in the second section, so the run stops after two steps.
        const auto two = f.Run_Steps(Test_Scoring_Chain(2, ending), 2)[1];
        const std::size_t footnote =
            Find(two, "*The difference scores may be calculated from 300-3000 adjusted latencies");
        EXPECT_EQ(two.at(footnote + 2),
                  ending == Con_Test3
                      ? "\"way that single D scores are calculated for the odd and even trials\""
                      : "\"way that single D scores were calculated above for the odd and even "
                        "trials\"");
    }
}

// Each pair run keeps its D scores in its own cells; the pairs not run keep 0; the means are
// over the pairs run, and replace what step one and the practice chain left there.
TEST(Test_Chain, DScoreStoreByTheNumberOfTestBlocks) {
    for (const int test_blocks : {2, 4, 6}) {
        SCOPED_TRACE(std::to_string(test_blocks) + " test blocks");
        test::Scoring_Fixture f(8, test_blocks);
        f.Fill_Block(Con_Prac, 500);
        f.Fill_Block(Incon_Prac, 560);
        // Without this list all four types would differ by the same 60 ms between the practice
        // blocks and score alike, and a mix-up of types would go unseen. Set_Type needs at least N
        // = 8 values.
        f.Set_Type(Incon_Prac, 2, {600, 580, 640, 700, 520, 610, 590, 660});
        f.Run_Steps(Practice_Scoring_Chain(Con_Prac));
        // This is a copy, while store below refers to the live scores: it keeps the practice
        // results for comparison after the test chain has run on the same experiment.
        const D_Score_Store practice = f.experiment.D_Scores;
        Fill_Pairs_Run(f, test_blocks);
        const auto steps = f.Run_Steps(Test_Scoring_Chain(test_blocks, Con_Test3));
        const D_Score_Store& store = f.experiment.D_Scores;

        // The choice must match the blocks that Fill_Pairs_Run fills for the same count, or the
        // cells expected to be 0 would be the wrong ones.
        const std::vector<Pair_Key> run =
            test_blocks == 6
                ? std::vector<Pair_Key>{Pair_Key::Test1, Pair_Key::Test2, Pair_Key::Test3}
            : test_blocks == 4 ? std::vector<Pair_Key>{Pair_Key::Test2, Pair_Key::Test3}
                               : std::vector<Pair_Key>{Pair_Key::Test3};
        for (Trial_Subset subset : {Trial_Subset::All, Trial_Subset::Odd, Trial_Subset::Even})
            for (int type = 1; type <= 4; ++type) {
                SCOPED_TRACE("subset " + std::to_string(static_cast<int>(subset)) + ", type " +
                             std::to_string(type));
                double sum = 0;
                for (Pair_Key pair : {Pair_Key::Test1, Pair_Key::Test2, Pair_Key::Test3}) {
                    const bool was_run = std::find(run.begin(), run.end(), pair) != run.end();
                    // A nonzero cell proves that its pair was run because the two blocks of a pair
                    // differ: apart from the list with the long latency, each inconsistent latency
                    // is 40 ms above its consistent partner.
                    EXPECT_EQ(store.Pair_D(subset, pair, type) != 0, was_run);
                    if (was_run) sum += store.Pair_D(subset, pair, type);
                }
                // The divisor is the number of pairs run, not 3: with 4 test blocks the mean is
                // half the sum of the second and third pairs' scores, and with 2 it is the third
                // pair's score itself.
                EXPECT_DOUBLE_EQ(store.Overall_D(subset, type),
                                 sum / static_cast<double>(run.size()));
                // The test chain works on the same store and must leave the practice cells as they
                // were.
                EXPECT_EQ(store.Pair_D(subset, Pair_Key::Prac, type),
                          practice.Pair_D(subset, Pair_Key::Prac, type));
            }
        // The stored D scores are those the file lists: the third pair's, on all trials.
        const auto& six = steps[5];
        // The phrase and the labels can occur once for each pair, so the search goes in stages:
        // first the third pair's title, then the phrase after it, then the label after that.
        const std::size_t third = Find(six, "and then divided by associated standard deviation:",
                                       Find(six,
                                            "Third Consistent Test Block Subtracted from "
                                            "Third Inconsistent Test Block:"));
        // The printed number is parsed back and may differ by no more than 4 units in the last
        // place, so the file has to carry nearly the full precision of a double.
        EXPECT_DOUBLE_EQ(test::Value_Of(six, "Sample2_Inconsistent Target: ", third),
                         store.Pair_D(Trial_Subset::All, Pair_Key::Test3, 3));
        EXPECT_EQ(Count(six, "\"$Overall D-KOLT Scores For Each Trial-Type:\""),
                  test_blocks == 2 ? 0u : 1u);
    }
}

TEST(Test_Chain, SixBlockListingWithEmptyLinesForTheBlocksNotRun) {
    test::Scoring_Fixture f(6, 4);
    Fill_Pairs_Run(f, 4);
    Output_Writer out(f.experiment.Files, "listing.csv");
    Write_Raw_Latencies_By_Type(out, f.experiment, Listed_Blocks::Test_Blocks);
    out.Close();
    const auto lines = test::Lines_Of(f.outside.files.Content("listing.csv"));
    // Each of the six blocks takes 4 x 6 = 24 entries and 5 further lines, run or not: 5 + 6 x 29
    // + 5 = 184.
    EXPECT_EQ(lines.size(), 5u + 6 * (4 * 6 + 5) + 5);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 7),
              (std::vector<std::string>{"\"\"", "\"\"", "\"\"",
                                        "\"Test Block Raw Latencies Arranged According to "
                                        "Trial-Type: \"",
                                        "\"\"", "\"Consistent Test Block 1:\"",
                                        "\"Sample 1 Consistent Targets:\""}));
    // A missing latency gives a bare empty line and an empty text gives a pair of quotes; Count
    // compares whole lines and so tells them apart. Two blocks of 24 entries make 48.
    EXPECT_EQ(Count(lines, ""), 2u * 24);  // the first test pair's 4N entries
    const std::size_t third = Find(lines, "Consistent Test Block 3:");
    EXPECT_EQ(lines.at(third - 1), "\"\"");
    // Entry (t - 1) N + k: the third type's entries 13 to 18 follow its heading.
    const std::size_t type3 = Find(lines, "Sample 2 Inconsistent Targets:", third);
    EXPECT_EQ(lines.at(type3 + 1),
              std::to_string(*f.experiment.Results_Of(Con_Test3).Raw_By_Type[13]));
}

TEST(Test_Chain, TheLastTestPairEndsTheDataFileAndWritesTheSummary) {
    test::Scoring_Fixture f(6, 2);
    Fill_Pairs_Run(f, 2);
    Output_Writer data(f.experiment.Files, Data_File_Name);
    // This record goes in first to show that scoring continues the same file after what the writer
    // already holds.
    data.Write({"the ending block's own section"});
    EXPECT_TRUE(Score_Last_Test_Pair(f.experiment, Incon_Test3, data));
    // The test does not close the writer, so the records must have reached the file by the time
    // Score_Last_Test_Pair returns.
    const auto lines = test::Lines_Of(f.outside.files.Content(Data_File_Name));
    EXPECT_EQ(lines.at(0), "\"the ending block's own section\"");
    // The listing opens with three empty-text lines, which puts its title at index 4, after the
    // one record written above.
    EXPECT_EQ(lines.at(4), "\"Test Block Raw Latencies Arranged According to Trial-Type: \"");
    // The even trials are scored last, so the file ends with the mean of the third pair's four
    // even-trial scores. The expected value goes through Format_Number because the lines are
    // compared as text.
    EXPECT_EQ(
        lines.back(),
        "\"The 4 D-KOLT scores for each trial-type per testing block are "
        "summed and divided by 4: \"," +
            Format_Number((f.experiment.D_Scores.Pair_D(Trial_Subset::Even, Pair_Key::Test3, 1) +
                           f.experiment.D_Scores.Pair_D(Trial_Subset::Even, Pair_Key::Test3, 2) +
                           f.experiment.D_Scores.Pair_D(Trial_Subset::Even, Pair_Key::Test3, 3) +
                           f.experiment.D_Scores.Pair_D(Trial_Subset::Even, Pair_Key::Test3, 4)) /
                          4));
    // One heading is enough here to show that the page was written; PageForHandBuiltResults
    // compares a page in full.
    const std::string summary = f.outside.files.Content(Summary_File_Name);
    EXPECT_NE(summary.find("\"Dscores for Even trials (to calculate split-half reliability)\""),
              std::string::npos);

    // A file that refuses its records keeps them for its next write.
    test::Scoring_Fixture refused(6, 2);
    Fill_Pairs_Run(refused, 2);
    refused.outside.files.refuse_writes = true;
    Output_Writer refused_data(refused.experiment.Files, Data_File_Name);
    // The false result does not mean that work was dropped: both files are retried by name below,
    // and each then gets its complete content.
    EXPECT_FALSE(Score_Last_Test_Pair(refused.experiment, Incon_Test3, refused_data));
    refused.outside.files.refuse_writes = false;
    EXPECT_TRUE(refused.experiment.Files.Retry(Data_File_Name));
    EXPECT_TRUE(refused.experiment.Files.Retry(Summary_File_Name));
    // This writer was given no section of its own, so that line, with its quotes and CR LF, is cut
    // from the expected content.
    EXPECT_EQ(refused.outside.files.Content(Data_File_Name),
              f.outside.files.Content(Data_File_Name)
                  .substr(std::string("\"the ending block's own section\"\r\n").size()));
    EXPECT_EQ(refused.outside.files.Content(Summary_File_Name), summary);
}

// The page for four test blocks: the first pair's blocks never ran, its results are empty
// fields and its D scores 0; each row shows its own trial type's cells.
TEST(Summary_File, PageForHandBuiltResults) {
    test::Virtual_Platform outside;
    Experiment experiment(outside.platform, Program_Config{});
    Experiment_Settings& s = experiment.Settings;
    // The assignment replaces all settings, so the two that differ from the common ones are set
    // after it.
    s = test::Block_Settings(6);
    s.Number_Of_Test_Blocks = 4;
    s.Max_Position_Run_Text = "4";
    // Con_Test1 and Incon_Test1 are left out and so keep no values, which the page shows as two
    // empty fields (",,") rather than zeros.
    const struct {
        Block_Key block;
        std::int16_t percent;
        std::int32_t median;
    } results[] = {{Con_Prac, 92, 675},    {Incon_Prac, 88, 702}, {Con_Test2, 95, 610},
                   {Incon_Test2, 90, 734}, {Con_Test3, 100, 598}, {Incon_Test3, 96, 701}};
    for (const auto& r : results) {
        experiment.Results_Of(r.block).Block_Percent_Correct = r.percent;
        experiment.Results_Of(r.block).Block_Median_Latency_Ms = r.median;
    }
    D_Score_Store& d = experiment.D_Scores;
    // Indexed by subset, then row, then type - 1. The rows are practice, the three test pairs and
    // the overall mean, which is written in by hand as the mean of the second and third pairs:
    // (0.75 + 1.25) / 2 = 1 for the first type.
    const double cells[3][5][4] = {
        {{0.5, -0.25, 1.125, 2},
         {0, 0, 0, 0},
         {0.75, 1.5, -0.5, 0.25},
         {1.25, 0.5, 0.5, 1.75},
         {1, 1, 0, 1}},
        {{0.1, 0.2, 0.3, 0.4}, {0, 0, 0, 0}, {1, 2, 3, 4}, {3, 2, 1, 0.5}, {2, 2, 2, 2.25}},
        {{-1, -2, -3, -4},
         {0, 0, 0, 0},
         {0.5, 0.5, 0.5, 0.5},
         {1.5, 2.5, 3.5, 4.5},
         {1, 1.5, 2, 2.5}},
    };
    for (int subset = 0; subset < 3; ++subset)
        for (int type = 1; type <= 4; ++type) {
            // The numbers 0, 1 and 2 stand for all, odd and even trials, in the order of the three
            // tables on the page.
            const auto sub = static_cast<Trial_Subset>(subset);
            const auto t = static_cast<std::size_t>(type - 1);
            // A column of the table becomes a row of the page: type 1 on all trials reads 0.5, 0,
            // 0.75, 1.25, 1.
            d.Pair_D(sub, Pair_Key::Prac, type) = cells[subset][0][t];
            d.Pair_D(sub, Pair_Key::Test1, type) = cells[subset][1][t];
            d.Pair_D(sub, Pair_Key::Test2, type) = cells[subset][2][t];
            d.Pair_D(sub, Pair_Key::Test3, type) = cells[subset][3][t];
            d.Overall_D(sub, type) = cells[subset][4][t];
        }

    // No scoring step is run: the page is made from the settings, results and scores set above, so
    // a mismatch cannot come from the scoring.
    EXPECT_TRUE(Write_Summary_File(experiment));

    const std::string stars = '"' + std::string(71, '*') + '"';
    // Texts are quoted and numbers are bare, so the 4 test blocks print as 4 but
    // Max_Position_Run_Text prints as "4". The stimulus table has twelve rows whatever N is; with
    // N = 6 the last six hold empty texts.
    std::vector<std::string> page = {
        stars,
        stars,
        stars,
        "\"\"",
        "\"                            KOLT 2012 Program\"",
        "\"  Procedure and software by the KOLT project\"",
        "\"                   2012 additions by the KOLT project\"",
        "\"                         KOLT Data Summary File\"",
        "\"\"",
        "\"\"",
        stars,
        stars,
        stars,
        "\"\"",
        "\"KOLT Paramenter Summary\"",
        "\"\"",
        "\"Participant Name or Code: \",\"P01\"",
        "\"\"",
        "\"Sample Stimuli Were Words\"",
        "\"Target Stimuli Were Words\"",
        "\"The Practice and Testing KOLT was Selected\"",
        "\"The Consistent-First Sequence was Selected\"",
        "\"Number of Test Blocks Selected was: \",4",
        "\"Minimum Percent Correct Practice Criterion was: \",80",
        "\"Maximum Median Latency Practice Criterion was: \",2000",
        "\"Maximum Number of Training or Practice Exposures was: \",3",
        "\"No Response Latency Feedback\"",
        "\"Position of Response Options was Set to Moving\"",
        "\"Maximum Run of Response Options in Same Position was: \",\"4\"",
        "\"The consistent responding rule was: \",\"Choose similar for a pleasant word\"",
        "\"The inconsistent responding rule was: \",\"Choose opposite for a pleasant word\"",
        "\"The Latency Feedback Message presented to participants was: \",\"Too Slow!\"",
        "\"Latency Feedback Delay was: \",\"1500\"",
        "\"\"",
        "\"The Stimuli used were: \"",
        "\"Sample 1\",\"Sample 2\",\"Target 1\",\"Target 2\"",
        "\"s1_1\",\"s2_1\",\"t1_1\",\"t2_1\"",
        "\"s1_2\",\"s2_2\",\"t1_2\",\"t2_2\"",
        "\"s1_3\",\"s2_3\",\"t1_3\",\"t2_3\"",
        "\"s1_4\",\"s2_4\",\"t1_4\",\"t2_4\"",
        "\"s1_5\",\"s2_5\",\"t1_5\",\"t2_5\"",
        "\"s1_6\",\"s2_6\",\"t1_6\",\"t2_6\"",
        "\"\",\"\",\"\",\"\"",
        "\"\",\"\",\"\",\"\"",
        "\"\",\"\",\"\",\"\"",
        "\"\",\"\",\"\",\"\"",
        "\"\",\"\",\"\",\"\"",
        "\"\",\"\",\"\",\"\"",
        "\"\"",
        "\"\"",
        "\"\"",
        stars,
        stars,
        "\"\"",
        "\"\"",
        "\"Output Summary\"",
        "\"\"",
        "\"Participant Name or Code: \",\"P01\"",
        "\"\"",
        "\"Accuracies and latencies on each block\"",
        "\"\",\"Percent correct (%)\",\"Median Latencies (ms)\"",
        "\"Final consistent practice block: \",92,675",
        "\"Final inconsistent practice block: \",88,702",
        "\"First consistent test block: \",,",
        "\"First inconsistent test block: \",,",
        "\"Second consistent test block: \",95,610",
        "\"Second inconsistent test block: \",90,734",
        "\"Third consistent test block: \",100,598",
        "\"Third inconsistent test block: \",96,701",
        "\"\"",
        "\"\"",
        "\"Dscores\"",
        "\"\",\"\",\"\",\"Final Practice Block\",\"First test block Dscores\",\"Second test block "
        "Dscores\",\"Third test block Dscores\",\"Mean Dscores (Test Blocks Only)\"",
        "\"Sample1 Target1, e.g.: \",\"s1_1\",\"t1_1\",0.5,0,0.75,1.25,1",
        "\"Sample1 Target2, e.g.: \",\"s1_1\",\"t2_1\",-0.25,0,1.5,0.5,1",
        "\"Sample2 Target1, e.g.: \",\"s2_1\",\"t1_1\",1.125,0,-0.5,0.5,0",
        "\"Sample2 Target2, e.g.: \",\"s2_1\",\"t2_1\",2,0,0.25,1.75,1",
        "\"\"",
        "\"Dscores for Odd trials (to calculate split-half reliability)\"",
        "\"\",\"\",\"\",\"Final Practice Block\",\"First test block Dscores\",\"Second test block "
        "Dscores\",\"Third test block Dscores\",\"Mean Dscores (Test Blocks Only)\"",
        "\"Sample1 Target1, e.g.: \",\"s1_1\",\"t1_1\",0.1,0,1,3,2",
        "\"Sample1 Target2, e.g.: \",\"s1_1\",\"t2_1\",0.2,0,2,2,2",
        "\"Sample2 Target1, e.g.: \",\"s2_1\",\"t1_1\",0.3,0,3,1,2",
        "\"Sample2 Target2, e.g.: \",\"s2_1\",\"t2_1\",0.4,0,4,0.5,2.25",
        "\"\"",
        "\"Dscores for Even trials (to calculate split-half reliability)\"",
        "\"\",\"\",\"\",\"Final Practice Block\",\"First test block Dscores\",\"Second test block "
        "Dscores\",\"Third test block Dscores\",\"Mean Dscores (Test Blocks Only)\"",
        "\"Sample1 Target1, e.g.: \",\"s1_1\",\"t1_1\",-1,0,0.5,1.5,1",
        "\"Sample1 Target2, e.g.: \",\"s1_1\",\"t2_1\",-2,0,0.5,2.5,1.5",
        "\"Sample2 Target1, e.g.: \",\"s2_1\",\"t1_1\",-3,0,0.5,3.5,2",
        "\"Sample2 Target2, e.g.: \",\"s2_1\",\"t2_1\",-4,0,0.5,4.5,2.5",
        "\"\"",
        stars,
        stars,
    };
    std::string expected;
    for (const std::string& line : page) expected += line + "\r\n";
    // The whole file is compared, including the CR LF after its last line, so a line too many or
    // too few fails as well.
    EXPECT_EQ(outside.files.Content(Summary_File_Name), expected);

    // A second experiment in the same folder appends its own page.
    EXPECT_TRUE(Write_Summary_File(experiment));
    // Equal pages also show that writing the first one changed none of the values printed.
    EXPECT_EQ(outside.files.Content(Summary_File_Name), expected + expected);
}

}  // namespace
}  // namespace kolt
