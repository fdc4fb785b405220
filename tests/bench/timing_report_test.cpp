// The timing bench pairs each trial it ran with the row the program wrote for it; a row read
// from the wrong item, or a block split in the wrong place, would pair every figure wrongly.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "report.h"

namespace kolt::timing_bench {
namespace {

std::string Golden(const char* name) {
    std::ifstream file(std::string(KOLT_GOLDEN_DIR) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(Timing_Report, Reads_Each_Blocks_Trial_Rows_And_Nothing_Else) {
    const std::string block = Golden("con_prac_n12.csv");
    ASSERT_FALSE(block.empty());
    // The section lists the adjusted latencies by trial number too; those rows are no trials.
    const auto blocks = Read_Trial_Rows(block + block);
    ASSERT_EQ(blocks.size(), 2u);
    for (const auto& rows : blocks) {
        ASSERT_EQ(rows.size(), 48u);
        EXPECT_EQ(rows.front().Trial_Number, 1);
        EXPECT_EQ(rows.back().Trial_Number, 48);
        EXPECT_EQ(rows.back().Latency_Ms, 1104);
    }
    const Trial_Row& first = blocks[0][0];
    EXPECT_EQ(first.Sample, "s2_6");
    EXPECT_EQ(first.Target, "t1_11");
    EXPECT_EQ(first.Latency_Ms, 493);
    EXPECT_TRUE(first.Correct);
    const Trial_Row& fifth = blocks[0][4];
    EXPECT_EQ(fifth.Latency_Ms, 1250);
    EXPECT_FALSE(fifth.Correct);
}

TEST(Timing_Report, Summarises_With_The_Sample_SD_And_The_Middle_Median) {
    struct Case {
        std::vector<double> values;
        double mean, sd, median, min, max;
    };
    const Case cases[] = {
        {{3.0}, 3.0, 0.0, 3.0, 3.0, 3.0},
        {{4.0, 1.0, 2.0}, 7.0 / 3, 1.5275252316519468, 2.0, 1.0, 4.0},
        {{402.0, 400.0, 401.0, 409.0}, 403.0, 4.0824829046386304, 401.5, 400.0, 409.0},
    };
    for (const Case& c : cases) {
        const auto s = Summarise(c.values);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->N, static_cast<int>(c.values.size()));
        EXPECT_DOUBLE_EQ(s->Mean, c.mean);
        EXPECT_NEAR(s->SD, c.sd, 1e-12);
        EXPECT_DOUBLE_EQ(s->Median, c.median);
        EXPECT_DOUBLE_EQ(s->Min, c.min);
        EXPECT_DOUBLE_EQ(s->Max, c.max);
    }
    EXPECT_FALSE(Summarise({}));
}

}  // namespace
}  // namespace kolt::timing_bench
