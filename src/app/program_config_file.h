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
// The defaults when the file is missing or unreadable.
Program_Config Load_Program_Config(const std::filesystem::path& path);

}  // namespace kolt
