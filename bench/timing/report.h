// What the timing bench reads back and prints: the trial rows of the program's data file,
// and the summary figures of a set of measured times.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kolt::timing_bench {

// One trial row of a block's data section, as the program wrote it.
struct Trial_Row {
    int Trial_Number = 0;
    std::string Sample;
    std::string Target;
    int Latency_Ms = 0;
    bool Correct = false;
};

// The trial rows of each block in the order the blocks were written: a block begins where
// the trial numbers start again at 1.
std::vector<std::vector<Trial_Row>> Read_Trial_Rows(const std::string& data_file_text);

struct Summary {
    int N = 0;
    double Mean = 0;
    double SD = 0;  // the sample SD (n - 1); 0 for fewer than two values
    double Median = 0;
    double Min = 0;
    double Max = 0;
};

// Nothing for an empty set.
std::optional<Summary> Summarise(std::vector<double> values);

}  // namespace kolt::timing_bench
