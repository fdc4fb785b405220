#include "app/program_config_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/text_files.h"
#include "support/virtual_platform.h"

namespace kolt {
namespace {

// kolt.conf as editors save it: the code it sets is the one in force, whatever the encoding,
// and the start-up line says whether it is the file's or the default, never what it is.
TEST(Program_Config_File, TheFilesCodeIsInForceAndTheLineSaysSoWithoutTheCode) {
    test::Temp_Folder_Files folder;
    const auto path = folder.Folder() / "kolt.conf";
    const std::string file = "\"" + path.string() + "\"";
    const std::string set = "The unlock code is the one set in " + file + ".";
    const std::string by_default = "The unlock code is the default one: ";
    const struct {
        const char* what;
        std::string bytes;
        std::string code;
        std::string report;
    } cases[] = {
        {"UTF-8", "unlock_code = Ärger\n", "Ärger", set},
        {"a byte-order mark and CR LF", "\xEF\xBB\xBFunlock_code = OPEN\r\n", "OPEN", set},
        {"Windows-1252", "# the code\r\nunlock_code=\xC4RGER \r\n", "ÄRGER", set},
        {"no code", "# unlock_code = X\ntraining_resources_address = https://x/\nunlock_code =\n",
         "QOTB", by_default + file + " sets no unlock_code."},
        {"no text", std::string("unlock_code = OPEN\0\n", 20), "QOTB",
         by_default + "the file " + file + " " + Refusal_Words(Text_File_Refusal::Not_Text) + "."},
    };
    for (const auto& c : cases) {
        std::ofstream(path, std::ios::binary) << c.bytes;
        const Loaded_Program_Config loaded = Load_Program_Config(path);
        EXPECT_EQ(loaded.Config.Unlock_Code, c.code) << c.what;
        EXPECT_EQ(loaded.Report, c.report) << c.what;
    }
    std::filesystem::remove(path);
    EXPECT_EQ(Load_Program_Config(path).Report, by_default + "there is no file " + file + ".");
}

}  // namespace
}  // namespace kolt
