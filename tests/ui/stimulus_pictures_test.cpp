// Pictures bounded by what their decoding takes, tried in a process of the program's own;
// stimulus pictures decoded once for a whole session, before its blocks.
#include "ui/stimulus_pictures.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <array>
#include <filesystem>
#include <fstream>
#include <set>

#include "support/block_run.h"
#include "ui/document_pictures.h"
#include "ui/pictures.h"
#include "ui/qt_layout_trial.h"
#include "ui/qt_picture_trial.h"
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

std::string Little_Endian16(int value) {
    return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

// A GIF of about a hundred bytes: a logical screen of side x side around one 10 x 10 frame.
// Its frame is what its header says, and its screen is what the decoder allocates.
std::string Lying_Gif(int side) {
    std::string gif = "GIF89a" + Little_Endian16(side) + Little_Endian16(side) +
                      std::string("\x80\x00\x00", 3) + std::string("\x00\x00\x00\xff\xff\xff", 6);
    gif += "," + Little_Endian16(0) + Little_Endian16(0) + Little_Endian16(10) +
           Little_Endian16(10) + std::string(1, '\0');
    // LZW with 2-bit pixels: 3-bit codes, a clear code (4) before every two pixels keeps them
    // 3 bits wide.
    std::string data;
    std::uint32_t bits = 0;
    int count = 0;
    const auto put = [&](std::uint32_t code) {
        bits |= code << count;
        count += 3;
        while (count >= 8) {
            data += static_cast<char>(bits & 0xFF);
            bits >>= 8;
            count -= 8;
        }
    };
    for (int pixel = 0; pixel < 100; pixel += 2) put(4), put(0), put(0);
    put(5);
    if (count > 0) data += static_cast<char>(bits & 0xFF);
    gif += std::string(1, '\x02') + static_cast<char>(data.size()) + data + std::string(1, '\0');
    return gif + ";";
}

// An icon whose directory says 256 x 256 around an embedded PNG of side x side pixels of RGBA.
std::string Lying_Icon(int side) {
    const std::size_t row = 1 + static_cast<std::size_t>(side) * 4;
    const QByteArray rows(static_cast<qsizetype>(row * static_cast<std::size_t>(side)), '\0');
    const QByteArray zlib = qCompress(rows, 9).mid(4);  // without Qt's length in front
    const std::string png = "\x89PNG\r\n\x1a\n" +
                            Chunk("IHDR", Big_Endian(static_cast<std::uint32_t>(side)) +
                                              Big_Endian(static_cast<std::uint32_t>(side)) +
                                              std::string("\x08\x06\x00\x00\x00", 5)) +
                            Chunk("IDAT", zlib.toStdString()) + Chunk("IEND", "");
    const auto size = static_cast<std::uint32_t>(png.size());
    std::string icon = std::string("\0\0\1\0\1\0", 6) + std::string("\0\0\0\0\1\0\x20\0", 8);
    for (int shift = 0; shift < 32; shift += 8) icon += static_cast<char>((size >> shift) & 0xFF);
    icon += std::string("\x16\0\0\0", 4);
    return icon + png;
}

// A progressive JPEG of a flat grey picture whose last scan is repeated `repeats` times: a few
// hundred kilobytes that take the decoder seconds.
std::string Repeated_Scans(int side, int repeats) {
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(128);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    EXPECT_TRUE(writer.write(image));
    const std::string jpeg = buffer.data().toStdString();
    const std::size_t last_scan = jpeg.rfind("\xff\xda");
    const std::size_t end = jpeg.rfind("\xff\xd9");
    std::string repeated = jpeg.substr(0, end);
    const std::string scan = jpeg.substr(last_scan, end - last_scan);
    for (int i = 0; i < repeats; ++i) repeated += scan;
    return repeated + "\xff\xd9";
}

// Every picture is bounded by what its decoding takes, whatever its header says: each is shown
// within the bound on what a picture may take decoded, or refused; only a picture shown is
// held for the session. A file that holds no picture is left to show nothing.
TEST(Picture_Trial, EveryPictureShownWithinItsBoundsOrRefused) {
    test::Temp_Folder_Files folder;
    const fs::path dir = folder.Folder();
    Write_Picture(dir / "plain.png", 1600, 1200);
    Write_Png_Header(dir / "claims.png", 30000, 30000);
    std::ofstream(dir / "text.png") << "no picture";
    ASSERT_EQ(mkfifo((dir / "pipe.png").c_str(), 0644), 0);  // would block an ordinary open
    std::ofstream(dir / "screen.gif", std::ios::binary) << Lying_Gif(5700);
    std::ofstream(dir / "wide_screen.gif", std::ios::binary) << Lying_Gif(6000);
    std::ofstream(dir / "icon.ico", std::ios::binary) << Lying_Icon(5700);
    std::ofstream(dir / "wide_icon.ico", std::ios::binary) << Lying_Icon(6000);
    std::ofstream(dir / "scans.jpg", std::ios::binary) << Repeated_Scans(2000, 20000);
    ASSERT_LT(fs::file_size(dir / "screen.gif"), 200u);
    ASSERT_LT(fs::file_size(dir / "wide_icon.ico"), 400'000u);
    using O = Picture_Outcome;
    // How long a picture takes is measured, not tested: where a picture may come through, the
    // time limit is set far off (a busy machine, or the address sanitizer, slows decoding);
    // the picture that takes seconds meets the real one.
    constexpr int far = Picture_Trial_Ms * 20;
    const struct {
        const char* name;
        std::set<O> outcomes;
        int limit_ms = far;
    } cases[] = {
        {"plain.png", {O::Shown}},
        {"claims.png", {O::Too_Large}},
        {"text.png", {O::No_Picture}},
        {"pipe.png", {O::No_Picture}},
        {"missing.png", {O::No_Picture}},
        {"screen.gif", {O::Shown, O::Too_Large}},
        {"wide_screen.gif", {O::Too_Large}},
        {"icon.ico", {O::Shown, O::Too_Large}},
        {"wide_icon.ico", {O::Too_Large}},
        {"scans.jpg", {O::Too_Slow, O::Too_Large}, Picture_Trial_Ms},
    };
    for (const auto& c : cases) {
        Stimulus_Pictures held;
        Qt_Picture_Trial trial(held, c.limit_ms);
        const std::string path = (dir / c.name).string();
        const auto results = trial.Try({path});
        ASSERT_EQ(results.size(), 1u) << c.name;
        EXPECT_EQ(c.outcomes.count(results[0].Outcome), 1u)
            << c.name << " " << static_cast<int>(results[0].Outcome);
        EXPECT_EQ(held.Holds(QString::fromStdString(path)), results[0].Outcome == O::Shown)
            << c.name;
        if (results[0].Outcome == O::Shown) {
            EXPECT_LE(results[0].Decoded_Bytes, Max_Decoded_Picture_Bytes) << c.name;
        }
    }
    // In one trial, the pictures before the first one refused are held, and none after it is
    // tried.
    Stimulus_Pictures held;
    Qt_Picture_Trial trial(held, far);
    const auto results =
        trial.Try({(dir / "plain.png").string(), (dir / "wide_screen.gif").string(),
                   (dir / "text.png").string()});
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].Outcome, O::Shown);
    EXPECT_EQ(results[1].Outcome, O::Too_Large);
    EXPECT_EQ(held.Files_Decoded(), 1);
    // The program decodes only the bytes its trial decoded.
    EXPECT_TRUE(Picture_Accepted(Bounded_File_Bytes(
        QString::fromStdString((dir / "plain.png").string()), Max_Picture_Bytes)));
    EXPECT_FALSE(Picture_Accepted(Bounded_File_Bytes(
        QString::fromStdString((dir / "wide_screen.gif").string()), Max_Picture_Bytes)));
}

// When no trial can run (the program's file is gone and nothing starts), nothing is known
// about the file: the trial says it could not check, and why.
TEST(Picture_Trial, NoProgramToStartIsNoCheck) {
    test::Temp_Folder_Files folder;
    Write_Picture(folder.Folder() / "plain.png", 16, 16);
    Set_Trial_Program("/nonexistent/kolt");
    Stimulus_Pictures held;
    Qt_Picture_Trial trial(held);
    const auto pictures = trial.Try({(folder.Folder() / "plain.png").string()});
    const Layout_Trial_Result layout = Qt_Layout_Trial().Try("<p>a</p>", true);
    Set_Trial_Program({});
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].Outcome, Picture_Outcome::Not_Checked);
    EXPECT_TRUE(pictures[0].Reason.starts_with("its checking process could not start ("))
        << pictures[0].Reason;
    EXPECT_EQ(held.Files_Decoded(), 0);
    EXPECT_EQ(layout.Outcome, Layout_Trial_Outcome::Failed);
    EXPECT_TRUE(layout.Reason.starts_with("its checking process could not start ("))
        << layout.Reason;
}

// Every block's view shows the pictures START's trial held: the files are decoded once for the
// session, before any block. A file that holds no picture shows nothing.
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
    Qt_Picture_Trial trial(session, Picture_Trial_Ms * 20);  // its time is measured, not tested
    ASSERT_EQ(trial.Try(paths).size(), paths.size());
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
}

}  // namespace
}  // namespace kolt
