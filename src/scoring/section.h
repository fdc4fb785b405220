// What the scoring steps share: the words that name the trial types in their labels, the
// statistics of a latency list with the long latencies left out, the D scores of a chain's
// pairs and their means, and a writer of the records their sections are made of.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/chain_stores.h"
#include "model/output_files.h"
#include "scoring/scoring_chain.h"

namespace kolt {

struct Experiment;

struct Type_Words {
    const char* Short;              // "S1-Con"
    const char* Word;               // "Sample1_Con"
    const char* Caption;            // "Sample1-Consistent"
    const char* Relation;           // "Sample1_Consistent": "Sample1_Consistent Target: "
    const char* Pooled_Words;       // "Sample1 with Con Targets:"
    const char* Split_Pooled_Word;  // "S1_Con"
    const char* Array_Words;        // "Sample 1 Con Target"
};

// Index = Trial_Type, 1 to 4.
extern const std::array<Type_Words, Trial_Type_Count + 1> Type_Texts;
inline constexpr std::array<int, Trial_Type_Count> Trial_Types = {1, 2, 3, 4};
inline constexpr std::array<Trial_Half, 2> Halves = {Trial_Half::Odd, Trial_Half::Even};

inline const char* Half_Word(Trial_Half half) {
    return half == Trial_Half::Odd ? "Odd" : "Even";
}

inline const Type_Words& Words_Of(int type) {
    return Type_Texts.at(static_cast<std::size_t>(type));
}

// "Sample1_Consistent Target: ": the label of a trial type's difference and D score.
inline std::string Target_Label(int type) {
    return std::string(Words_Of(type).Relation) + " Target: ";
}

// The banners' lines of asterisks.
inline const std::string Stars_68(68, '*');
inline const std::string Stars_69(69, '*');

// N, the trials of a type in a block; the chain reads only entries 1 to N of its lists.
int Samples_Of(const Experiment& experiment);

// A latency entry that no block filled counts as a kept latency of 0 ms.
inline std::int32_t Latency_Of(const std::optional<std::int32_t>& entry) {
    return entry.value_or(0);
}
inline bool Is_Kept(std::int32_t latency) {
    return latency <= Latency_Exclusion_Limit;
}

// The statistics of a list of latencies over the ones that are kept. A value whose divisor is
// 0 or less cannot be computed and is 0: the mean of a list without a kept latency, the
// variance of one with fewer than two.
struct List_Statistics {
    int Excluded = 0;
    int Kept = 0;
    std::int64_t Sum = 0;
    double Mean = 0;
    double Sum_Of_Squares = 0;
    double Variance = 0;
    double SD = 0;
};
List_Statistics Statistics_Of(const std::vector<std::optional<std::int32_t>>& latencies);

// A step's texts for the number of test blocks, from its table of variants; none for a number
// that has none.
template <typename Texts, std::size_t Count>
const Texts* Texts_For(const Texts (&variants)[Count], int test_blocks) {
    for (const Texts& texts : variants)
        if (texts.Test_Blocks == test_blocks) return &texts;
    return nullptr;
}

// sum / count, or 0 when there is nothing to divide by.
inline double Quotient(double sum, double count) {
    return count > 0 ? sum / count : 0.0;
}

// A value per pair of the chain and trial type: [pair 0..2][type 1..4].
using Per_Pair_Type = std::array<std::array<double, Trial_Type_Count + 1>, 3>;

// A block mean, and whether there is one: a mean over no kept latency is none.
struct Block_Mean {
    double Value;
    bool Exists;
};

// The D score of every pair run and trial type: the inconsistent block's mean minus the
// consistent block's, over the pair's standard deviation of the type. A score that cannot be
// computed (a block without a mean, a deviation of 0) is 0, and so is every score of a pair
// that was not run.
Per_Pair_Type Pair_D_Scores(const Scoring_Chain& chain, const Per_Pair_Type& deviation,
                            const std::function<Block_Mean(Block_Key, int type)>& mean_of);
// A trial type's D scores summed over the pairs run, in pair order, and divided by their count.
double Mean_Over_Pairs(const Scoring_Chain& chain, const Per_Pair_Type& d, int type);
// A pair's four D scores summed in trial-type order and divided by 4.
double Pair_Mean(const Per_Pair_Type& d, std::size_t pair);
// Every D score of the pairs run, pair by pair, summed and divided by their count.
double Mean_Of_All(const Scoring_Chain& chain, const Per_Pair_Type& d);

class Section {
  public:
    explicit Section(Output_Writer& out) : out_(out) {}

    void Text(std::string text) { out_.Write({std::move(text)}); }
    void Empty_Texts(int count) {
        for (int i = 0; i < count; ++i) out_.Write({""});
    }
    void Empty_Line() { out_.Write({}); }
    void Value(std::string label, double value) { out_.Write({std::move(label), value}); }
    void Whole(std::string label, std::int64_t value) { out_.Write({std::move(label), value}); }
    void Number(double value) { out_.Write({value}); }
    // A latency alone on its line; an entry no block filled gives an empty line.
    void Entry(const std::optional<std::int32_t>& entry) {
        out_.Write({entry ? Item(*entry) : Item()});
    }
    void Line(const Record& record) { out_.Write(record); }

  private:
    Output_Writer& out_;
};

}  // namespace kolt
