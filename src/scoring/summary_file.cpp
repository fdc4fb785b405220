/*
 * Writes the summary of one participant's run: the settings, the accuracy and median latency of
 * eight blocks, and three tables of D scores for all, odd and even trials. It calculates no score
 * itself but reads block results and the D score store from the experiment, so scoring must be
 * finished before it is called. One writer carries the whole file from the parameter summary to
 * the closing stars, and the result of closing it is returned to the caller.
 */
#include "scoring/summary_file.h"

#include "data/file_heads.h"
#include "model/experiment.h"
#include "scoring/section.h"

namespace kolt {
namespace {

// An item of a block that never ran holds nothing.
template <typename T>
Item Result_Item(const std::optional<T>& value) {
    // An empty item keeps a missing result apart from a real 0, such as a block with 0 percent
    // correct.
    return value ? Item(*value) : Item();
}

void D_Table(Output_Writer& out, const Experiment& experiment, Trial_Subset subset,
             const char* title) {
    // Indexed by trial type, so entry 0 is an unused placeholder.
    static constexpr const char* row_labels[] = {
        "", "Sample1 Target1, e.g.: ", "Sample1 Target2, e.g.: ", "Sample2 Target1, e.g.: ",
        "Sample2 Target2, e.g.: "};
    const Experiment_Settings& s = experiment.Settings;
    const D_Score_Store& store = experiment.D_Scores;
    out.Write({title});
    // Eight columns, which the rows below must match in number and order; the three empty heads
    // stand over the label and the two example stimuli.
    out.Write({"", "", "", "Final Practice Block", "First test block Dscores",
               "Second test block Dscores", "Third test block Dscores",
               "Mean Dscores (Test Blocks Only)"});
    for (int type : Trial_Types) {
        // Types 1 and 2 use sample 1, and odd types use target 1. Type 3 fails the first test and
        // passes the second, so it gets sample 2 with target 1, in line with its row label.
        const Stimulus_List& samples = type <= 2 ? s.Sample1_Stimuli : s.Sample2_Stimuli;
        const Stimulus_List& targets = type % 2 == 1 ? s.Target1_Stimuli : s.Target2_Stimuli;
        out.Write({row_labels[type], samples[1], targets[1],
                   store.Pair_D(subset, Pair_Key::Prac, type),
                   store.Pair_D(subset, Pair_Key::Test1, type),
                   store.Pair_D(subset, Pair_Key::Test2, type),
                   store.Pair_D(subset, Pair_Key::Test3, type), store.Overall_D(subset, type)});
    }
    out.Write({""});
}

}  // namespace

bool Write_Summary_File(Experiment& experiment) {
    // The table's order is the order of the lines in the file: practice first, then the tests,
    // consistent before inconsistent. A block that was not run still gets its line, with empty
    // results.
    static constexpr struct {
        Block_Key Block;
        const char* Label;
    } block_lines[] = {
        {Block_Key::Con_Prac, "Final consistent practice block: "},
        {Block_Key::Incon_Prac, "Final inconsistent practice block: "},
        {Block_Key::Con_Test1, "First consistent test block: "},
        {Block_Key::Incon_Test1, "First inconsistent test block: "},
        {Block_Key::Con_Test2, "Second consistent test block: "},
        {Block_Key::Incon_Test2, "Second inconsistent test block: "},
        {Block_Key::Con_Test3, "Third consistent test block: "},
        {Block_Key::Incon_Test3, "Third inconsistent test block: "},
    };
    const Experiment_Settings& s = experiment.Settings;
    Output_Writer out(experiment.Files, Summary_File_Name);
    Write_Parameter_Summary(out, s, std::string(25, ' ') + "KOLT Data Summary File");

    out.Write({"Output Summary"});
    out.Write({""});
    out.Write({"Participant Name or Code: ", s.Subject_Name});
    out.Write({""});
    out.Write({"Accuracies and latencies on each block"});
    out.Write({"", "Percent correct (%)", "Median Latencies (ms)"});
    for (const auto& line : block_lines) {
        const Block_Results& results = experiment.Results_Of(line.Block);
        out.Write({line.Label, Result_Item(results.Block_Percent_Correct),
                   Result_Item(results.Block_Median_Latency_Ms)});
    }
    out.Write({""});
    out.Write({""});
    D_Table(out, experiment, Trial_Subset::All, "Dscores");
    D_Table(out, experiment, Trial_Subset::Odd,
            "Dscores for Odd trials (to calculate split-half reliability)");
    D_Table(out, experiment, Trial_Subset::Even,
            "Dscores for Even trials (to calculate split-half reliability)");
    const std::string stars(71, '*');
    out.Write({stars});
    out.Write({stars});
    // The only report of success or failure this function gives, so callers should not drop it.
    return out.Close();
}

}  // namespace kolt
