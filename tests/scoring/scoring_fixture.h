// An experiment whose blocks are filled by hand, for the scoring chain's tests, and readers of
// the records the chain writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/experiment.h"
#include "scoring/scoring_chain.h"
#include "support/virtual_platform.h"

namespace kolt::test {

struct Scoring_Fixture {
    explicit Scoring_Fixture(int n, int test_blocks = 6);

    // The block's N latencies of a trial type, in presentation order and, for the lists by
    // target, in target order too; its targets are "<block>_<type>_<k>".
    void Set_Type(Block_Key block, int type, const std::vector<std::int32_t>& latencies);
    // Every type of the block: latency base + 10 (type - 1) + k for the k-th trial.
    void Fill_Block(Block_Key block, std::int32_t base);

    // Each step's section, one after the other, each in a file of its own; the chain's last
    // lines (the closing empty texts) go with the last step. Steps 1 to `last_step` run.
    std::vector<std::vector<std::string>> Run_Steps(const Scoring_Chain& chain, int last_step = 8);

    Virtual_Platform outside;
    Experiment experiment;
    int n;
    int files_written = 0;
};

// A file's lines without their CR LF.
std::vector<std::string> Lines_Of(const std::string& text);
// The first line at or after `from` that is the text `text` or begins with it as a label.
std::size_t Find(const std::vector<std::string>& lines, const std::string& text,
                 std::size_t from = 0);
// The number of a value line (a label and a number) or of a number line.
double Number_In(const std::string& line);
// The number written after the label, in its first line at or after `from`.
double Value_Of(const std::vector<std::string>& lines, const std::string& label,
                std::size_t from = 0);
std::size_t Count(const std::vector<std::string>& lines, const std::string& line);

}  // namespace kolt::test
