#include "app/program_config_file.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kolt {
namespace {

std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

}  // namespace

Program_Config Parse_Program_Config(const std::string& text) {
    Program_Config config;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos || Trim(line).rfind('#', 0) == 0) continue;
        const std::string key = Trim(line.substr(0, eq));
        const std::string value = Trim(line.substr(eq + 1));
        if (key == "unlock_code" && !value.empty()) config.Unlock_Code = value;
        if (key == "training_resources_address" && !value.empty())
            config.Training_Resources_Address = value;
    }
    return config;
}

std::filesystem::path Program_Config_Path() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "kolt" / "kolt.conf";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".config" / "kolt" / "kolt.conf";
    return "kolt.conf";
}

Program_Config Load_Program_Config(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return Parse_Program_Config(text.str());
}

}  // namespace kolt
