// Stimulus pictures: known from their header before anything decodes them, and decoded once for
// a whole session rather than by each block's view.
#include "ui/stimulus_pictures.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QImage>
#include <QLabel>
#include <array>
#include <filesystem>
#include <fstream>

#include "support/block_run.h"
#include "ui/pictures.h"
#include "ui/screen_view.h"

namespace kolt {
namespace {

namespace fs = std::filesystem;

std::uint32_t Crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string Big_Endian(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string Chunk(const std::string& type, const std::string& data) {
    return Big_Endian(static_cast<std::uint32_t>(data.size())) + type + data +
           Big_Endian(Crc32(type + data));
}

// A PNG of a few dozen bytes whose header claims width x height pixels of 8-bit RGBA; its
// pixel data is one empty compressed block.
void Write_Png_Header(const fs::path& path, std::uint32_t width, std::uint32_t height) {
    std::ofstream(path, std::ios::binary)
        << "\x89PNG\r\n\x1a\n" +
               Chunk("IHDR", Big_Endian(width) + Big_Endian(height) +
                                 std::string("\x08\x06\x00\x00\x00", 5)) +
               Chunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) +
               Chunk("IEND", "");
}

void Write_Picture(const fs::path& path, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(QString::fromStdString(path.string())));
}

TEST(Picture_Headers, SizeFromTheHeaderAloneAndNothingFromWhatHoldsNoPicture) {
    test::Temp_Folder_Files folder;
    const fs::path dir = folder.Folder();
    Write_Picture(dir / "plain.png", 1600, 1200);
    Write_Png_Header(dir / "claims.png", 30000, 30000);
    std::ofstream(dir / "text.png") << "no picture";
    ASSERT_EQ(mkfifo((dir / "pipe.png").c_str(), 0644), 0);  // would block an ordinary open
    fs::copy_file(dir / "plain.png", dir / "huge.png");
    fs::resize_file(dir / "huge.png", Max_Picture_Bytes + 1);
    const struct {
        const char* name;
        std::optional<Picture_Header> header;
    } cases[] = {
        {"plain.png", Picture_Header{1600, 1200, 1600ull * 1200 * 4}},
        {"claims.png", Picture_Header{30000, 30000, 30000ull * 30000 * 4}},
        {"text.png", std::nullopt},
        {"pipe.png", std::nullopt},
        {"huge.png", std::nullopt},
        {"missing.png", std::nullopt},
    };
    Qt_Picture_Headers headers;
    for (const auto& c : cases) {
        const auto header = headers.Header_Of((dir / c.name).string());
        ASSERT_EQ(header.has_value(), c.header.has_value()) << c.name;
        if (!header) continue;
        EXPECT_EQ(header->Width, c.header->Width) << c.name;
        EXPECT_EQ(header->Height, c.header->Height) << c.name;
        EXPECT_EQ(header->Decoded_Bytes, c.header->Decoded_Bytes) << c.name;
    }
    // Claimed pixels past the budget are never decoded, wherever a picture is shown.
    EXPECT_TRUE(Bounded_Picture(QString::fromStdString((dir / "claims.png").string())).isNull());
}

// Every block's view shows the pictures the first one read: the files are decoded once for the
// session. A picture that would take more than the budget decoded shows nothing.
TEST(Stimulus_Pictures, DecodedOncePerSessionWithinTheBudget) {
    test::Temp_Folder_Files folder;
    Experiment_Settings settings = test::Block_Settings(6);
    settings.Word_Samples = 0;
    settings.Picture_Samples = 1;
    std::vector<fs::path> files;
    for (auto* list : {&settings.Sample1_Stimuli, &settings.Sample2_Stimuli})
        for (int k = 1; k <= 6; ++k) {
            files.push_back(folder.Folder() / ("p" + std::to_string(files.size()) + ".png"));
            // The first picture is larger than the budget allows.
            Write_Picture(files.back(), files.size() == 1 ? 801 : 800, 600);
            (*list)[static_cast<std::size_t>(k)] = files.back().string();
        }
    Stimulus_Pictures session(800 * 600 * 4);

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
    for (const auto& file : files) fs::remove(file);

    test::Block_Run second(settings, Block_Key::Incon_Prac);
    first_trial(second);
    EXPECT_EQ(session.Files_Decoded(), 11);
}

}  // namespace
}  // namespace kolt
