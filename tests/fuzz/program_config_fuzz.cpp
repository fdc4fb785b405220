// kolt.conf's reader on any bytes, as a text and as the file it reads (a byte-order mark
// dropped, Windows-1252 taken as such): whatever the file holds, it gives settings and a line
// for the researcher without failing.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/program_config_file.h"

namespace {

const std::filesystem::path& Config_File() {
    static const std::filesystem::path file = [] {
        std::string folder = (std::filesystem::temp_directory_path() / "kolt_fuzz_XXXXXX").string();
        if (!mkdtemp(folder.data())) std::abort();
        return std::filesystem::path(folder) / "kolt.conf";
    }();
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)kolt::Parse_Program_Config(text);
    {
        std::ofstream out(Config_File(), std::ios::binary | std::ios::trunc);
        out << text;
    }
    const kolt::Loaded_Program_Config loaded = kolt::Load_Program_Config(Config_File());
    if (loaded.Report.empty()) std::abort();
    return 0;
}
