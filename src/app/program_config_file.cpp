/*
 * Turns the text of the settings file into a Program_Config, with a sentence on where the unlock
 * code in force came from. Parse does the reading for both entry points: Parse_Program_Config
 * keeps only the settings, while Load_Program_Config also words its report from the flag. A
 * missing or refused file yields the defaults, with the reason in the report.
 */
#include "app/program_config_file.h"

#include <cstdlib>
#include <sstream>

#include "platform/files.h"
#include "platform/text_files.h"

namespace kolt {
namespace {

std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

struct Parsed {
    Program_Config Config;
    // True even when the file sets the same code as the default, which comparing the values could
    // not tell.
    bool Unlock_Code_Set = false;
};

Parsed Parse(const std::string& text) {
    Parsed parsed;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        // The '#' is looked for after trimming, so an indented comment is skipped too.
        if (eq == std::string::npos || Trim(line).rfind('#', 0) == 0) continue;
        const std::string key = Trim(line.substr(0, eq));
        // Only the first '=' splits the line: "a = b=c" gives the value "b=c".
        const std::string value = Trim(line.substr(eq + 1));
        // An empty value changes nothing; of repeated keys the last non-empty one wins.
        if (key == "unlock_code" && !value.empty()) {
            parsed.Config.Unlock_Code = value;
            parsed.Unlock_Code_Set = true;
        }
        if (key == "training_resources_address" && !value.empty())
            parsed.Config.Training_Resources_Address = value;
    }
    return parsed;
}

}  // namespace

Program_Config Parse_Program_Config(const std::string& text) {
    return Parse(text).Config;
}

std::filesystem::path Program_Config_Path() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "kolt" / "kolt.conf";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".config" / "kolt" / "kolt.conf";
    return "kolt.conf";
}

Loaded_Program_Config Load_Program_Config(const std::filesystem::path& path) {
    const std::string file = "\"" + path.string() + "\"";
    const std::string by_default = "The unlock code is the default one: ";
    std::error_code ec;
    // With the error code passed, a failed check does not throw but counts as a missing file.
    if (!std::filesystem::exists(path, ec))
        return {{}, by_default + "there is no file " + file + "."};
    Folder_File_Store folder(path.parent_path());
    const Text_File text = Read_Text_File(folder, path.filename().string());
    if (text.Refused)
        return {{}, by_default + "the file " + file + " " + Refusal_Words(*text.Refused) + "."};
    Parsed parsed = Parse(text.Text);
    return {std::move(parsed.Config), parsed.Unlock_Code_Set
                                          ? "The unlock code is the one set in " + file + "."
                                          : by_default + file + " sets no unlock_code."};
}

}  // namespace kolt
