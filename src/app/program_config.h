// The program's own settings, kept in a small file in the user's configuration folder
// ("key = value" lines): the lock screen's unlock code and the training-resources address
// that the criterion warnings show. Missing keys keep their defaults.
#pragma once

#include <filesystem>
#include <string>

namespace kolt {

struct Program_Config {
    std::string Unlock_Code = "QOTB";
    std::string Training_Resources_Address = "https://kolt-training.example.org/";
    // Where the start screen's own pictures lie: not read from the file, the program sets it
    // to the folder beside its executable (empty: the working folder).
    std::string Picture_Folder;
};

// Reads "key = value" lines; unknown keys and lines without '=' are ignored.
Program_Config Parse_Program_Config(const std::string& text);
// $XDG_CONFIG_HOME/kolt/kolt.conf, else ~/.config/kolt/kolt.conf.
std::filesystem::path Program_Config_Path();
// The defaults when the file is missing or unreadable.
Program_Config Load_Program_Config(const std::filesystem::path& path);

}  // namespace kolt
