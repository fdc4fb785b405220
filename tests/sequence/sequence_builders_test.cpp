/*
 * Builds block sequences with each builder for several N and many seeds, and checks the entries
 * against the builder's rules. Every call goes through Build, which hands the builder a set full
 * of a marker value and collects the progress numbers. The tests then cut the used entries out of
 * the 1-based sequences and compare their counts, runs and neighbours with expected ones. For
 * drawn sequences, tallies over many seeds also check that the possible outcomes come up about
 * equally often, with bounds wide enough for chance.
 */
#include "sequence/sequence_builders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "support/virtual_platform.h"

namespace kolt {
namespace {

// The value lies outside the codes 1 to 8 that the tests expect, so a stray write of a real code
// cannot pass for an untouched entry.
constexpr int Untouched = -7;  // what entries above 4N hold before and after a build
const int All_N[] = {6, 8, 10, 12};

Block_Sequence_Set Fresh_Set() {
    Block_Sequence_Set set{};
    for (auto& sequence : set) sequence.fill(Untouched);
    return set;
}

// Calls a builder and keeps every value it reports.
struct Build_Result {
    Block_Sequence_Set sequences = Fresh_Set();
    std::vector<int> progress;
};

// The builders differ in their parameters, so each test wraps its call in a lambda of this one
// shape. The progress callback holds a reference to the local result, so it may be called only
// while the builder runs.
Build_Result Build(
    const std::function<void(Block_Sequence_Set&, Random_Source&, const Progress_Report&)>& builder,
    std::uint64_t seed) {
    Build_Result result;
    test::Seeded_Random random(seed);
    builder(result.sequences, random, [&](int value) { result.progress.push_back(value); });
    return result;
}

// Sequences count from 1, the returned vector from 0: entry p lands at index p - 1. For N 6 this
// copies entries 1 to 24.
std::vector<int> Entries(const Block_Sequence& sequence, int n) {
    return {sequence.begin() + 1, sequence.begin() + 1 + 4 * n};
}

// For 1, 1, 2, 2, 2 the run counter goes 1, 2, 1, 2, 3 and the result is 3. An empty vector gives
// 0, and a sequence without repeats gives 1.
int Longest_Run(const std::vector<int>& entries) {
    int longest = 0, run = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        run = i > 0 && entries[i] == entries[i - 1] ? run + 1 : 1;
        longest = std::max(longest, run);
    }
    return longest;
}

std::map<int, int> Counts(const std::vector<int>& entries) {
    std::map<int, int> counts;
    for (int v : entries) ++counts[v];
    return counts;
}

// Builds the map that Counts should return. Comparing whole maps also fails on a value that should
// not occur, since it would add a key.
std::map<int, int> Each(std::initializer_list<int> values, int times) {
    std::map<int, int> counts;
    for (int v : values) counts[v] = times;
    return counts;
}

// Every sequence 1 to 8 was written, and no entry above 4N nor sequence 0 was touched.
void Expect_Only_Entries_Written(const Block_Sequence_Set& set, int n) {
    for (int p = 0; p <= 48; ++p) EXPECT_EQ(set[0][p], Untouched);
    for (int i = 1; i <= 8; ++i) {
        EXPECT_EQ(set[i][0], Untouched);
        // For N 12 the used entries reach index 48, so this loop has nothing to check.
        for (int p = 4 * n + 1; p <= 48; ++p) EXPECT_EQ(set[i][p], Untouched) << "sequence " << i;
    }
}

const std::vector<int> One_To_Eight = {1, 2, 3, 4, 5, 6, 7, 8};

TEST(Type_Sequences_No_Repeat, GroupsOfFourWithoutRepeatsAcrossSeeds) {
    std::map<std::vector<int>, int> first_groups;
    for (int n : All_N) {
        for (std::uint64_t seed = 1; seed <= 100; ++seed) {
            const auto r =
                Build([n](auto& s, auto& random,
                          auto& report) { Build_Type_Sequences_No_Repeat(s, n, random, report); },
                      seed);
            EXPECT_EQ(r.progress, One_To_Eight);
            Expect_Only_Entries_Written(r.sequences, n);
            for (int i = 1; i <= 8; ++i) {
                const auto e = Entries(r.sequences[i], n);
                EXPECT_EQ(Counts(e), Each({1, 2, 3, 4}, n));
                // The run is measured over the whole sequence, so it also catches a repeat where
                // one group of four ends and the next begins, which the check of single groups
                // below cannot see.
                EXPECT_EQ(Longest_Run(e), 1) << "N " << n << " seed " << seed;
                for (int g = 0; g < n; ++g) {
                    std::vector<int> group(e.begin() + 4 * g, e.begin() + 4 * g + 4);
                    // The group is tallied before it is sorted, because its order is what
                    // first_groups counts.
                    if (g == 0) ++first_groups[group];
                    std::sort(group.begin(), group.end());
                    EXPECT_EQ(group, (std::vector<int>{1, 2, 3, 4}));
                }
            }
        }
    }
    // Every order of the four types begins a sequence, about equally often (3200 sequences).
    EXPECT_EQ(first_groups.size(), 24u);
    // With 3200 sequences and 24 orders, each order is expected about 133 times with a standard
    // deviation near 11, so the bounds lie roughly four deviations out on either side.
    for (const auto& [group, times] : first_groups) {
        EXPECT_GT(times, 90);
        EXPECT_LT(times, 180);
    }
}

struct Max_Run_Family {
    const char* name;
    int values;
    std::function<void(Block_Sequence_Set&, int, int, Random_Source&, const Progress_Report&)>
        build;
    // The largest run limit tried. At N 6 it equals the number of times each value occurs (6 per
    // type, 12 per sample), so there the limit no longer excludes anything.
    int max_k;
};

const Max_Run_Family Type_Family{"types", 4, Build_Type_Sequences_Max_Run, 6};
const Max_Run_Family Sample_Family{"samples", 2, Build_Sample_Sequences_Max_Run, 12};

TEST(Max_Run_Sequences, EveryNAndLimitHoldsCountsAndRuns) {
    for (const auto* family : {&Type_Family, &Sample_Family}) {
        for (int n : All_N) {
            // The builders take the first forbidden run length, so a limit of k is passed as k +
            // 1.
            for (int k = 2; k <= family->max_k; ++k) {
                int longest_seen = 0;
                for (std::uint64_t seed = 1; seed <= 3; ++seed) {
                    const auto r =
                        Build([&](auto& s, auto& random,
                                  auto& report) { family->build(s, n, k + 1, random, report); },
                              seed);
                    Expect_Only_Entries_Written(r.sequences, n);
                    // Each of the eight sequences needs at least one attempt, and each attempt
                    // reports once.
                    ASSERT_GE(r.progress.size(), 8u);
                    for (int i = 1; i <= 8; ++i) {
                        const auto e = Entries(r.sequences[i], n);
                        const auto expected =
                            family->values == 4 ? Each({1, 2, 3, 4}, n) : Each({1, 2}, 2 * n);
                        EXPECT_EQ(Counts(e), expected) << family->name << " N " << n << " k " << k;
                        EXPECT_LE(Longest_Run(e), k) << family->name << " N " << n << " k " << k;
                        longest_seen = std::max(longest_seen, Longest_Run(e));
                    }
                }
                // A run of exactly k is allowed: the tight limits reach it.
                if (k <= 3) {
                    // The longest run is taken over 24 sequences (three seeds of eight). Looser
                    // limits are left out because so few sequences need not contain a run that
                    // long.
                    EXPECT_EQ(longest_seen, k) << family->name << " N " << n;
                }
            }
        }
    }
}

// Each attempt steps the bar by one, over the whole call, back to 0 at 10000.
TEST(Max_Run_Sequences, ProgressCountsAttemptsAndWrapsBelowTheMaximum) {
    const auto r =
        Build([](auto& s, auto& random,
                 auto& report) { Build_Sample_Sequences_Max_Run(s, 10, 3, random, report); },
              5);
    // Without more than 10000 reports the wrap to 0 would never occur and the checks below would
    // not exercise it.
    ASSERT_GT(r.progress.size(), 10000u);  // about 12 000 attempts a sequence
    EXPECT_EQ(r.progress.front(), 1);
    for (std::size_t i = 1; i < r.progress.size(); ++i)
        ASSERT_EQ(r.progress[i], (r.progress[i - 1] + 1) % 10000) << i;
    // Counting starts at 1, so the report at index i is (i + 1) % 10000 and a 0 comes once per
    // full 10000 reports: 25000 reports hold two.
    EXPECT_EQ(std::count(r.progress.begin(), r.progress.end(), 0),
              static_cast<long>(r.progress.size() / 10000));
}

// The number of sequences of `length` entries of `values` values, each `per_value` times, with no
// run longer than k, that begin with `prefix`.
double Count_Valid(int values, int per_value, int k, const std::vector<int>& prefix) {
    // Counts recursively by adding one entry at a time. What can still follow depends only on the
    // counts used so far, the last value and its run, so results are remembered under those.
    std::map<long long, double> memo;
    std::vector<int> counts(values + 1, 0);
    std::function<double(int, int)> count = [&](int last, int run) -> double {
        long long key = 0;
        for (int v = 1; v <= values; ++v) key = key * (per_value + 1) + counts[v];
        // Packs the state into one number, each part in its own base so that no two states share a
        // key. With 12 per value, k 3, one of each sample used, last 2 and run 1: 1 * 13 + 1 = 14,
        // 14 * 3 + 2 = 44, 44 * 4 + 1 = 177.
        key = (key * (values + 1) + last) * (k + 1) + run;
        if (auto it = memo.find(key); it != memo.end()) return it->second;
        double total = 0;
        bool done = true;
        for (int v = 1; v <= values; ++v) {
            if (counts[v] == per_value) continue;
            // Cleared before the run check, so a dead end, where values are left but none may
            // follow, counts 0. Only a sequence with every value used up counts 1.
            done = false;
            const int next_run = v == last ? run + 1 : 1;
            if (next_run > k) continue;
            ++counts[v];
            total += count(v, next_run);
            // Undoes the step so that the next value is tried from the same state; counts is
            // shared by all levels of the recursion.
            --counts[v];
        }
        if (done) total = 1;
        memo[key] = total;
        return total;
    };
    // No value is 0, so the first entry always starts a new run of 1.
    int last = 0, run = 0;
    for (int v : prefix) {
        run = v == last ? run + 1 : 1;
        last = v;
        if (++counts[v] > per_value || run > k) return 0;
    }
    return count(last, run);
}

// The accepted sequences are drawn evenly from all that pass the rules: the share that begin
// with two equal entries matches the share counted over all passing sequences.
TEST(Max_Run_Sequences, AcceptedSequencesAreDrawnEvenlyFromAllThatPass) {
    struct Case {
        const Max_Run_Family* family;
        int n;
        int k;
        int calls;
    };
    for (const Case& c : {Case{&Sample_Family, 6, 3, 400}, Case{&Type_Family, 6, 2, 100}}) {
        const int v = c.family->values;
        // At N 6 there are 24 entries: 12 of each sample or 6 of each trial type.
        const int per_value = 4 * c.n / v;
        double equal = 0, all = 0;
        for (int a = 1; a <= v; ++a) {
            for (int b = 1; b <= v; ++b) {
                // Every passing sequence begins with exactly one pair (a, b), so the sum over all
                // pairs is the number of passing sequences.
                const double count = Count_Valid(v, per_value, c.k, {a, b});
                all += count;
                if (a == b) equal += count;
            }
        }
        const double expected = equal / all;
        int seen = 0, sequences = 0;
        for (int seed = 1; seed <= c.calls; ++seed) {
            const auto r =
                Build([&](auto& s, auto& random,
                          auto& report) { c.family->build(s, c.n, c.k + 1, random, report); },
                      static_cast<std::uint64_t>(seed));
            for (int i = 1; i <= 8; ++i, ++sequences)
                seen += r.sequences[i][1] == r.sequences[i][2];
        }
        const double share = static_cast<double>(seen) / sequences;
        // The standard deviation of a share among independent draws. For a share of one half and
        // 3200 sequences it is about 0.009, so the allowed distance of four deviations is about
        // 0.035.
        const double sd = std::sqrt(expected * (1 - expected) / sequences);
        EXPECT_NEAR(share, expected, 4 * sd) << c.family->name << " expected " << expected;
    }
}

TEST(Sample_Sequences_Alternating, StrictAlternationWithADrawnStart) {
    std::set<int> starts;
    bool mixed_within_a_call = false;
    for (int n : All_N) {
        for (std::uint64_t seed = 1; seed <= 20; ++seed) {
            const auto r = Build(
                [n](auto& s, auto& random, auto& report) {
                    Build_Sample_Sequences_Alternating(s, n, random, report);
                },
                seed);
            EXPECT_EQ(r.progress, One_To_Eight);
            Expect_Only_Entries_Written(r.sequences, n);
            for (int i = 1; i <= 8; ++i) {
                const int first = r.sequences[i][1];
                starts.insert(first);
                // Becomes true once a sequence starts differently from the first of its call,
                // which shows that the start is drawn for each sequence and not once per call.
                mixed_within_a_call |= first != r.sequences[1][1];
                for (int p = 1; p <= 4 * n; ++p)
                    EXPECT_EQ(r.sequences[i][p], p % 2 == 1 ? first : 3 - first);
            }
        }
    }
    EXPECT_EQ(starts, (std::set<int>{1, 2}));
    EXPECT_TRUE(mixed_within_a_call);
}

TEST(Sample_Sequences_Halves, OneSetPerHalfInTheChosenOrder) {
    for (int setting : {-1, -2}) {
        for (int n : All_N) {
            const auto r =
                Build([&](auto& s, auto&,
                          auto& report) { Build_Sample_Sequences_Halves(s, n, setting, report); },
                      1);
            EXPECT_EQ(r.progress, One_To_Eight);
            Expect_Only_Entries_Written(r.sequences, n);
            // Setting -1 puts sample 1 in the first half and -2 puts sample 2 there; 3 - first is
            // the other sample. For N 6 the change comes after entry 12.
            const int first = setting == -1 ? 1 : 2;
            for (int i = 1; i <= 8; ++i)
                for (int p = 1; p <= 4 * n; ++p)
                    EXPECT_EQ(r.sequences[i][p], p <= 2 * n ? first : 3 - first)
                        << "N " << n << " p " << p;
        }
    }
}

TEST(IT_Sequences, SectionsOfEightUnderTheNeighbourRule) {
    std::map<int, int> first_codes;
    for (int n : All_N) {
        for (std::uint64_t seed = 1; seed <= 25; ++seed) {
            const auto r = Build([n](auto& s, auto& random,
                                     auto& report) { Build_IT_Sequences(s, n, random, report); },
                                 seed);
            EXPECT_EQ(r.progress,
                      (std::vector<int>{1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000}));
            Expect_Only_Entries_Written(r.sequences, n);
            for (int i = 1; i <= 8; ++i) {
                const auto e = Entries(r.sequences[i], n);
                ++first_codes[e[0]];
                // 4N entries make N / 2 sections of eight, so N 6 has three. Each section must
                // hold every code once.
                for (int s = 0; s < n / 2; ++s) {
                    std::vector<int> section(e.begin() + 8 * s, e.begin() + 8 * s + 8);
                    std::sort(section.begin(), section.end());
                    EXPECT_EQ(section, One_To_Eight);
                }
                // Walks the whole sequence, so the rule is also checked across the border between
                // two sections.
                for (std::size_t p = 1; p < e.size(); ++p) {
                    const int a = e[p - 1], b = e[p];
                    EXPECT_NE(a % 2, b % 2) << "target halves alternate at " << p;
                    // Codes pair up as 1-2, 3-4, 5-6 and 7-8: (a + 1) / 2 gives 1 for both 1 and
                    // 2, and 4 for both 7 and 8.
                    EXPECT_NE((a + 1) / 2, (b + 1) / 2) << "trial types differ at " << p;
                }
            }
        }
    }
    // Any code may begin a sequence, each about equally often (800 sequences).
    ASSERT_EQ(first_codes.size(), 8u);
    // The expected count is 800 / 8 = 100 with a standard deviation of about 9, so the bounds lie
    // some four deviations out.
    for (const auto& [code, times] : first_codes) {
        EXPECT_GT(times, 60) << code;
        EXPECT_LT(times, 140) << code;
    }
}

TEST(IT_Sequences, NeighbourRuleMatchesTheTableOfAllowedNeighbours) {
    // The table is written out by hand so that it does not repeat the arithmetic of the test
    // above. Code 1 may stand beside the even codes except 2, its partner in the pair.
    const std::map<int, std::set<int>> allowed = {{1, {4, 6, 8}}, {2, {3, 5, 7}}, {3, {2, 6, 8}},
                                                  {4, {1, 5, 7}}, {5, {2, 4, 8}}, {6, {1, 3, 7}},
                                                  {7, {2, 4, 6}}, {8, {1, 3, 5}}};
    for (int a = 1; a <= 8; ++a)
        for (int b = 1; b <= 8; ++b)
            EXPECT_EQ(IT_Neighbours_Allowed(a, b), allowed.at(a).count(b) == 1)
                << a << " beside " << b;
}

}  // namespace
}  // namespace kolt
