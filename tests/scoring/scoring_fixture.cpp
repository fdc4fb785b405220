/*
 * Gives the scoring tests an experiment on a virtual platform, fills its blocks with chosen
 * latencies and runs the scoring steps on it one by one. Blocks have to be filled before
 * Run_Steps, which sends each step to a file of its own and returns the files split into lines.
 * The steps share the experiment, so what one stores is there for the next and for later runs. The
 * remaining functions search those lines and read numbers back from them.
 */
#include "scoring/scoring_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "scoring/scoring_steps.h"
#include "support/block_run.h"

namespace kolt::test {

// The experiment is built from outside.platform, so outside must be declared before it in the
// class.
Scoring_Fixture::Scoring_Fixture(int samples, int test_blocks)
    : experiment(outside.platform, Program_Config{}), n(samples) {
    experiment.Settings = Block_Settings(samples);
    experiment.Settings.Number_Of_Test_Blocks = test_blocks;
}

// Stores each latency twice, by type and in the flat list, so that both views agree. All indexes
// count from 1: with n = 6, type 3 and k = 1 go to flat entry 13. Fewer than n latencies make at()
// throw.
void Scoring_Fixture::Set_Type(Block_Key block, int type,
                               const std::vector<std::int32_t>& latencies) {
    Block_Results& results = experiment.Results_Of(block);
    const auto t = static_cast<std::size_t>(type);
    for (int k = 1; k <= n; ++k) {
        const std::int32_t latency = latencies.at(static_cast<std::size_t>(k - 1));
        const auto entry = static_cast<std::size_t>(k);
        results.Type_Latencies[t][entry] = latency;
        results.Type_Targets[t][entry] = std::to_string(static_cast<int>(block)) + "_" +
                                         std::to_string(type) + "_" + std::to_string(k);
        results.Raw_By_Type[static_cast<std::size_t>((type - 1) * n + k)] = latency;
    }
}

// With base 500, the second latency of type 3 is 500 + 20 + 2 = 522.
void Scoring_Fixture::Fill_Block(Block_Key block, std::int32_t base) {
    for (int type = 1; type <= 4; ++type) {
        std::vector<std::int32_t> latencies;
        for (int k = 1; k <= n; ++k) latencies.push_back(base + 10 * (type - 1) + k);
        Set_Type(block, type, latencies);
    }
}

// Steps past last_step are skipped and add no section, so a limit of 2 returns two.
std::vector<std::vector<std::string>> Scoring_Fixture::Run_Steps(const Scoring_Chain& chain,
                                                                 int last_step) {
    std::vector<std::vector<std::string>> sections;
    int step = 0;
    const auto run = [&](auto&& write) {
        if (++step > last_step) return;
        // The file count runs on across calls, unlike step, so a second run on the same fixture
        // does not add to the files of the first.
        const std::string name = "section" + std::to_string(++files_written) + ".csv";
        Output_Writer out(experiment.Files, name);
        write(out);
        // The chain's closing empty texts belong to the end of the last step's section.
        if (step == 8) {
            for (int i = 0; i < chain.Closing_Empty_Texts; ++i) out.Write({""});
        }
        out.Close();
        sections.push_back(Lines_Of(outside.files.Content(name)));
    };
    Experiment& e = experiment;
    run([&](Output_Writer& out) { Write_Pooled_D_Scores(e, chain, out); });
    run([&](Output_Writer& out) { Write_Split_Half_Latencies(e, chain, out); });
    run([&](Output_Writer& out) { Write_Log_Latencies(e, chain, out); });
    run([&](Output_Writer& out) { Write_Odd_Even_Means(e, chain, out); });
    run([&](Output_Writer& out) { Write_Odd_Even_Pooled_D_Scores(e, chain, out); });
    run([&](Output_Writer& out) { Write_Inclusive_D_Scores(e, chain, out); });
    run([&](Output_Writer& out) {
        Write_Split_Inclusive_D_Scores(e, chain, Trial_Half::Odd, out);
    });
    run([&](Output_Writer& out) {
        Write_Split_Inclusive_D_Scores(e, chain, Trial_Half::Even, out);
    });
    return sections;
}

// An empty text gives no lines. A last line without CR LF fails the test and is left out.
std::vector<std::string> Lines_Of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            ADD_FAILURE() << "a line without CR LF";
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// Matches a quoted text as the whole line or as its first field, so a longer text that merely
// begins the same way does not count. When nothing matches, the returned index is past the end.
std::size_t Find(const std::vector<std::string>& lines, const std::string& text, std::size_t from) {
    const std::string whole = '"' + text + '"';
    for (std::size_t i = from; i < lines.size(); ++i)
        if (lines[i] == whole || lines[i].starts_with(whole + ",")) return i;
    ADD_FAILURE() << "no line " << whole;
    return lines.size();
}

// Takes what follows the last comma, or the whole line if it has none; stod throws if that is no
// number.
double Number_In(const std::string& line) {
    const std::size_t comma = line.rfind(',');
    const std::string number = comma == std::string::npos ? line : line.substr(comma + 1);
    return std::stod(number);
}

double Value_Of(const std::vector<std::string>& lines, const std::string& label, std::size_t from) {
    const std::size_t at = Find(lines, label, from);
    // The far-off value lets the caller's comparison fail without reading past the end.
    return at < lines.size() ? Number_In(lines[at]) : -1e300;
}

// Unlike Find, this expects the quotes to be part of the line given.
std::size_t Count(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

}  // namespace kolt::test
