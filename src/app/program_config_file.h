// The file of the program's own settings in the user's configuration folder ("key = value"
// lines): the lock screen's unlock code and the training-resources address. Missing keys keep
// their defaults.
#pragma once

#include <filesystem>
#include <string>

#include "model/program_config.h"

namespace kolt {

// Reads "key = value" lines; unknown keys and lines without '=' are ignored.
Program_Config Parse_Program_Config(const std::string& text);
// $XDG_CONFIG_HOME/kolt/kolt.conf, else ~/.config/kolt/kolt.conf.
std::filesystem::path Program_Config_Path();

struct Loaded_Program_Config {
    Program_Config Config;
    // One line for the researcher at start-up: whether the unlock code in force is the default
    // or the one the file sets, and which file; never the code itself, which the participant
    // may see on the screen.
    std::string Report;
};

// Read as the settings files are (a byte-order mark dropped, Windows-1252 text taken as such),
// so that a file saved by a Windows editor sets what it shows. The defaults when the file is
// missing or refused.
Loaded_Program_Config Load_Program_Config(const std::filesystem::path& path);

}  // namespace kolt
