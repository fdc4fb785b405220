// "Load File" on a settings file of any bytes, through the setup screen as the researcher's
// click reaches it: the file is applied or refused with an alert, never half applied or
// failing. The record reader is taken on the same bytes alone too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "model/record_reader.h"
#include "setup/settings_file.h"
#include "setup/setup_screen.h"
#include "support/virtual_platform.h"

namespace {

kolt::test::Virtual_Platform& Platform() {
    static kolt::test::Virtual_Platform platform;
    return platform;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    kolt::Record_Reader reader(text);
    for (std::size_t items = 0; !reader.At_End(); ++items) {
        if (!reader.Next()) break;
        if (items > text.size()) std::abort();  // every item takes at least one byte
    }

    kolt::test::Virtual_Platform& platform = Platform();
    platform.files.Replace("settings.txt", text);
    platform.alerts.shown.clear();
    kolt::Experiment experiment(platform.platform, {});
    kolt::Setup_Screen screen(experiment);
    screen.Load();
    screen.Edit_Text("Read_File_Name", "settings.txt");
    screen.Click("Load_File_Button");
    return 0;
}
