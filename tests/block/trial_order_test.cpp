// The trial order: a permutation of the codes, laid over the block's sequence when one was
// built for the chosen option, and the plain shuffle otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "block/trial_order.h"
#include "support/virtual_platform.h"

namespace kolt {
namespace {

// Checks that Build_Trial_Order puts the codes 1 to 4N in positions 1 to 4N, and that a fitting
// group sequence decides which group stands at each position. Sequence_Of makes random sequences,
// Group_Of ties a code to its group and Is_Permutation checks the codes. Where the shuffle itself
// matters, a plain order is built from a second source with the same seed and serves as the
// reference. Orders and sequences count from 1, so slot 0 is left out of the copies and loops.
constexpr int Ns[] = {6, 8, 10, 12};

bool Is_Permutation(const Trial_Order& order, int n) {
    // Works on a sorted copy, so the order under test stays as it is. Once sorted, index i must
    // hold i + 1: a code 5 standing twice in place of 6 leaves 5 at index 5 and fails.
    std::vector<int> codes(order.begin() + 1, order.begin() + 1 + 4 * n);
    std::sort(codes.begin(), codes.end());
    for (int i = 0; i < 4 * n; ++i)
        if (codes[static_cast<std::size_t>(i)] != i + 1) return false;
    return true;
}

// A sequence of `kind` as a builder makes it: every group exactly as often as it has codes.
Group_Sequence Sequence_Of(Sequence_Kind kind, int n, Random_Source& random) {
    std::vector<int> groups;
    for (int code = 1; code <= 4 * n; ++code) groups.push_back(Group_Of(kind, code, n));
    // Shuffles from the back, swapping each entry with one at or before it. This moves groups but
    // never changes how many there are of each, which the overlay needs to place every code.
    for (std::size_t i = groups.size() - 1; i > 0; --i)
        std::swap(groups[i],
                  groups[static_cast<std::size_t>(random.Next_Int(0, static_cast<int>(i)))]);
    // Starts from zeros, so slot 0 and the slots after 4N hold no group; the copy below shifts by
    // one to count from 1.
    Group_Sequence sequence{};
    for (std::size_t i = 0; i < groups.size(); ++i) sequence[i + 1] = groups[i];
    return sequence;
}

Experiment_Settings Plain() {
    return {};
}

TEST(Trial_Order, EveryCodeOnceAndNothingBeyondTheBlock) {
    for (int n : Ns)
        for (std::uint64_t seed = 1; seed <= 40; ++seed) {
            test::Seeded_Random random(seed);
            Trial_Order order;
            // No code is negative, so any write past the block shows up. With N 6 the check below
            // starts at position 25.
            order.fill(-7);  // what an earlier, longer block left
            Build_Trial_Order(order, n, Plain(), nullptr, random);
            EXPECT_TRUE(Is_Permutation(order, n)) << "N " << n << " seed " << seed;
            for (int p = 4 * n + 1; p <= Max_Trials; ++p)
                EXPECT_EQ(order[static_cast<std::size_t>(p)], -7);
            EXPECT_EQ(random.reseeds, 1);
        }
}

struct Overlay_Case {
    const char* option;
    Sequence_Kind kind;
    void (*choose)(Experiment_Settings&);
};

const Overlay_Case Overlays[] = {
    {"max run of trial types", Sequence_Kind::Trial_Types,
     [](Experiment_Settings& s) {
         s.Max_Run_Setting = 3;
         s.Max_Run_Trial_Types_Option = 1;
     }},
    {"max run of samples", Sequence_Kind::Sample_Sets,
     [](Experiment_Settings& s) {
         s.Max_Run_Setting = 2;
         s.Max_Run_Samples_Option = 1;
     }},
    {"sample 2 then sample 1", Sequence_Kind::Sample_Sets,
     [](Experiment_Settings& s) {
         // The negative setting picks a fixed order of the sets, yet the sequence used is still a
         // random mix from Sequence_Of. The test asks only that the order follows the sequence it
         // is given, not that the sequence keeps the option's rule.
         s.Max_Run_Setting = -2;
         s.Max_Run_Samples_Option = 1;
     }},
    {"incompatible-task sequence", Sequence_Kind::IT_Codes,
     [](Experiment_Settings& s) { s.Incompatible_Task_Sequence = 1; }},
};

TEST(Trial_Order, LaidOverTheBuiltSequenceKeepingTheShuffleWithinEachGroup) {
    for (const Overlay_Case& overlay : Overlays)
        for (int n : Ns)
            for (std::uint64_t seed = 1; seed <= 20; ++seed) {
                SCOPED_TRACE(std::string(overlay.option) + " N " + std::to_string(n) + " seed " +
                             std::to_string(seed));
                // A source of its own, seeded 1001 to 1020, so that making the sequence takes no
                // draws from the two sources compared below.
                test::Seeded_Random for_sequence(1000 + seed);
                const Group_Sequence sequence = Sequence_Of(overlay.kind, n, for_sequence);
                Experiment_Settings settings;
                overlay.choose(settings);
                // Equal seeds give both builds the same shuffle, so any difference between the two
                // orders comes from the overlay.
                test::Seeded_Random random(seed), same(seed);
                Trial_Order laid{}, shuffle{};
                Build_Trial_Order(laid, n, settings, &sequence, random);
                Build_Trial_Order(shuffle, n, Plain(), nullptr, same);

                ASSERT_TRUE(Is_Permutation(laid, n));
                // Codes are collected per group in order of position. Equal maps mean that each
                // group's codes still follow one another as the shuffle had them, even though
                // their positions have changed.
                std::map<int, std::vector<int>> laid_by_group, shuffled_by_group;
                for (int p = 1; p <= 4 * n; ++p) {
                    const int code = laid[static_cast<std::size_t>(p)];
                    EXPECT_EQ(Group_Of(overlay.kind, code, n),
                              sequence[static_cast<std::size_t>(p)]);
                    laid_by_group[Group_Of(overlay.kind, code, n)].push_back(code);
                    const int drawn = shuffle[static_cast<std::size_t>(p)];
                    shuffled_by_group[Group_Of(overlay.kind, drawn, n)].push_back(drawn);
                }
                EXPECT_EQ(laid_by_group, shuffled_by_group);
            }
}

TEST(Trial_Order, TypeOverlayOfTheWorkedExample) {
    const int n = 6;
    Trial_Order order{};
    // With N 6, codes 1 to 6 are type 1, 7 to 12 type 2, 13 to 18 type 3 and 19 to 24 type 4. The
    // shuffle therefore begins with types 3, 1, 4, 2, 1.
    const std::vector<int> shuffle = {14, 3,  22, 9,  1,  17, 2,  4,  5,  6,  7,  8,
                                      10, 11, 12, 13, 15, 16, 18, 19, 20, 21, 23, 24};
    std::copy(shuffle.begin(), shuffle.end(), order.begin() + 1);
    Group_Sequence sequence{};
    // Each type stands here six times, once for each of its codes, so no code is left over or
    // missing.
    const std::vector<int> types = {1, 3, 2, 1, 4, 1, 1, 1, 1, 2, 2, 2,
                                    2, 2, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4};
    std::copy(types.begin(), types.end(), sequence.begin() + 1);
    ASSERT_TRUE(Lay_Over_Sequence(order, n, sequence, Sequence_Kind::Trial_Types));
    // Each position takes the next unused code of its type from the shuffle. Types 1, 3, 2, 1, 4
    // take 3, 14, 9, then 1 as the second code of type 1, then 22.
    EXPECT_EQ(std::vector<int>(order.begin() + 1, order.begin() + 6),
              (std::vector<int>{3, 14, 9, 1, 22}));
}

TEST(Trial_Order, SampleOneThenSampleTwo) {
    const int n = 8;
    Group_Sequence sequence{};
    // With N 8, positions 1 to 16 ask for set 1 and 17 to 32 for set 2. Set 1 owns codes 1 to 16,
    // so the check below can compare code and position with the same bound.
    for (int p = 1; p <= 4 * n; ++p) sequence[static_cast<std::size_t>(p)] = p <= 2 * n ? 1 : 2;
    Experiment_Settings settings;
    settings.Max_Run_Setting = -1;
    settings.Max_Run_Samples_Option = 1;
    test::Seeded_Random random(5);
    Trial_Order order{};
    Build_Trial_Order(order, n, settings, &sequence, random);
    for (int p = 1; p <= 4 * n; ++p)
        EXPECT_EQ(order[static_cast<std::size_t>(p)] <= 2 * n, p <= 2 * n) << "position " << p;
}

// A sequence that was never built, or built for another option, leaves the plain shuffle.
TEST(Trial_Order, PlainShuffleWhenNoSequenceFits) {
    const int n = 6;
    Experiment_Settings types;
    types.Max_Run_Setting = 3;
    types.Max_Run_Trial_Types_Option = 1;
    Experiment_Settings it;
    it.Incompatible_Task_Sequence = 1;
    test::Seeded_Random for_sequence(9);
    // Zeros name no trial type, so this sequence must be turned down although the pointer to it is
    // not null.
    const Group_Sequence empty{};
    // Well formed for trial types but passed with the settings for the other overlay, so it is the
    // mismatch of kind that must lead back to the plain shuffle.
    const Group_Sequence of_types = Sequence_Of(Sequence_Kind::Trial_Types, n, for_sequence);
    struct Case {
        const char* what;
        const Experiment_Settings& settings;
        const Group_Sequence* sequence;
    } cases[] = {
        {"no sequence built", types, nullptr},
        {"an empty sequence", types, &empty},
        {"a sequence of trial types for the incompatible-task overlay", it, &of_types},
    };
    for (const Case& c : cases) {
        test::Seeded_Random random(3), same(3);
        Trial_Order order{}, shuffle{};
        Build_Trial_Order(order, n, c.settings, c.sequence, random);
        Build_Trial_Order(shuffle, n, Plain(), nullptr, same);
        // Compares whole arrays, so an overlay given up halfway, with some codes already moved,
        // would fail too.
        EXPECT_EQ(order, shuffle) << c.what;
    }
}

}  // namespace
}  // namespace kolt
