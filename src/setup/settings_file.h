// The settings file of the setup screen: "Save File" keeps every setting but the participant's
// code as one record of 75 items in the file named on the screen; "Load File" reads such
// records back into Experiment_Settings and sets the screen from them, through the same click
// handling as the researcher's clicks.
#pragma once

#include "model/experiment.h"
#include "model/record.h"

namespace kolt {

class Setup_Screen;

inline constexpr int Settings_File_Items = 75;

// The 75 items of the settings file, from the settings as they stand.
Record Settings_File_Record(const Experiment_Settings& settings);

// "Save File": takes the screen's entries into the settings and replaces the file named in
// Save_File_Name with their record. A text holding a double quote, or a criteria box that is
// empty or no number, is refused with an alert before anything changes. True when the file
// was written.
bool Save_Settings_File(Setup_Screen& screen, Experiment& experiment);

// "Load File": applies every record of the file named in Read_File_Name in turn. A missing
// file, a file too big or no text, a record of fewer than 75 items or an item that cannot be
// read as what its field holds gives an alert, and nothing of the file is applied. A file that
// is not UTF-8 is read as Windows-1252. True when the file was applied.
bool Load_Settings_File(Setup_Screen& screen, Experiment& experiment);

}  // namespace kolt
