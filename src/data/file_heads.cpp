/*
 * Writes the opening text of two output files as a run of records, each Write call giving one
 * record. Small helpers each turn one group of settings into lines, and the functions at the end
 * call them in the order their head needs. The two heads share the helpers but not the order, so a
 * changed helper alters both files, while a reordered call alters one. The helpers keep no state
 * and write straight to the Output_Writer they are given, so call order is line order. The
 * functions that open a writer also close it and return what Close reports.
 */
#include "data/file_heads.h"

#include "model/output_files.h"

namespace kolt {
namespace {

// The parentheses matter: with braces, 71 would be taken as a character code and the string would
// hold two characters instead of 71 stars.
const std::string Stars(71, '*');

// The title is written as it comes, so callers supply its indentation. For the data file that is
// 30 spaces, 14 characters of text and 27 spaces, which makes 71, the width of the star rows.
void Banner(Output_Writer& out, const std::string& title) {
    for (int i = 0; i < 3; ++i) out.Write({Stars});
    out.Write({""});
    out.Write({std::string(28, ' ') + "KOLT 2012 Program"});
    out.Write({std::string(2, ' ') + "Procedure and software by the KOLT project"});
    out.Write({std::string(19, ' ') + "2012 additions by the KOLT project"});
    out.Write({title});
    out.Write({""});
    out.Write({""});
    for (int i = 0; i < 3; ++i) out.Write({Stars});
}

// The four flags are tested independently: a sample set using both words and pictures gets both
// lines, and a flag that is not 1 leaves no line.
void Stimulus_Kind_Lines(Output_Writer& out, const Experiment_Settings& s) {
    if (s.Word_Samples == 1) out.Write({"Sample Stimuli Were Words"});
    if (s.Picture_Samples == 1) out.Write({"Sample Stimuli Were Pictures"});
    if (s.Word_Targets == 1) out.Write({"Target Stimuli Were Words"});
    if (s.Picture_Targets == 1) out.Write({"Target Stimuli Were Pictures"});
}

void Procedure_Lines(Output_Writer& out, const Experiment_Settings& s) {
    // Shared by the two branches below that involve more than training. With Training_Block 1 and
    // Incompatible_Task 0 it is never called, so the head then names neither a block order nor a
    // number of test blocks.
    const auto order_and_blocks = [&] {
        if (s.Consistent_First == 1) out.Write({"The Consistent-First Sequence was Selected"});
        if (s.Inconsistent_First == 1) out.Write({"The Inconsistent-First Sequence was Selected"});
        out.Write({"Number of Test Blocks Selected was: ", s.Number_Of_Test_Blocks});
    };
    if (s.Training_Block == 1) out.Write({"The Training KOLT was Selected"});
    if (s.Incompatible_Task == 1) {
        out.Write({"The Incomptabible-Task KOLT was Selected"});
        order_and_blocks();
    }
    // The practice and testing procedure has no flag of its own here: it is inferred from the
    // other two both being 0. If both are 1, the two lines above are written and this one is not.
    if (s.Training_Block == 0 && s.Incompatible_Task == 0) {
        out.Write({"The Practice and Testing KOLT was Selected"});
        order_and_blocks();
    }
}

void Criteria_Lines(Output_Writer& out, const Experiment_Settings& s) {
    out.Write({"Minimum Percent Correct Practice Criterion was: ", s.Min_Percent_Correct});
    out.Write({"Maximum Median Latency Practice Criterion was: ", s.Max_Median_Latency});
    out.Write({"Maximum Number of Training or Practice Exposures was: ", s.Max_Exposures});
}

void No_Practice_Lines(Output_Writer& out, const Experiment_Settings& s) {
    // The blank lines lie behind this test too, so a run with practice blocks gets no gap in its
    // head.
    if (s.No_Practice_Blocks != 1) return;
    out.Write({""});
    out.Write({"No Practice Blocks were presented - participants began on the test blocks"});
    out.Write({""});
}

void Feedback_Lines(Output_Writer& out, const Experiment_Settings& s) {
    switch (s.Latency_Feedback_Mode) {
        case 0:
            out.Write({"No Response Latency Feedback"});
            break;
        case 1:
            out.Write({"Response Latency Feedback was Presented"});
            break;
        case 2:
            out.Write(
                {"Response Latency Feedback was Presented, except on the first pair of "
                 "Con/Incon Practice Blocks"});
            break;
        // A mode outside 0 to 2 adds no feedback line and the rest of the head is still written.
        default:
            break;
    }
}

// The run limits arrive as arguments because the two heads take them from different places: the
// data file from the texts passed in by its caller, the parameter summary from the settings. Each
// limit is written only when its option is 1.
void Run_Limit_Lines(Output_Writer& out, const Experiment_Settings& s, const Item& trial_type_run,
                     const Item& sample_run) {
    if (s.Incompatible_Task_Sequence == 1) out.Write({"The IT-KOLT Trial Sequence was Selected"});
    if (s.Max_Run_Trial_Types_Option == 1) {
        out.Write({"The Trial Type Parameter was Selected"});
        out.Write({"Maximum Run of Same Trial Type was", trial_type_run});
    }
    if (s.Max_Run_Samples_Option == 1) {
        out.Write({"The Sample Parameter was Selected"});
        out.Write({"Maximum Run of Same Sample was", sample_run});
    }
}

// Counterpart of Moving_Position_Lines: one tests for 1 and the other for 0, so callers call both
// unconditionally and at most one of them writes.
void Fixed_Position_Lines(Output_Writer& out, const Experiment_Settings& s) {
    if (s.Fixed_Positions != 1) return;
    out.Write({"Position of Response Options was Set to Fixed"});
    out.Write({"Left Response Option was: ", s.Response1_Option});
    out.Write({"Right Response Option was: ", s.Response2_Option});
}

void Moving_Position_Lines(Output_Writer& out, const Experiment_Settings& s,
                           const Item& position_run) {
    if (s.Fixed_Positions != 0) return;
    out.Write({"Position of Response Options was Set to Moving"});
    out.Write({"Maximum Run of Response Options in Same Position was: ", position_run});
}

void Rule_Lines(Output_Writer& out, const Experiment_Settings& s) {
    out.Write({"The consistent responding rule was: ", s.Consistent_Rule});
    out.Write({"The inconsistent responding rule was: ", s.Inconsistent_Rule});
}

void Message_Lines(Output_Writer& out, const Experiment_Settings& s) {
    out.Write({"The Latency Feedback Message presented to participants was: ",
               s.Latency_Feedback_Message});
    out.Write({"Latency Feedback Delay was: ", s.Latency_Feedback_Delay});
}

void Closing_Stars(Output_Writer& out) {
    out.Write({""});
    out.Write({""});
    out.Write({Stars});
    out.Write({Stars});
    out.Write({""});
    out.Write({""});
}

}  // namespace

// The settings are read through a reference while the writer works on the experiment's Files.
// Close comes last because its result is the return value, so new lines belong above it.
bool Write_Data_File_Header(Experiment& experiment, const Run_List_Texts& lists) {
    const Experiment_Settings& s = experiment.Settings;
    Output_Writer out(experiment.Files, Data_File_Name);
    Banner(out, std::string(30, ' ') + "KOLT Data File" + std::string(27, ' '));
    out.Write({""});
    out.Write({""});
    out.Write({"Subject Name: ", s.Subject_Name});
    out.Write({"KOLT Paramenter Settings:"});
    Stimulus_Kind_Lines(out, s);
    Procedure_Lines(out, s);
    Criteria_Lines(out, s);
    Feedback_Lines(out, s);
    Run_Limit_Lines(out, s, lists.Trial_Type_Run, lists.Sample_Run);
    Fixed_Position_Lines(out, s);
    Moving_Position_Lines(out, s, lists.Position_Run);
    out.Write({""});
    Rule_Lines(out, s);
    out.Write({""});
    Message_Lines(out, s);
    No_Practice_Lines(out, s);
    Closing_Stars(out);
    return out.Close();
}

// Leaves the writer open, so the caller can add its own records below the head and must close it
// itself. Unlike the data file's head, this one puts the fixed position lines after the stimulus
// table, while the moving ones stay above the rules.
void Write_Parameter_Summary(Output_Writer& out, const Experiment_Settings& s,
                             const std::string& title) {
    Banner(out, title);
    out.Write({""});
    out.Write({"KOLT Paramenter Summary"});
    out.Write({""});
    out.Write({"Participant Name or Code: ", s.Subject_Name});
    out.Write({""});
    Stimulus_Kind_Lines(out, s);
    Procedure_Lines(out, s);
    Criteria_Lines(out, s);
    No_Practice_Lines(out, s);
    Feedback_Lines(out, s);
    Run_Limit_Lines(out, s, s.Max_Run_Trial_Types_Text, s.Max_Run_Samples_Text);
    Moving_Position_Lines(out, s, s.Max_Position_Run_Text);
    Rule_Lines(out, s);
    Message_Lines(out, s);
    out.Write({""});
    out.Write({"The Stimuli used were: "});
    out.Write({"Sample 1", "Sample 2", "Target 1", "Target 2"});
    // The lists are read from entry 1, so entry 0 is never shown. Row k sets the k-th stimulus of
    // all four lists side by side under the headings above, and twelve rows are written whatever
    // the settings.
    for (int k = 1; k <= 12; ++k)
        out.Write({s.Sample1_Stimuli[k], s.Sample2_Stimuli[k], s.Target1_Stimuli[k],
                   s.Target2_Stimuli[k]});
    out.Write({""});
    Fixed_Position_Lines(out, s);
    Closing_Stars(out);
}

// The shared head goes first and ends in its closing stars; the section heading and the
// participant's name, repeated from the head, then follow through the same writer before it is
// closed.
bool Write_Raw_Summary_Header(Experiment& experiment) {
    const Experiment_Settings& s = experiment.Settings;
    Output_Writer out(experiment.Files, Raw_Summary_File_Name);
    Write_Parameter_Summary(out, s, std::string(25, ' ') + "KOLT Raw Latencies Summary File");
    out.Write({"Raw Latencies Summary"});
    out.Write({""});
    out.Write({"Participant Name or Code: ", s.Subject_Name});
    return out.Close();
}

}  // namespace kolt
