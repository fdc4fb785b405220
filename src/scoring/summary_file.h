// The summary file: one page per experiment that completes its last test pair, appended to
// "KOLT Data Summary.csv" at the end of the test scoring chain: the parameters and stimuli,
// every block's percent correct and median latency, and the three tables of D scores.
#pragma once

namespace kolt {

struct Experiment;

// True when the file has every record it is owed; records it refuses are kept and written at
// its next successful write.
bool Write_Summary_File(Experiment& experiment);

}  // namespace kolt
