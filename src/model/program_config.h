// The program's own settings, which are not the experiment's: the lock screen's unlock code,
// the training-resources address that the criterion warnings show, and where the start
// screen's pictures lie.
#pragma once

#include <string>

namespace kolt {

struct Program_Config {
    std::string Unlock_Code = "QOTB";
    std::string Training_Resources_Address = "https://kolt-training.example.org/";
    // Where the start screen's own pictures lie: not read from the file, the program sets it
    // to the folder beside its executable (empty: the working folder).
    std::string Picture_Folder;
};

}  // namespace kolt
