// The raw latency summary table: for each of the eight practice and test blocks and each
// trial type, the raw latency of every target and the accuracy of every trial, appended once
// per experiment to the raw latency summary file, below the head that START wrote there.
#pragma once

namespace kolt {

struct Experiment;

// Appends the table, read from the blocks' Block_Results alone, so it is the same whichever
// block of the last test pair writes it. A block that never ran leaves its columns empty.
// True when the file has every record it is owed; records it refuses are kept and written at
// its next successful write.
bool Write_Raw_Latency_Summary(Experiment& experiment);

}  // namespace kolt
