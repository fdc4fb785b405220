// Sample picking: every exemplar of a set twice per block, whatever N and the draws.
#include <gtest/gtest.h>

#include <map>

#include "block/sample_picking.h"
#include "support/block_run.h"

namespace kolt {
namespace {

TEST(Sample_Picking, EachExemplarTwicePerBlockAndNothingAfter) {
    for (int n : {6, 8, 10, 12})
        for (std::uint64_t seed = 1; seed <= 30; ++seed) {
            SCOPED_TRACE("N " + std::to_string(n) + " seed " + std::to_string(seed));
            const Experiment_Settings settings = test::Block_Settings(n);
            test::Seeded_Random random(seed);
            Block_State state;
            std::map<std::string, int> shown;
            // The two sets' trials interleave as a block's do.
            for (int trial = 1; trial <= 4 * n; ++trial) {
                state.Trial_Number = trial;
                state.Trials.resize(static_cast<std::size_t>(trial) + 1);
                const int set = trial % 2 == 0 ? 1 : 2;
                const int exemplar = Pick_Random_Sample(state, settings, set, n, random);
                ASSERT_GE(exemplar, 1);
                ASSERT_LE(exemplar, n);
                ++shown[state.Current_Trial().Sample_Shown];
            }
            EXPECT_EQ(shown.size(), static_cast<std::size_t>(2 * n));
            for (const auto& [text, times] : shown) EXPECT_EQ(times, 2) << text;
            EXPECT_EQ(random.reseeds, 2);  // at the first pick of each set

            // A set that has had its picks changes nothing more.
            state.Trial_Number = 4 * n + 1;
            state.Trials.resize(static_cast<std::size_t>(4 * n) + 2);
            EXPECT_EQ(Pick_Random_Sample(state, settings, 1, n, random), 0);
            EXPECT_EQ(state.Sample1_Count, 2 * n);
            EXPECT_EQ(state.Sample_Pick_Count, 4 * n);
            EXPECT_EQ(state.Current_Trial().Sample_Shown, "");
        }
}

}  // namespace
}  // namespace kolt
