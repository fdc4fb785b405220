// The report of a run: the figures from the trials the bench ran and what it saw, the
// program's data file, its frame log and its own log, printed line by line and then once
// more on one line ("note: ...") with those a run is judged by. Every trial's times go
// into trials.csv in the working folder.
#pragma once

#include <string>
#include <vector>

#include "options.h"
#include "program_run.h"
#include "report.h"

namespace kolt::timing_bench {

// Prints the figures; 1 where a row's accuracy is not what the bench pressed, else 0.
int Report(const Options& o, const Bench& bench, const std::vector<std::vector<Trial_Row>>& rows,
           const std::string& work, double load_at_start, double load_at_end);

}  // namespace kolt::timing_bench
