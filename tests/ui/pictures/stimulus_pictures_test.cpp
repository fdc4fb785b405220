// Stimulus pictures decoded once for a whole session, before its blocks.
#include "ui/pictures/stimulus_pictures.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/experiment.h"
#include "support/block_run.h"
#include "support/virtual_platform.h"
#include "ui/checks/qt_picture_check.h"
#include "ui/pictures/pictures.h"
#include "ui/widgets/screen_view.h"

namespace kolt {
namespace {

namespace fs = std::filesystem;

void Write_Picture(const fs::path& path, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(QString::fromStdString(path.string())));
}

// Every block's view shows the pictures START's checks handed back: each file is decoded once
// for the session, in its check, before any block, and never in the program. A file the session
// does not hold (START refuses one that holds no picture) shows nothing.
TEST(Stimulus_Pictures, DecodedOncePerSessionWithinTheBudget) {
    test::Temp_Folder_Files folder;
    Experiment_Settings settings = test::Block_Settings(6);
    settings.Word_Samples = 0;
    settings.Picture_Samples = 1;
    std::vector<fs::path> files;
    for (auto* list : {&settings.Sample1_Stimuli, &settings.Sample2_Stimuli})
        for (int k = 1; k <= 6; ++k) {
            files.push_back(folder.Folder() / ("p" + std::to_string(files.size()) + ".png"));
            // The first file holds no picture.
            if (files.size() == 1)
                std::ofstream(files.back()) << "no picture";
            else
                Write_Picture(files.back(), 800, 600);
            (*list)[static_cast<std::size_t>(k)] = files.back().string();
        }
    Stimulus_Pictures session;
    std::vector<std::string> paths;
    for (const auto& file : files) paths.push_back(file.string());
    const int decodings_here = Decodings();
    Qt_Picture_Check check(session, Picture_Check_Ms * 20);  // its time is measured, not tested
    const std::vector<std::string> pictures(paths.begin() + 1, paths.end());
    ASSERT_EQ(check.Try(pictures).size(), pictures.size());
    // Each picture decoded once, in its check; the file that holds none not at all.
    EXPECT_EQ(check.Decodings(), 11);
    for (const auto& file : files) fs::remove(file);  // held: the files are not read again

    // A block's first trial, in a view that reads its pictures into the session's holder: the
    // sample shows unless it is the picture over the budget.
    const auto first_trial = [&](test::Block_Run& run) {
        run.Open();
        Screen_View view(run.Screen(), &session);
        view.resize(1024, 768);
        run.outside.display.on_present = [&view] { view.Sync(); };
        run.participant.Start_Block();
        ASSERT_TRUE(run.participant.Wait_For([&] { return run.participant.Showing_Trial(); }));
        QLabel* box = view.findChild<QLabel*>("Sample_Box");
        EXPECT_EQ(box->pixmap().isNull(), run.Screen()["Sample_Box"].Picture_Path == files[0]);
        const auto held = [&](const fs::path& file) {
            return session.Find(QString::fromStdString(file.string()), box->contentsRect().size());
        };
        ASSERT_TRUE(held(files[0]) && held(files[1]));
        EXPECT_TRUE(held(files[0])->isNull());
        EXPECT_EQ(held(files[1])->size(), box->contentsRect().size());
        run.outside.display.on_present = {};
    };
    test::Block_Run first(settings);
    first_trial(first);
    EXPECT_EQ(session.Files_Decoded(), 11);

    test::Block_Run second(settings, Block_Key::Incon_Prac);
    first_trial(second);
    EXPECT_EQ(session.Files_Decoded(), 11);
    EXPECT_EQ(Decodings(), decodings_here);  // the program itself decoded none
}

}  // namespace
}  // namespace kolt
