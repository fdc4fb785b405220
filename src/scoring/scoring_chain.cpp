/*
 * Sets up and runs the scoring that follows a finished pair of blocks, for practice and test pairs
 * alike. Constant tables hold each pair's blocks and texts, and two builders point a chain at
 * three of them and set its separators and switches. The runner then passes that chain, the
 * experiment and one open writer through the steps in a fixed order and closes the writer.
 * Whatever belongs in the data file must therefore be written before the runner is called, while
 * the summary file comes after it.
 */
#include "scoring/scoring_chain.h"

#include "block/block_screen_parameters.h"
#include "data/block_data.h"
#include "model/experiment.h"
#include "scoring/scoring_steps.h"
#include "scoring/section.h"
#include "scoring/summary_file.h"

namespace kolt {

namespace {

// The tables are filled by position, so the strings must follow the field order of Scoring_Pair;
// two swapped neighbours would still compile and only show in the output. Chains keep pointers to
// these constants, which live as long as the program, so a chain can be returned and copied
// freely. This is the one pair whose odd and even titles differ.
constexpr Scoring_Pair First_Test_Pair = {
    Pair_Key::Test1,
    Block_Key::Con_Test1,
    Block_Key::Incon_Test1,
    "Test1",
    1,
    "First Pair of Test Blocks",
    "First Consistent Test Block Subtracted from First Inconsistent Test Block",
    "First Consistent Test Block Subtracted from First Inconsistent Test Block:",
    {"Odd First Con Test Block Subtracted from First Incon Test Block",
     "Even First Con Test Block Subtracted from First Incon Test Block"},
    {"Odd First Con Test Block Subtracted from First Incon Test Block",
     "First Con Test Block Subtracted from First Incon Test Block"},
    "First Con Block",
    "First Incon Block",
    "First Con and Incon Test Blocks",
    "First Con and Incon Test Block Pair: ",
    "First Con/Incon Test",
    "First_Test_Blocks",
};

// Part of every chain, but Run() lets it through only with four or six test blocks. The steps can
// still read its name and blocks when it was not run, as the raw means do.
constexpr Scoring_Pair Second_Test_Pair = {
    Pair_Key::Test2,
    Block_Key::Con_Test2,
    Block_Key::Incon_Test2,
    "Test2",
    2,
    "Second Pair of Test Blocks",
    "Second Consistent Test Block Subtracted from Second Inconsistent Test Block",
    "Second Consistent Test Block Subtracted from Second Inconsistent Test Block:",
    {"Second Con Test Block Subtracted from Second Incon Test Block",
     "Second Con Test Block Subtracted from Second Incon Test Block"},
    {"Second Con Test Block Subtracted from Second Incon Test Block",
     "Second Con Test Block Subtracted from Second Incon Test Block"},
    "Second Con Block",
    "Second Incon Block",
    "Second Con and Incon Test Blocks",
    "Second Con and Incon Test Block Pair: ",
    "Second Con/Incon Test",
    "Second_Test_Blocks",
};

// The last test pair whatever the number of test blocks: an experiment with only two runs this
// pair, not the first, because Run() then accepts position 2 alone.
constexpr Scoring_Pair Third_Test_Pair = {
    Pair_Key::Test3,
    Block_Key::Con_Test3,
    Block_Key::Incon_Test3,
    "Test3",
    3,
    "Third Pair of Test Blocks",
    "Third Consistent Test Block Subtracted from Third Inconsistent Test Block",
    "Third Consistent Test Block Subtracted from Third Inconsistent Test Block:",
    {"Third Con Test Block Subtracted from Third Incon Test Block",
     "Third Con Test Block Subtracted from Third Incon Test Block"},
    {"Third Con Test Block Subtracted from Third Incon Test Block",
     "Third Con Test Block Subtracted from Third Incon Test Block"},
    "Third Con Block",
    "Third Incon Block",
    "Third Con and Incon Test Blocks",
    "Third Con and Incon Test Block Pair: ",
    "Third Con/Incon Test",
    "Third_Test_Blocks",
};

// The practice pair stands in the place of the last test pair. Its texts differ a little by
// the block that ends it.
constexpr Scoring_Pair Practice_Pair_After_Con = {
    Pair_Key::Prac,
    Block_Key::Con_Prac,
    Block_Key::Incon_Prac,
    "Prac",
    3,
    "Final Pair of Prac Blocks",
    "Final Con Prac Block Subtracted from Final Incon Prac Block",
    "Final Consistent Prac Block Subtracted from Final Inconsistent Prac Block:",
    {"Final Con Prac Block Subtracted from Final Incon Prac Block",
     "Final Con Prac Block Subtracted from Final Incon Prac Block"},
    {"Final Con Prac Block Subtracted from Final Incon Prac Block",
     "Final Con Prac Block Subtracted from Final Incon Prac Block"},
    "Prac Con Block",
    "Prac Incon Block",
    "Final Con and Incon Prac Blocks",
    "Final Con and Incon Prac Block Pair: ",
    "Final Con/ Incon Prac",
    "Final_Prac_Blocks",
};

// Has the same keys, name, number and statistics stem as the table above; only the difference
// title, the block labels, the blocks phrase and the zero phrase differ. A change to a shared text
// has to be made in both.
constexpr Scoring_Pair Practice_Pair_After_Incon = {
    Pair_Key::Prac,
    Block_Key::Con_Prac,
    Block_Key::Incon_Prac,
    "Prac",
    3,
    "Final Pair of Prac Blocks",
    "Final Consistent Prac Block Subtracted from Final Inconsistent Prac Block",
    "Final Consistent Prac Block Subtracted from Final Inconsistent Prac Block:",
    {"Final Con Prac Block Subtracted from Final Incon Prac Block",
     "Final Con Prac Block Subtracted from Final Incon Prac Block"},
    {"Final Con Prac Block Subtracted from Final Incon Prac Block",
     "Final Con Prac Block Subtracted from Final Incon Prac Block"},
    "Con Prac Block",
    "Incon Prac Block",
    "Con and Incon Prac Blocks",
    "Final Con and Incon Prac Block Pair: ",
    "Final Con/Incon Prac",
    "Final_Prac_Blocks",
};

// Goes by the block's rule rather than its key, so one function serves practice and test blocks.
// The two lines differ only in tense and in the word "above".
const char* Method_Line_Of(Block_Key ending_block) {
    return Parameters_Of(ending_block).Rule == Block_Rule::Consistent
               ? "way that single D scores are calculated for the odd and even trials"
               : "way that single D scores were calculated above for the odd and even trials";
}

}  // namespace

// Builds the chain from scratch at each call. Any key other than Con_Prac gets the settings for a
// pair ended by the inconsistent block, so the caller has to pass one of the two practice keys.
Scoring_Chain Practice_Scoring_Chain(Block_Key ending_block) {
    const bool after_con = ending_block == Block_Key::Con_Prac;
    Scoring_Chain chain{};
    // The test pairs fill the first two positions even though they are not scored here: the steps
    // go through three pairs and follow each pointer, so none may be null.
    chain.Pairs = {&First_Test_Pair, &Second_Test_Pair,
                   after_con ? &Practice_Pair_After_Con : &Practice_Pair_After_Incon};
    // Makes Run() false for positions 0 and 1, which leaves the practice pair as the only one with
    // D scores.
    chain.Test_Blocks = 2;
    chain.Keeps_Places_Of_Pairs_Not_Run = false;
    chain.Means_Over_Pairs = false;
    chain.Method_Line = Method_Line_Of(ending_block);
    chain.Lines_Before_D_Heading = after_con ? 3 : 2;
    // This separator and Raw_Means_Separator take opposite values: 0 and 2 after the consistent
    // block, 2 and 0 after the inconsistent one.
    chain.Means_Separator = after_con ? 0 : 2;
    chain.Empty_Line_Before_Log_Differences = !after_con;
    chain.Raw_Means_Separator = after_con ? 2 : 0;
    chain.Closing_Empty_Texts = 10;
    chain.Writes_Summary = false;
    return chain;
}

// The ending block affects only the method line; the layout is the same for both. The number
// should be 2, 4 or 6: with any other, Run() is false for every pair and no pair counts as run.
Scoring_Chain Test_Scoring_Chain(int number_of_test_blocks, Block_Key ending_block) {
    Scoring_Chain chain{};
    chain.Pairs = {&First_Test_Pair, &Second_Test_Pair, &Third_Test_Pair};
    chain.Test_Blocks = number_of_test_blocks;
    // Makes Holds_Place() true at every position, so listings that ask it keep the same number of
    // places whether two, four or six blocks were run.
    chain.Keeps_Places_Of_Pairs_Not_Run = true;
    chain.Means_Over_Pairs = true;
    chain.Method_Line = Method_Line_Of(ending_block);
    chain.Lines_Before_D_Heading = 3;
    chain.Means_Separator = 2;
    chain.Empty_Line_Before_Log_Differences = false;
    chain.Raw_Means_Separator = 2;
    chain.Closing_Empty_Texts = 0;
    chain.Writes_Summary = true;
    return chain;
}

// Each step appends to the same writer, so the order of the calls is the order of the sections in
// the file. No step reports a result here; the return value comes from Close() alone.
bool Run_Scoring_Chain(Experiment& experiment, const Scoring_Chain& chain, Output_Writer& data) {
    Write_Pooled_D_Scores(experiment, chain, data);
    Write_Split_Half_Latencies(experiment, chain, data);
    Write_Log_Latencies(experiment, chain, data);
    Write_Odd_Even_Means(experiment, chain, data);
    Write_Odd_Even_Pooled_D_Scores(experiment, chain, data);
    Write_Inclusive_D_Scores(experiment, chain, data);
    // One step run twice, with the odd half first; the half is the only argument that changes.
    Write_Split_Inclusive_D_Scores(experiment, chain, Trial_Half::Odd, data);
    Write_Split_Inclusive_D_Scores(experiment, chain, Trial_Half::Even, data);
    // Has to come before Close(), as it still writes to the file. The practice chain adds 10 empty
    // texts here and the test chain none.
    Section(data).Empty_Texts(chain.Closing_Empty_Texts);
    return data.Close();
}

// The writer is closed on return, so the caller can't append to it afterwards. No summary file is
// written on this path.
bool Score_Practice_Pair(Experiment& experiment, Block_Key ending_block, Output_Writer& data) {
    return Run_Scoring_Chain(experiment, Practice_Scoring_Chain(ending_block), data);
}

bool Score_Last_Test_Pair(Experiment& experiment, Block_Key ending_block, Output_Writer& data) {
    const Scoring_Chain chain =
        Test_Scoring_Chain(experiment.Settings.Number_Of_Test_Blocks, ending_block);
    // Must precede the chain, which closes the data file at its end.
    Write_Raw_Latencies_By_Type(data, experiment, Listed_Blocks::Test_Blocks);
    // Both results are kept in variables so that the summary is attempted even when the data file
    // failed; joining the two calls directly with && would skip it. The summary comes second
    // because the chain stores scores in the experiment that it is given.
    const bool data_written = Run_Scoring_Chain(experiment, chain, data);
    const bool summary_written = Write_Summary_File(experiment);
    return data_written && summary_written;
}

}  // namespace kolt
