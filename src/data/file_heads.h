// The heads that START appends to the data file and the raw latency summary file: a banner
// and a summary of the experiment's parameters.
#pragma once

#include <string>

#include "model/experiment.h"
#include "model/output_files.h"

namespace kolt {

// The texts the three run lists show on the setup screen when the head is written.
struct Run_List_Texts {
    std::string Trial_Type_Run;  // Combo1
    std::string Sample_Run;      // Combo2
    std::string Position_Run;    // Combo3
};

// Both return false when the file could not be written yet; its records are kept and written
// at the next successful write of that file.
bool Write_Data_File_Header(Experiment& experiment, const Run_List_Texts& lists);
bool Write_Raw_Summary_Header(Experiment& experiment);

// The banner titled `title`, then the parameters and the table of stimuli: the head that the
// summary file and the raw latency summary file share.
void Write_Parameter_Summary(Output_Writer& out, const Experiment_Settings& settings,
                             const std::string& title);

}  // namespace kolt
