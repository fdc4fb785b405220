// Stimulus pictures bounded by what their decoding takes, tried in a process of the program's
// own, each shown at the size of the blocks' picture box or refused by name.
#include "ui/checks/qt_picture_check.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QTransform>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <tuple>

#include "block/block_screen_parameters.h"
#include "model/experiment.h"
#include "platform/alerts.h"
#include "setup/setup_screen.h"
#include "support/block_run.h"
#include "support/setup_fill.h"
#include "support/virtual_platform.h"
#include "ui/checks/check_process.h"
#include "ui/checks/qt_layout_check.h"
#include "ui/pictures/document_pictures.h"
#include "ui/pictures/picture_files.h"
#include "ui/pictures/pictures.h"
#include "ui/widgets/screen_view.h"

namespace kolt {
namespace {

namespace fs = std::filesystem;
using test::Averaged;
using test::Jpeg_With_Orientation;
using test::Mean_Difference;
using test::Near;
using test::Palette_Of;
using test::Photo;
using test::Stored_On_Its_Side;
using test::Written;

// Interlaced, so that its decoder would decode it whole, for any size asked.
void Write_Png_Header(const fs::path& path, std::uint32_t width, std::uint32_t height) {
    std::ofstream(path, std::ios::binary) << test::Png_Header(width, height, true);
}

void Write_Picture(const fs::path& path, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(QString::fromStdString(path.string())));
}

// A GIF of about a hundred bytes: a logical screen of side x side around one 10 x 10 frame.
// Its frame is what its header says, and its screen is what the decoder allocates.
std::string Lying_Gif(int side) {
    return test::Gif({side, side}, {10, 10}, 2, std::string(12, '\0'), [](int, int) { return 0; });
}

// A GIF of a few dozen bytes whose screen and one frame claim side x side pixels, its pixels
// cut short (what it takes is refused from its header); its colour 1 transparent where asked.
std::string Claimed_Gif(int side, bool transparent) {
    std::string gif = test::Gif(
        {side, side}, {1, 1}, 2, std::string(12, '\0'), [](int, int) { return 0; },
        transparent ? 1 : -1);
    // The frame's width and height follow its place, after the screen, its colours and the
    // graphic control extension.
    const std::size_t frame = 13 + 12 + (transparent ? 8 : 0) + 5;
    for (std::size_t at : {frame, frame + 2}) {
        gif[at] = static_cast<char>(side & 0xFF);
        gif[at + 1] = static_cast<char>(side >> 8);
    }
    return gif.substr(0, frame + 6);
}

// An icon whose directory says 256 x 256 around an embedded PNG of side x side pixels of RGBA.
std::string Lying_Icon(int side) {
    const std::size_t row = 1 + static_cast<std::size_t>(side) * 4;
    const QByteArray rows(static_cast<qsizetype>(row * static_cast<std::size_t>(side)), '\0');
    const QByteArray zlib = qCompress(rows, 9).mid(4);  // without Qt's length in front
    const std::string png =
        "\x89PNG\r\n\x1a\n" +
        test::Png_Chunk("IHDR", test::Big_Endian(static_cast<std::uint32_t>(side)) +
                                    test::Big_Endian(static_cast<std::uint32_t>(side)) +
                                    std::string("\x08\x06\x00\x00\x00", 5)) +
        test::Png_Chunk("IDAT", zlib.toStdString()) + test::Png_Chunk("IEND", "");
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
    const std::string jpeg = Written(image, "jpeg", true);
    const std::size_t last_scan = jpeg.rfind("\xff\xda");
    const std::size_t end = jpeg.rfind("\xff\xd9");
    std::string repeated = jpeg.substr(0, end);
    const std::string scan = jpeg.substr(last_scan, end - last_scan);
    for (int i = 0; i < repeats; ++i) repeated += scan;
    return repeated + "\xff\xd9";
}

// The picture as a GIF of 256 colours (Palette_Of).
std::string Gif_Of(const QImage& image) {
    const QImage palette = Palette_Of(image);
    std::string colours;
    for (const QRgb colour : palette.colorTable())
        colours += {static_cast<char>(qRed(colour)), static_cast<char>(qGreen(colour)),
                    static_cast<char>(qBlue(colour))};
    return test::Gif(image.size(), image.size(), 8, colours, [&palette](int x, int y) {
        return static_cast<int>(palette.pixelIndex(x, y));
    });
}

// How many pixels along the lines across a page of `page` pixels (Line_Drawing's, 400 pixels
// apart and 12 wide) shrunk to `shown` leave less than most of the line's ink, spread over the
// rows it falls in (255 a pixel wholly black): where a line broke, or thinned to dots.
int Gaps_Across(const QImage& shown, QSize page) {
    int gaps = 0;
    for (int line = 200; line + 12 <= page.height(); line += 400) {
        const int top = line * shown.height() / page.height();
        const int bottom = (line + 11) * shown.height() / page.height();
        const int least = 255 * 12 * shown.height() / page.height() * 7 / 10;
        for (int x = 0; x < shown.width(); ++x) {
            int ink = 0;
            for (int y = top; y <= bottom; ++y) ink += 255 - qGray(shown.pixel(x, y));
            if (ink < least) ++gaps;
        }
    }
    return gaps;
}

// The picture as it shows on `screen`, in 32-bit pixels: each premultiplied colour, and what
// its alpha leaves of the screen's.
QImage Over(QImage image, QRgb screen) {
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = row[x];
            const int left = 255 - qAlpha(p);
            row[x] = qRgb(qRed(p) + (qRed(screen) * left + 127) / 255,
                          qGreen(p) + (qGreen(screen) * left + 127) / 255,
                          qBlue(p) + (qBlue(screen) * left + 127) / 255);
        }
    }
    image.reinterpretAsFormat(QImage::Format_RGB32);
    return image;
}

// The picture in the file decoded whole, without a bound, on premultiplied colours.
QImage Whole(const fs::path& file) {
    QImageReader::setAllocationLimit(0);
    return QImage(QString::fromStdString(file.string()))
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The whole picture shrunk to `size` on its premultiplied colours, as it shows on `screen`.
// Both are weighted means of the pixels, so shrinking first gives, to the rounding, what laying
// the whole picture over the screen and shrinking that gives, with far fewer pixels to lay.
QImage Reference(const QImage& whole, QRgb screen, QSize size) {
    return Over(whole.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), screen);
}

// Pictures whose files take tens of megabytes, written once for the whole run: a 12-megapixel
// BMP (36 MB, past the 32 MB a stimulus file once could take) and a file past the bound on a
// picture file (sparse: it takes no room on disk).
class Large_Picture_Files : public testing::Environment {
  public:
    static const fs::path& Folder() {
        static const fs::path folder = [] {
            const fs::path made =
                fs::temp_directory_path() / ("kolt-large-pictures-" + std::to_string(getpid()));
            fs::create_directories(made);
            QImage bmp(4032, 3024, QImage::Format_RGB32);
            bmp.fill(Qt::darkCyan);
            EXPECT_TRUE(bmp.save(QString::fromStdString((made / "photo.bmp").string()), "BMP"));
            std::ofstream(made / "too_big.png", std::ios::binary) << "\x89PNG\r\n\x1a\n";
            fs::resize_file(made / "too_big.png", Max_Picture_File_Bytes + 1);
            return made;
        }();
        return folder;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(
            fs::temp_directory_path() / ("kolt-large-pictures-" + std::to_string(getpid())),
            ignored);
    }
};
const auto* const large_picture_files = testing::AddGlobalTestEnvironment(new Large_Picture_Files);

// Every picture is bounded by what its decoding takes, whatever its header says: each is decoded
// in its check, once, at the size of the blocks' picture box (never enlarged), and handed back,
// or refused with its reason; only a picture shown is held for the session, and the program
// decodes none itself. Every file is shown or refused: one missing, one that cannot be read, one
// past the bound on a picture file and one that holds no picture each by its own reason, and a
// picture whose decoding could not be finished is never taken for one that holds none. A
// picture is turned upright as its orientation says.
TEST(Picture_Check, EveryPictureShownAtItsBoxSizeOrRefused) {
    test::Temp_Folder_Files folder;
    const fs::path dir = folder.Folder();
    Write_Picture(dir / "plain.png", 1600, 1200);
    Write_Picture(dir / "small.png", 100, 80);
    Write_Png_Header(dir / "claims.png", 40000, 40000);
    // Read by rows it would take a few rows, and more than a picture's time: refused from its
    // header, as any picture past its kind's bound on pixels.
    std::ofstream(dir / "claims_rows.png", std::ios::binary) << test::Png_Header(40000, 40000);
    std::ofstream(dir / "text.png") << "no picture";
    ASSERT_EQ(mkfifo((dir / "pipe.png").c_str(), 0644), 0);  // would block an ordinary open
    std::ofstream(dir / "screen.gif", std::ios::binary) << Lying_Gif(5700);
    std::ofstream(dir / "wide_screen.gif", std::ios::binary) << Lying_Gif(6000);
    std::ofstream(dir / "icon.ico", std::ios::binary) << Lying_Icon(5700);
    std::ofstream(dir / "wide_icon.ico", std::ios::binary) << Lying_Icon(6000);
    std::ofstream(dir / "scans.jpg", std::ios::binary) << Repeated_Scans(2000, 20000);
    // 20 megapixels of CMYK: 153 MB of coefficients, 156 KB on disk.
    std::ofstream(dir / "cmyk.jpg", std::ios::binary) << test::Flat_Jpeg(5000, 4000, true, true);
    // 32 megapixels of CMYK, within what a picture may take decoded (124 MB), but 248 MB of
    // coefficients: more than a check may take.
    std::ofstream(dir / "over.jpg", std::ios::binary) << test::Flat_Jpeg(5700, 5700, true, true);
    // A phone's 48-megapixel photo: baseline, decoded at an eighth of its size for the box; as a
    // progressive JPEG of full colour, 293 MB of coefficients; as an interlaced PNG, 187 MB
    // decoded whole. A PNG that is not interlaced is read a row at a time into the box's size.
    std::ofstream(dir / "phone.jpg", std::ios::binary) << test::Flat_Jpeg(8064, 6048, false);
    std::ofstream(dir / "phone_progressive.jpg", std::ios::binary)
        << test::Flat_Jpeg(8064, 6048, true);
    Write_Png_Header(dir / "phone.png", 8064, 6048);
    // A picture with transparency is shrunk on premultiplied colours (its decoder scales
    // straight ones), a row at a time: 36 megapixels of grey and alpha take a few rows, where
    // decoded whole they took 144 MB.
    std::ofstream(dir / "large.png", std::ios::binary) << test::Transparent_Png(6000, 6000);
    // Files a copy cut short, beside the whole ones: a decoder shows each part it read, the rest
    // grey or black, and says nothing.
    const QImage photo = Photo(800, 600);
    const std::string jpeg = Written(photo, "jpeg");
    std::ofstream(dir / "motion.jpg", std::ios::binary) << test::Motion_Photo(jpeg);
    std::ofstream(dir / "cut.jpg", std::ios::binary) << test::Cut(jpeg, 0.6);
    std::ofstream(dir / "cut_progressive.jpg", std::ios::binary)
        << test::Cut(Written(photo, "jpeg", true), 0.6);
    std::ofstream(dir / "cut_header.jpg", std::ios::binary) << jpeg.substr(0, 200);
    std::ofstream(dir / "photo.bmp", std::ios::binary) << Written(photo, "bmp");
    std::ofstream(dir / "cut.bmp", std::ios::binary) << test::Cut(Written(photo, "bmp"), 0.6);
    std::ofstream(dir / "photo.gif", std::ios::binary) << Gif_Of(photo);
    std::ofstream(dir / "cut.gif", std::ios::binary) << test::Cut(Gif_Of(photo), 0.6);
    // Whole pictures of older forms: a BMP stored from the top down, a GIF whose frame is whole
    // but whose trailer is missing, a 1-bit line drawing and a palette picture.
    std::ofstream(dir / "top_down.bmp", std::ios::binary)
        << test::Top_Down_Bmp(Written(photo, "bmp"));
    const std::string gif = Gif_Of(photo);
    std::ofstream(dir / "no_trailer.gif", std::ios::binary) << gif.substr(0, gif.size() - 1);
    std::ofstream(dir / "drawing.png", std::ios::binary)
        << Written(test::Line_Drawing(800, 600), "png");
    std::ofstream(dir / "drawing.bmp", std::ios::binary)
        << Written(test::Line_Drawing(800, 600), "bmp");
    std::ofstream(dir / "palette.png", std::ios::binary) << Written(Palette_Of(photo), "png");
    std::ofstream(dir / "drawing24.png", std::ios::binary)
        << Written(test::Line_Drawing(800, 600).convertToFormat(QImage::Format_RGB32), "png");
    std::ofstream(dir / "palette24.png", std::ios::binary)
        << Written(Palette_Of(photo).convertToFormat(QImage::Format_RGB32), "png");
    // Pages scanned at 600 dpi in 1 bit, with lines half a millimetre wide: US letter as a PNG
    // (4 MB decoded, 134 MB were it converted whole to 32-bit pixels), A4 as a BMP; and a
    // drawing whose white was saved transparent.
    std::ofstream(dir / "letter_600dpi.png", std::ios::binary)
        << Written(test::Line_Drawing(5100, 6600, 400, 12), "png");
    std::ofstream(dir / "a4_600dpi.bmp", std::ios::binary)
        << Written(test::Line_Drawing(4960, 7016, 400, 12), "bmp");
    std::ofstream(dir / "transparent_white.png", std::ios::binary)
        << test::Mono_Png(test::Line_Drawing(800, 600), test::Clear_Grey::White);
    // Whole BMPs: one of colour masks, which its reader reads, and kinds it does not read at
    // all (colour masks with alpha, 2 bits a pixel, a JPEG inside, a header of 56 bytes); and
    // one of more pixels than it reads (38 MB at 1 bit a pixel).
    std::ofstream(dir / "masks.bmp", std::ios::binary) << test::Bmp_Of_Kind({64, 48}, 32, 3);
    std::ofstream(dir / "alpha_masks.bmp", std::ios::binary) << test::Bmp_Of_Kind({64, 48}, 32, 6);
    std::ofstream(dir / "two_bits.bmp", std::ios::binary) << test::Bmp_Of_Kind({64, 48}, 2, 0);
    std::ofstream(dir / "jpeg_inside.bmp", std::ios::binary) << test::Bmp_Of_Kind({64, 48}, 0, 4);
    std::ofstream(dir / "header_56.bmp", std::ios::binary)
        << test::Bmp_Of_Kind({64, 48}, 32, 3, 56);
    std::ofstream(dir / "many_pixels.bmp", std::ios::binary)
        << test::Bmp_Of_Kind({20000, 15000}, 1, 0);
    // JPEGs of kinds its decoder does not decode: samples of 12 bits, a lossless frame.
    const std::size_t frame = jpeg.find("\xff\xc0");
    std::string twelve_bits = jpeg;
    twelve_bits[frame + 4] = 12;
    std::ofstream(dir / "twelve_bits.jpg", std::ios::binary) << twelve_bits;
    std::string lossless = jpeg;
    lossless[frame + 1] = '\xc3';
    std::ofstream(dir / "lossless.jpg", std::ios::binary) << lossless;
    std::ofstream(dir / "photo.xbm", std::ios::binary) << Written(photo, "xbm");
    std::ofstream(dir / "cut.xbm", std::ios::binary) << test::Cut(Written(photo, "xbm"), 0.6);
    std::ofstream(dir / "portrait.jpg", std::ios::binary)
        << Jpeg_With_Orientation(Stored_On_Its_Side(160, 120), 6);
    std::ofstream(dir / "large_portrait.jpg", std::ios::binary)
        << Jpeg_With_Orientation(Stored_On_Its_Side(1600, 1200), 6);
    fs::create_directory(dir / "folder.png");
    const fs::path large = Large_Picture_Files::Folder();
    ASSERT_GT(fs::file_size(large / "photo.bmp"), 32u << 20);
    ASSERT_LT(fs::file_size(dir / "screen.gif"), 200u);
    ASSERT_LT(fs::file_size(dir / "wide_icon.ico"), 400'000u);
    QWidget view;
    view.resize(1024, 768);
    const QSize box(std::lround(Block_Controls::Picture_Box_Width * 1024.0 / Screen_Width_Twips),
                    std::lround(Block_Controls::Picture_Box_Height * 768.0 / Screen_Height_Twips));
    // A picture decoded whole and shrunk is counted with the picture shrunk.
    const std::uint64_t box_bytes = static_cast<std::uint64_t>(box.width()) * box.height() * 4;
    using O = Picture_Outcome;
#if defined(__SANITIZE_ADDRESS__)
    const std::set<O> over_memory = {O::Shown, O::Too_Large};  // no memory limit under it
#else
    const std::set<O> over_memory = {O::Too_Large};
#endif
    // How long a picture takes is measured, not tested: where a picture may come through, the
    // time limit is set far off (a busy machine, or the address sanitizer, slows decoding);
    // the picture that takes seconds meets a limit of 1 s.
    constexpr int far = Picture_Check_Ms * 20;
    const struct {
        fs::path name;
        std::set<O> outcomes;
        QSize held = {};  // when shown
        int limit_ms = far;
        QSize natural = {};  // its size upright, when it is checked
        // Refused as too large: what its check says it takes decoded (0: not known, as its
        // decoder ran out of room on its way).
        std::optional<std::uint64_t> large_bytes = {};
    } cases[] = {
        {"plain.png", {O::Shown}, box},
        {"small.png", {O::Shown}, {100, 80}},
        {large / "photo.bmp", {O::Shown}, box, far, {4032, 3024}},
        {"portrait.jpg", {O::Shown}, {120, 160}, far, {120, 160}},
        {"large_portrait.jpg", {O::Shown}, box, far, {1200, 1600}},
        {"claims.png", {O::Too_Many_Pixels}, {}, far, {40000, 40000}},
        {"claims_rows.png", {O::Too_Many_Pixels}, {}, far, {40000, 40000}},
        {"text.png", {O::No_Picture}},
        {"pipe.png", {O::Unreadable}},
        {"folder.png", {O::Unreadable}},
        {"missing.png", {O::Missing}},
        {"missing/picture.png", {O::Missing}},
        {large / "too_big.png", {O::File_Too_Large}},
        {"screen.gif", {O::Shown, O::Too_Large}, box},
        {"wide_screen.gif", {O::Too_Large}},
        {"icon.ico", {O::Shown, O::Too_Large}, box},
        {"wide_icon.ico", {O::Too_Large}},
        {"scans.jpg", {O::Too_Slow, O::Too_Large}, {}, 1000},
        {"cmyk.jpg", {O::Shown}, box},
        {"over.jpg", over_memory, box, far, {5700, 5700}, 0},
        {"phone.jpg", {O::Shown}, box, far, {8064, 6048}},
        {"phone_progressive.jpg", over_memory, box, far, {8064, 6048}, 0},
        {"phone.png", {O::Too_Large}, {}, far, {8064, 6048}, 8064ull * 6048 * 4 + box_bytes},
        {"large.png", {O::Shown}, box, far, {6000, 6000}},
        {"motion.jpg", {O::Shown}, box, far, {800, 600}},
        {"cut.jpg", {O::Not_Decoded}},
        {"cut_progressive.jpg", {O::Not_Decoded}},
        {"cut_header.jpg", {O::Not_Decoded}},
        {"photo.bmp", {O::Shown}, box, far, {800, 600}},
        {"cut.bmp", {O::Not_Decoded}},
        {"photo.gif", {O::Shown}, box, far, {800, 600}},
        {"cut.gif", {O::Not_Decoded}},
        {"top_down.bmp", {O::Shown}, box, far, {800, 600}},
        {"no_trailer.gif", {O::Shown}, box, far, {800, 600}},
        {"drawing.png", {O::Shown}, box, far, {800, 600}},
        {"drawing.bmp", {O::Shown}, box, far, {800, 600}},
        {"palette.png", {O::Shown}, box, far, {800, 600}},
        {"letter_600dpi.png", {O::Shown}, box, far, {5100, 6600}},
        {"a4_600dpi.bmp", {O::Shown}, box, far, {4960, 7016}},
        {"transparent_white.png", {O::Shown}, box, far, {800, 600}},
        {"masks.bmp", {O::Shown}, {64, 48}, far, {64, 48}},
        {"alpha_masks.bmp", {O::No_Picture}},
        {"two_bits.bmp", {O::No_Picture}},
        {"jpeg_inside.bmp", {O::No_Picture}},
        {"header_56.bmp", {O::No_Picture}},
        {"many_pixels.bmp", {O::Too_Many_Pixels}, {}, far, {20000, 15000}},
        {"twelve_bits.jpg", {O::No_Picture}},
        {"lossless.jpg", {O::No_Picture}},
        {"photo.xbm", {O::Shown}, box, far, {800, 600}},
        {"cut.xbm", {O::Not_Decoded}},
    };
    const int decodings_here = Decodings();
    for (const auto& c : cases) {
        Stimulus_Pictures held;
        Qt_Picture_Check check(held, c.limit_ms);
        check.Set_View(&view);
        const std::string path = (dir / c.name).string();
        const auto results = check.Try({path});
        ASSERT_EQ(results.size(), 1u) << c.name;
        const Picture_Result& r = results[0];
        EXPECT_EQ(c.outcomes.count(r.Outcome), 1u) << c.name << " " << static_cast<int>(r.Outcome);
        EXPECT_LE(check.Decodings(), 1) << c.name;
        const QString name = QString::fromStdString(path);
        EXPECT_EQ(held.Holds(name), r.Outcome == O::Shown) << c.name;
        if (c.natural.isValid()) {
            EXPECT_EQ(QSize(static_cast<int>(r.Width), static_cast<int>(r.Height)), c.natural)
                << c.name;
        }
        if (r.Outcome == O::Shown) {
            EXPECT_LE(r.Decoded_Bytes, Max_Decoded_Picture_Bytes) << c.name;
            held.Read_Ahead({path}, QSize());
            EXPECT_EQ(held.Find(name, QSize())->size(), c.held) << c.name;
        }
        // A size is quoted only as the decoder found it: the lying GIF's screen is not its
        // frame's.
        if (r.Outcome == O::Too_Large && c.name == "wide_screen.gif") {
            EXPECT_LE(r.Width, 0);
        }
        if (r.Outcome == O::Too_Large && c.large_bytes) {
            EXPECT_EQ(r.Decoded_Bytes, *c.large_bytes) << c.name;
        }
        if (r.Outcome == O::File_Too_Large) {
            EXPECT_EQ(r.File_Bytes, Max_Picture_File_Bytes + 1);
        }
    }
    // Upright: the band that was the stored picture's left is at the top, its top band at the
    // right (a turn the other way, or a mirror, puts them elsewhere).
    for (const char* name : {"portrait.jpg", "large_portrait.jpg"}) {
        Stimulus_Pictures held;
        Qt_Picture_Check check(held, far);
        const std::string path = (dir / name).string();
        ASSERT_EQ(check.Try({path}).at(0).Outcome, O::Shown) << name;
        held.Read_Ahead({path}, QSize());
        const QImage shown = held.Find(QString::fromStdString(path), QSize())->toImage();
        ASSERT_LT(shown.width(), shown.height()) << name;
        const int w = shown.width();
        const int h = shown.height();
        EXPECT_TRUE(Near(shown.pixel(w / 2, h / 10), qRgb(255, 0, 0))) << name;
        EXPECT_TRUE(Near(shown.pixel(w * 9 / 10, h / 2), qRgb(0, 0, 255))) << name;
        EXPECT_TRUE(Near(shown.pixel(w / 4, h * 9 / 10), qRgb(255, 255, 255))) << name;
    }
    // The pictures of few colours are shown as their 24-bit copies are, their lines and edges in
    // the shades between their colours, not dithered into dots; the page whose white paper was
    // saved transparent as the page on paper of the screen's own colour, which its paper shows.
    const QRgb screen = view.palette().color(QPalette::Window).rgb();
    QImage on_screen = test::Line_Drawing(800, 600);
    on_screen.setColor(1, screen);
    std::ofstream(dir / "drawing_on_screen.png", std::ios::binary)
        << Written(on_screen.convertToFormat(QImage::Format_RGB32), "png");
    const auto held_at_box = [&](const char* name, std::uint64_t* decoded_bytes = nullptr) {
        Stimulus_Pictures held;
        Qt_Picture_Check check(held, far);
        check.Set_View(&view);
        const std::string path = (dir / name).string();
        const Picture_Result r = check.Try({path}).at(0);
        EXPECT_EQ(r.Outcome, O::Shown) << name;
        if (decoded_bytes) *decoded_bytes = r.Decoded_Bytes;
        held.Read_Ahead({path}, QSize());
        const std::optional<QPixmap> shown = held.Find(QString::fromStdString(path), QSize());
        return shown ? Over(shown->toImage(), screen) : QImage();
    };
    for (const auto& [few, full] :
         {std::pair{"drawing.png", "drawing24.png"}, std::pair{"drawing.bmp", "drawing24.png"},
          std::pair{"palette.png", "palette24.png"},
          std::pair{"transparent_white.png", "drawing_on_screen.png"}}) {
        const QImage shown = held_at_box(few);
        const QImage copy = held_at_box(full);
        ASSERT_EQ(shown.size(), copy.size()) << few;
        EXPECT_LE(Mean_Difference(shown, copy), 1.0) << few;
        if (full == std::string("drawing24.png")) {
            EXPECT_GE(test::Grey_Pixels(shown), test::Grey_Pixels(copy) * 9 / 10) << few;
        }
    }
    // A page scanned at 600 dpi is shrunk from its 1-bit pixels: it takes its 4 MB, a band of
    // rows and the picture shrunk (converted whole to 32-bit pixels, 134 MB, it was refused).
    // Each line of the grid, far thinner than a pixel shrunk, keeps its ink along all its
    // length, spread over the pixels it falls in: no gap, no dots. The paper stays white.
    for (const auto& [name, page] : {std::pair{"letter_600dpi.png", QSize(5100, 6600)},
                                     std::pair{"a4_600dpi.bmp", QSize(4960, 7016)}}) {
        std::uint64_t decoded_bytes = 0;
        const QImage shown = held_at_box(name, &decoded_bytes);
        ASSERT_EQ(shown.size(), box) << name;
        EXPECT_LT(decoded_bytes, 8u << 20) << name;
        EXPECT_EQ(Gaps_Across(shown, page), 0) << name;
        // Down: the lines across the picture turned a quarter, its columns its rows.
        EXPECT_EQ(Gaps_Across(shown.transformed(QTransform().rotate(90)), page.transposed()), 0)
            << name;
        const QRgb paper =
            shown.pixel(400 * box.width() / page.width(), 800 * box.height() / page.height());
        EXPECT_GT(qGray(paper), 247) << name;
    }
    EXPECT_EQ(Decodings(), decodings_here);
    // With several pictures, several checks at once: those before the first one refused are
    // held, and no answer after it is given.
    Stimulus_Pictures held;
    Qt_Picture_Check check(held, far);
    check.Set_View(&view);
    std::vector<std::string> paths;
    for (const char* name : {"plain.png", "small.png", "portrait.jpg", "cmyk.jpg", "plain.png",
                             "text.png", "small.png", "wide_screen.gif"})
        paths.push_back((dir / name).string());
    const auto results = check.Try(paths);
    ASSERT_EQ(results.size(), 6u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(results[i].Outcome, O::Shown) << i;
    EXPECT_EQ(results[5].Outcome, O::No_Picture);
    EXPECT_EQ(held.Files_Decoded(), 4);
}

// The picture checks this process started that are running now, with the bytes each has read.
std::vector<std::pair<pid_t, std::uint64_t>> Picture_Checks_Running() {
    std::vector<std::pair<pid_t, std::uint64_t>> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string stat;  // "pid (name) state parent ..."
        std::getline(std::ifstream(entry.path() / "stat"), stat);
        const std::size_t name_end = stat.rfind(')');
        if (name_end == std::string::npos) continue;
        std::istringstream rest(stat.substr(name_end + 1));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        // A check that ends meanwhile makes the read fail (its file is still open): no check then.
        std::string arguments;
        try {
            std::ifstream command(entry.path() / "cmdline");
            arguments.assign(std::istreambuf_iterator<char>(command), {});
        } catch (const std::ios_base::failure&) {
            continue;
        }
        if (parent != getpid() || arguments.find(Picture_Check_Flag) == std::string::npos) continue;
        std::ifstream io(entry.path() / "io");  // "rchar: <bytes read>" first
        std::string key;
        std::uint64_t read = 0;
        io >> key >> read;
        found.emplace_back(std::stoi(name), read);
    }
    return found;
}

// START's setup screen, its stimulus pictures tried in the checks, every sample box naming one
// picture: a file of `bytes` in its folder.
struct Setup_With_Checks {
    Setup_With_Checks(const std::string& name, const std::string& bytes)
        : picture(outside.files.Folder() / name) {
        screen.Load();
        test::Fill_Setup(screen, {.Samples = "Option15"});
        std::ofstream(picture, std::ios::binary) << bytes;
        for (int k = 1; k <= 6; ++k) {
            screen.Edit_Text(Setup_Screen::Sample1_Box(k), picture.string());
            screen.Edit_Text(Setup_Screen::Sample2_Box(k), picture.string());
        }
        outside.alerts.shown.clear();
    }
    test::Virtual_Platform outside;
    fs::path picture;
    Stimulus_Pictures held;
    Qt_Picture_Check checks{held, Picture_Check_Ms * 20};  // its time is measured, not tested
    Platform platform{outside.time, outside.time,   outside.random, outside.time,
                      outside.port, outside.alerts, outside.files,  outside.display,
                      checks,       outside.layout, outside.log};
    Experiment experiment{platform, Program_Config{}};
    Setup_Screen screen{experiment};
};

// A check killed on its way (by hand, or by a system short of memory) accepts nothing: START
// stops with an alert that names the picture and its box, and writes no file.
TEST(Picture_Check, ACheckKilledOnItsWayStopsStart) {
    // Seconds to decode.
    Setup_With_Checks setup("slow.jpg", Repeated_Scans(2000, 200'000));
    const fs::path& slow = setup.picture;
    // The check is killed once it has read the picture's file, while it decodes it (its
    // start-up reads far less: its libraries are mapped, not read).
    int killed = 0;
    QTimer killer;
    QObject::connect(&killer, &QTimer::timeout, [&] {
        for (const auto& [check, read] : Picture_Checks_Running())
            if (killed == 0 && read >= fs::file_size(slow) && kill(check, SIGKILL) == 0) ++killed;
    });
    killer.start(50);
    EXPECT_FALSE(setup.screen.Start_Experiment());
    EXPECT_EQ(killed, 1);
    EXPECT_EQ(setup.outside.alerts.Texts(),
              std::vector<std::string>{"KOLT could not check the picture " +
                                       Quoted_In_Alert(slow.string()) +
                                       " in \"Sample 1, box 1\": its checking process ended "
                                       "without an answer."});
    EXPECT_TRUE(setup.outside.files.Content(Data_File_Name).empty());
    EXPECT_FALSE(setup.held.Holds(QString::fromStdString(slow.string())));
}

// The alert on a picture too large says only what is true for it: a picture with transparent
// parts is never told to become a JPEG, which has none, nor a file told to become what it is (a
// PNG that is not interlaced, of 8 bits a channel); one of more pixels than any picture may have
// is told that, at once from its header, not that it takes memory or time. (A 6000 x 6000 PNG
// with a transparent colour was told to become "a PNG of 8 bits a channel that is not
// interlaced", which it was, and a palette one whose tRNS libpng drops to become "a PNG that is
// not interlaced", which it was too.)
TEST(Picture_Check, ThePictureTooLargeAlertSaysOnlyWhatIsTrueOfIt) {
    const std::string clear_colour = test::Png_Chunk("tRNS", std::string(6, '\0'));
    // A 12000 x 12000 palette of two colours with a tRNS of `alphas` alphas.
    const auto palette = [](bool interlaced, std::size_t alphas) {
        return test::Png_Header(12000, 12000, {3, 8, interlaced},
                                test::Png_Chunk("PLTE", std::string(6, '\0')) +
                                    test::Png_Chunk("tRNS", std::string(alphas, '\0')));
    };
    const struct {
        const char* what;
        std::string bytes;
        std::vector<std::string> holds;
        std::vector<std::string> never;
    } cases[] = {
        {"interlaced RGBA",
         test::Png_Header(8064, 6048, true),
         {"8064 x 6048 pixels: decoded", "as a PNG that is not interlaced"},
         {"JPEG"}},
        {"interlaced RGB with a transparent colour",
         test::Png_Header(6000, 6000, {2, 8, true}, clear_colour),
         {"6000 x 6000 pixels: decoded", "as a PNG that is not interlaced"},
         {"JPEG", "8 bits"}},
        {"interlaced RGBA of 16 bits",
         test::Png_Header(6000, 6000, {6, 16, true}),
         {"as a PNG that is not interlaced"},
         {"JPEG"}},
        {"interlaced RGB",
         test::Png_Header(8064, 6048, {2, 8, true}),
         {"8064 x 6048 pixels: decoded", "or as a JPEG"},
         {"transparent"}},
        {"RGB of 16 bits, not interlaced",
         test::Png_Header(6000, 6000, {2, 16}),
         {"6000 x 6000 pixels: decoded", "or as a JPEG"},
         {"interlaced", "8 bits"}},
        {"RGBA, not interlaced, past its kind's most pixels",
         test::Png_Header(30000, 30000),
         {"30000 x 30000 pixels, more than the 400 megapixels (20000 x 20000) KOLT decodes of a "
          "transparent PNG of 8 bits a channel that is not interlaced, as many as it decodes "
          "well within the time a picture may take, however busy"},
         {"memory", "MB", "JPEG"}},
        {"a BMP past the most pixels its reader reads",
         test::Bmp_Of_Kind({20000, 15000}, 1, 0),
         {"20000 x 15000 pixels, more than the 268 megapixels (16384 x 16384) KOLT decodes of a "
          "BMP, as many as its reader reads"},
         {"memory", "MB", "JPEG", "time"}},
        {"a GIF without a transparent colour",
         Claimed_Gif(6000, false),
         {"6000 x 6000 pixels: decoded", "or as a JPEG"},
         {"transparent", "interlaced"}},
        {"a GIF with a transparent colour",
         Claimed_Gif(6000, true),
         {"6000 x 6000 pixels: decoded", "as a PNG that is not interlaced"},
         {"JPEG"}},
        {"interlaced palette with a transparent colour",
         palette(true, 1),
         {"12000 x 12000 pixels: decoded", "as a PNG that is not interlaced"},
         {"JPEG"}},
        {"interlaced grey with a transparent grey",
         test::Png_Header(12000, 12000, {0, 8, true},
                          test::Png_Chunk("tRNS", std::string(2, '\0'))),
         {"12000 x 12000 pixels: decoded", "as a PNG that is not interlaced"},
         {"JPEG"}},
        // libpng drops a tRNS longer than its palette, and the picture is shown opaque.
        {"a palette whose tRNS is longer than it, not interlaced",
         palette(false, 3),
         {"12000 x 12000 pixels: decoded", "or as a JPEG"},
         {"interlaced"}},
        {"a GIF whose screen is larger than a picture may take",
         Lying_Gif(6000),
         {"takes more memory to decode than the 128 MB"},
         {"JPEG"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Setup_With_Checks setup("picture", c.bytes);
        QWidget view;  // the box's size on it
        view.resize(1024, 768);
        setup.checks.Set_View(&view);
        EXPECT_FALSE(setup.screen.Start_Experiment());
        const std::vector<std::string> alerts = setup.outside.alerts.Texts();
        ASSERT_EQ(alerts.size(), 1u);
        for (const std::string& words : c.holds)
            EXPECT_NE(alerts[0].find(words), std::string::npos) << words << ": " << alerts[0];
        for (const std::string& words : c.never)
            EXPECT_EQ(alerts[0].find(words), std::string::npos) << words << ": " << alerts[0];
    }
}

// A BMP of 1 bit a pixel whose header states `size`, its pixels cut short.
std::string Bmp_Claiming(QSize size) {
    std::string bmp = test::Bmp_Of_Kind({8, 8}, 1, 0);
    for (int i = 0; i < 4; ++i) {
        bmp[18 + i] = static_cast<char>((size.width() >> (8 * i)) & 0xFF);
        bmp[22 + i] = static_cast<char>((size.height() >> (8 * i)) & 0xFF);
    }
    return bmp;
}

// Each way of decoding a picture has its own bound on pixels (Picture_Kind_Bounds), checked from
// the header: a picture just past its kind's bound is refused at once, undecoded, named by its
// kind, and one at the bound is not refused for its pixels (these are headers whose pixels are
// cut short, or too large decoded whole: each is refused for that, in a moment).
TEST(Picture_Check, EachKindIsBoundInPixelsFromItsHeader) {
    test::Temp_Folder_Files folder;
    QWidget view;  // the blocks' picture box on a screen of 1920 x 1080
    view.resize(1920, 1080);
    const auto png = [](QSize size, const test::Png_Form& form, const std::string& chunks = {}) {
        return test::Png_Header(static_cast<std::uint32_t>(size.width()),
                                static_cast<std::uint32_t>(size.height()), form, chunks);
    };
    const std::string palette_clear = test::Png_Chunk("PLTE", std::string(6, '\0')) +
                                      test::Png_Chunk("tRNS", std::string(1, '\0'));
    const std::string grey_clear = test::Png_Chunk("tRNS", std::string(2, '\0'));
    using K = Picture_Kind;
    const struct {
        const char* what;
        K kind;
        std::function<std::string(QSize)> picture;
    } cases[] = {
        {"an opaque PNG of 8-bit RGB", K::Png_Rgb_Rows,
         [&](QSize s) {
             return png(s, {2, 8});
         }},
        {"a PNG of RGBA", K::Png_8_Bit_Rows,
         [&](QSize s) {
             return png(s, {6, 8});
         }},
        {"a PNG of greys with a transparent grey", K::Png_Palette_Rows,
         [&](QSize s) {
             return png(s, {0, 8}, grey_clear);
         }},
        {"a PNG of a palette with a transparent colour", K::Png_Palette_Rows,
         [&](QSize s) {
             return png(s, {3, 8}, palette_clear);
         }},
        {"a PNG of 2-bit greys with a transparent grey", K::Png_Palette_Rows,
         [&](QSize s) {
             return png(s, {0, 2}, grey_clear);
         }},
        {"a PNG of RGBA of 16 bits", K::Png_16_Bit_Rows,
         [&](QSize s) {
             return png(s, {6, 16});
         }},
        {"an interlaced PNG of RGBA", K::Png_Whole,
         [&](QSize s) {
             return png(s, {6, 8, true});
         }},
        {"an opaque PNG of 1-bit greys", K::Png_Whole,
         [&](QSize s) {
             return png(s, {0, 1});
         }},
        {"a JPEG", K::Jpeg,
         [](QSize s) { return test::Flat_Jpeg(s.width(), 8, false).substr(0, 300); }},
        {"a BMP", K::Bmp, Bmp_Claiming},
        {"an XBM", K::Xbm,
         [](QSize s) {
             return "#define x_width " + std::to_string(s.width()) + "\n#define x_height " +
                    std::to_string(s.height()) + "\nstatic unsigned char x_bits[] = {0x00};\n";
         }},
    };
    using O = Picture_Outcome;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto side = static_cast<int>(Bound_Of(c.kind).Side);
        for (const bool past : {false, true}) {
            const QSize size(side, side + (past ? 1 : 0));
            std::string bytes = c.picture(size);
            // A JPEG's frame states its size in 16-bit words, after its marker and length.
            if (c.kind == K::Jpeg) {
                const std::size_t frame = bytes.find("\xff\xc0") + 5;
                for (const auto& [at, value] :
                     {std::pair{frame, size.height()}, std::pair{frame + 2, size.width()}}) {
                    bytes[at] = static_cast<char>(value >> 8);
                    bytes[at + 1] = static_cast<char>(value & 0xFF);
                }
            }
            const fs::path file = folder.Folder() / "picture";
            std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
            Stimulus_Pictures held;
            Qt_Picture_Check check(held, Picture_Check_Ms * 20);
            check.Set_View(&view);
            const std::vector<Picture_Result> results = check.Try({file.string()});
            ASSERT_EQ(results.size(), 1u);
            const Picture_Result& r = results[0];
            EXPECT_EQ(r.Outcome == O::Too_Many_Pixels, past) << static_cast<int>(r.Outcome);
            EXPECT_NE(r.Outcome, O::Shown);
            if (!past) continue;
            EXPECT_EQ(r.Kind, c.kind);
            EXPECT_EQ(QSize(static_cast<int>(r.Width), static_cast<int>(r.Height)), size);
            EXPECT_EQ(check.Decodings(), 0);
        }
    }
}

// Tries `path` in a check played by a shell script: it says "ready", reads the path, then runs
// `script`. The pictures it hands back go to `held`.
std::vector<Picture_Result> Try_In_Scripted_Check(const fs::path& path, const std::string& script,
                                                  int limit_ms, QWidget& view,
                                                  Stimulus_Pictures& held) {
    const fs::path file = path.parent_path() / "check.sh";
    std::ofstream(file) << "#!/bin/sh\necho ready\nread length\n" << script << "\n";
    fs::permissions(file, fs::perms::owner_all);
    Set_Check_Program(QString::fromStdString(file.string()));
    Qt_Picture_Check check(held, limit_ms);
    check.Set_View(&view);
    const auto results = check.Try({path.string()});
    Set_Check_Program({});
    return results;
}

// The program takes from a check only what it can check itself: a check that hands back pixels
// beyond the box's bound, says what it was not asked, ends before its answer, or writes a line
// without end (held whole, it would fill the memory), accepts nothing. (Each check here is a script
// that answers as told.)
TEST(Picture_Check, WhatACheckSaysIsTakenOnlyWithinItsBounds) {
    test::Temp_Folder_Files folder;
    const fs::path dir = folder.Folder();
    Write_Picture(dir / "plain.png", 16, 16);
    QWidget view;
    view.resize(1024, 768);
    const std::string small_pixels = "printf 'pixels 1 1 4 4\\n\\377\\0\\0\\377'";
    const struct {
        const char* what;
        std::string says;  // after "ready", once it has read the path
        Picture_Outcome outcome;
        const char* reason;
    } cases[] = {
        {"a picture within the box", "echo 'shown 1 1 4 1'; " + small_pixels,
         Picture_Outcome::Shown, ""},
        {"pixels beyond the box", "echo 'shown 9 9 4 1'; echo 'pixels 5000 5000 4 20000'",
         Picture_Outcome::Not_Checked, Said_No_Picture},
        {"an unknown answer", "echo 'fine'", Picture_Outcome::Not_Checked, Said_No_Answer},
        {"an end before the pixels", "echo 'shown 1 1 4 1'; printf 'pixels 1 1 4 4\\n\\377'",
         Picture_Outcome::Not_Checked,
         "its checking process stopped while handing back the picture"},
        {"a line without end", "cat /dev/zero", Picture_Outcome::Not_Checked, Said_Too_Long_A_Line},
    };
    for (const auto& c : cases) {
        Stimulus_Pictures held;
        const auto results =
            Try_In_Scripted_Check(dir / "plain.png", c.says, Picture_Check_Ms * 20, view, held);
        ASSERT_EQ(results.size(), 1u) << c.what;
        EXPECT_EQ(results[0].Outcome, c.outcome) << c.what;
        EXPECT_EQ(results[0].Reason, c.reason) << c.what;
        EXPECT_EQ(held.Holds(QString::fromStdString((dir / "plain.png").string())),
                  c.outcome == Picture_Outcome::Shown)
            << c.what;
    }
}

// A check that has answered for its last picture is done: the answer is taken at once and the
// process ended, whether or not it exits (here it would write a file after its answer, were it
// not ended). One stopped by its clock while it hands a picture back is named as such: the
// picture came through, so it is not too slow. (Its limit there is 300 ms on the clock, far
// off for the one that answers.)
TEST(Picture_Check, ACheckIsDoneOnceItAnswered) {
    test::Temp_Folder_Files folder;
    const fs::path dir = folder.Folder();
    Write_Picture(dir / "plain.png", 16, 16);
    const fs::path later = dir / "later";
    QWidget view;
    view.resize(1024, 768);
    const struct {
        const char* what;
        std::string says;  // after "ready", once it has read the path
        int limit_ms;
        Picture_Outcome outcome;
        const char* reason;
    } cases[] = {
        {"answered, then busy", "echo 'shown 1 1 4 1'; printf 'pixels 1 1 4 4\\n\\377\\0\\0\\377'",
         Picture_Check_Ms * 20, Picture_Outcome::Shown, ""},
        {"stopped on its way back", "echo 'shown 1 1 4 1'; printf 'pixels 1 1 4 4\\n\\377'", 100,
         Picture_Outcome::Not_Checked,
         "its checking process stopped while handing back the picture"},
    };
    for (const auto& c : cases) {
        fs::remove(later);
        Stimulus_Pictures held;
        const auto results = Try_In_Scripted_Check(
            dir / "plain.png",
            c.says + "\nsleep 2 </dev/null >/dev/null 2>&1\ntouch '" + later.string() + "'",
            c.limit_ms, view, held);
        ASSERT_EQ(results.size(), 1u) << c.what;
        EXPECT_EQ(results[0].Outcome, c.outcome) << c.what;
        EXPECT_EQ(results[0].Reason, c.reason) << c.what;
        EXPECT_FALSE(fs::exists(later)) << c.what;
    }
}

// When no check can run (the program's file is gone and nothing starts), nothing is known
// about the file: the check says it could not check, and why.
TEST(Picture_Check, NoProgramToStartIsNoCheck) {
    test::Temp_Folder_Files folder;
    Write_Picture(folder.Folder() / "plain.png", 16, 16);
    Set_Check_Program("/nonexistent/kolt");
    Stimulus_Pictures held;
    Qt_Picture_Check check(held);
    const auto pictures = check.Try({(folder.Folder() / "plain.png").string()});
    const Layout_Check_Result layout = Qt_Layout_Check().Try("<p>a</p>", true);
    Set_Check_Program({});
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].Outcome, Picture_Outcome::Not_Checked);
    EXPECT_TRUE(pictures[0].Reason.starts_with("its checking process could not start ("))
        << pictures[0].Reason;
    EXPECT_EQ(held.Files_Decoded(), 0);
    EXPECT_EQ(layout.Outcome, Layout_Check_Outcome::Failed);
    EXPECT_TRUE(layout.Reason.starts_with("its checking process could not start ("))
        << layout.Reason;
}

// A logo as most editors save one: 8-bit RGBA, not interlaced, a red disc whose transparent
// corners hold black.
QImage Red_Disc(int side) {
    QImage disc(side, side, QImage::Format_ARGB32);
    disc.fill(qRgba(0, 0, 0, 0));
    QPainter painter(&disc);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 0, 0));
    painter.drawEllipse(QRectF(0, 0, side, side));
    painter.end();
    return disc;
}

void Logo_Shows_The_Screen(const fs::path& logo);

// A stimulus picture's transparent pixels show the block screen behind its box, its own grey,
// as any picture on a screen does (they were made white, a white box on the grey screen), and a
// logo shrunk into the box has no rim darker than the screen at its edge (PNG's decoder scaled
// it on straight colours, mixing the black under its transparent pixels into its edge): every
// pixel of the box lies between the disc's colour and the screen's, channel by channel.
TEST(Picture_Check, ATransparentLogoShowsTheScreenAroundItsEdge) {
    test::Temp_Folder_Files folder;
    // As an editor exports it (8-bit RGBA, or 16), as a PNG optimiser keeps hard edges (RGB with
    // a transparent colour), and as one keeps two colours: 1 bit a pixel, its black or its white
    // transparent (each once shown as a white box).
    const QImage disc = Red_Disc(2000);
    const auto hard_disc = [&disc](int x, int y) {
        return qAlpha(disc.pixel(x, y)) < 128 ? qRgba(0, 0, 0, 0) : qRgb(255, 0, 0);
    };
    const auto disc_pixel = [&disc](int x, int y) { return disc.pixel(x, y); };
    const auto in_disc = [](int x, int y) {
        return (x - 1000) * (x - 1000) + (y - 1000) * (y - 1000) < 1000 * 1000;
    };
    const std::pair<const char*, std::string> logos[] = {
        {"logo.png", Written(disc, "png")},
        {"logo_16.png", test::Png_Of(disc.size(), {6, 16}, disc_pixel)},
        {"logo_keyed.png", test::Png_Of(disc.size(), {2, 8}, hard_disc)},
        {"logo_1bit.png", test::Two_Colour_Png({2000, 2000}, qRgb(255, 0, 0), in_disc)},
        {"logo_1bit_white.png",
         test::Two_Colour_Png({2000, 2000}, qRgb(255, 0, 0), in_disc, qRgb(255, 255, 255))},
    };
    for (const auto& [name, bytes] : logos) {
        SCOPED_TRACE(name);
        const fs::path logo = folder.Folder() / name;
        std::ofstream(logo, std::ios::binary) << bytes;
        Logo_Shows_The_Screen(logo);
    }
}

void Logo_Shows_The_Screen(const fs::path& logo) {
    Experiment_Settings settings = test::Block_Settings(6);
    settings.Word_Samples = 0;
    settings.Picture_Samples = 1;
    for (auto* list : {&settings.Sample1_Stimuli, &settings.Sample2_Stimuli})
        for (int k = 1; k <= 6; ++k) (*list)[static_cast<std::size_t>(k)] = logo.string();
    test::Block_Run run(settings);
    run.Open();
    Stimulus_Pictures session;
    Screen_View view(run.Screen(), &session);
    view.resize(1024, 768);
    Qt_Picture_Check check(session, Picture_Check_Ms * 20);  // its time is measured, not tested
    check.Set_View(&view);
    ASSERT_EQ(check.Try({logo.string()}).at(0).Outcome, Picture_Outcome::Shown);
    run.outside.display.on_present = [&view] { view.Sync(); };
    run.participant.Start_Block();
    ASSERT_TRUE(run.participant.Wait_For([&] { return run.participant.Showing_Trial(); }));
    run.outside.display.on_present = {};
    const QLabel* box = view.findChild<QLabel*>("Sample_Box");
    ASSERT_FALSE(box->pixmap().isNull());
    const QImage shot = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect area(box->mapTo(&view, box->contentsRect().topLeft()), box->contentsRect().size());
    const QRgb screen = shot.pixel(area.left() - 4, area.top() + 4);
    EXPECT_EQ(QColor(screen), view.palette().color(QPalette::Window));
    for (const QPoint corner :
         {area.topLeft(), area.topRight(), area.bottomLeft(), area.bottomRight()}) {
        EXPECT_EQ(shot.pixel(corner), screen) << corner.x() << "," << corner.y();
    }
    EXPECT_EQ(shot.pixel(area.center()), qRgb(255, 0, 0));
    // The disc has no green or blue: a rim shows in its red, below both the disc's and the
    // screen's.
    int darker = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qRed(shot.pixel(x, y)) < qRed(screen) - 2) ++darker;
    EXPECT_EQ(darker, 0);
}

// A drawing program's export at print size, on transparency, not interlaced: 8-bit RGBA, or
// grey and alpha; RGB with a transparent colour, as an optimiser keeps hard edges; RGBA of 16
// bits. Each passes START, shrunk a row at a time (decoded whole it took 4 bytes a pixel, 134
// MB and more, 8 at 16 bits, and was refused), and is shown in the boxes, and in an instruction
// file, as the whole picture shrunk on premultiplied colours shows on the screen behind it.
TEST(Picture_Check, PrintSizedTransparentDrawingsAreShown) {
    test::Temp_Folder_Files folder;
    const fs::path dir = folder.Folder();
    // An A4 page at 600 dpi, its lines navy on transparent black.
    QImage page = test::Line_Drawing(4961, 7016, 400, 12);
    page.setColorTable({qRgb(0, 0, 128), qRgba(0, 0, 0, 0)});
    std::ofstream(dir / "a4_600dpi.png", std::ios::binary)
        << Written(page.convertToFormat(QImage::Format_ARGB32), "png");
    page = {};
    // 36 megapixels: lines across a half-transparent red band, on transparent black.
    QImage square(6000, 6000, QImage::Format_ARGB32);
    square.fill(qRgba(0, 0, 0, 0));
    {
        QPainter painter(&square);
        painter.fillRect(QRect(0, 2000, 6000, 2000), QColor(255, 0, 0, 128));
        painter.setPen(QPen(QColor(0, 128, 0), 10));
        for (int x = 100; x < 6000; x += 500) painter.drawLine(x, 0, 6000 - x, 6000);
    }
    std::ofstream(dir / "rgba.png", std::ios::binary) << Written(square, "png");
    square = {};
    std::ofstream(dir / "grey_alpha.png", std::ios::binary)
        << test::Grey_Alpha_Png({6000, 6000}, [](int x, int y) {
               if (x % 500 < 10 || y % 500 < 10) return qRgba(0, 0, 0, 255);
               return y > 3000 ? qRgba(255, 255, 255, 100) : qRgba(0, 0, 0, 0);
           });
    // Lines across an opaque band, or a half-transparent one at 16 bits.
    const auto lines = [](int band_alpha) {
        return [band_alpha](int x, int y) {
            if ((x + y) % 500 < 12 || (x - y + 6000) % 500 < 12) return qRgb(0, 128, 0);
            return y >= 2000 && y < 4000 ? qRgba(255, 0, 0, band_alpha) : qRgba(0, 0, 0, 0);
        };
    };
    std::ofstream(dir / "keyed.png", std::ios::binary)
        << test::Png_Of({6000, 6000}, {2, 8}, lines(255));
    std::ofstream(dir / "rgba16.png", std::ios::binary)
        << test::Png_Of({6000, 6000}, {6, 16}, lines(128));
    QWidget view;
    view.resize(1024, 768);
    const QRgb screen = view.palette().color(QPalette::Window).rgb();
    const QSize box(std::lround(Block_Controls::Picture_Box_Width * 1024.0 / Screen_Width_Twips),
                    std::lround(Block_Controls::Picture_Box_Height * 768.0 / Screen_Height_Twips));
    // Its time is measured, not tested: each picture has a sanitizer's and a busy computer's room.
    Qt_Layout_Check layout(Layout_Check_Ms * 20, Layout_Check_Bytes, Instruction_Pictures_Ms * 20,
                           Picture_Check_Ms * 20);
    for (const auto& [name, natural] :
         {std::pair{"a4_600dpi.png", QSize(4961, 7016)}, std::pair{"rgba.png", QSize(6000, 6000)},
          std::pair{"grey_alpha.png", QSize(6000, 6000)}, std::pair{"keyed.png", QSize(6000, 6000)},
          std::pair{"rgba16.png", QSize(6000, 6000)}}) {
        const fs::path file = dir / name;
        Stimulus_Pictures held;
        Qt_Picture_Check check(held, Picture_Check_Ms * 20);  // its time is measured, not tested
        check.Set_View(&view);
        const Picture_Result r = check.Try({file.string()}).at(0);
        ASSERT_EQ(r.Outcome, Picture_Outcome::Shown) << name;
        EXPECT_EQ(QSize(static_cast<int>(r.Width), static_cast<int>(r.Height)), natural) << name;
        EXPECT_LT(r.Decoded_Bytes, 1u << 20) << name;
        held.Read_Ahead({file.string()}, QSize());
        const QImage shown = held.Find(QString::fromStdString(file.string()), QSize())->toImage();
        ASSERT_EQ(shown.size(), box) << name;
        const QImage whole = Whole(file);
        EXPECT_LE(Mean_Difference(Over(shown, screen), Reference(whole, screen, box)), 1.0) << name;
        const Layout_Check_Result text =
            layout.Try("<p><img src=\"" + file.string() + "\" width=300></p>", true);
        ASSERT_EQ(text.Outcome, Layout_Check_Outcome::Fits) << name << ": " << text.Reason;
        const auto pictures = std::dynamic_pointer_cast<const Shown_Pictures>(text.Pictures);
        ASSERT_NE(pictures, nullptr) << name;
        const Shown_Picture* drawn = pictures->Find(QString::fromStdString(file.string()));
        ASSERT_NE(drawn, nullptr) << name;
        const QImage in_text = drawn->Pixels.toImage();
        ASSERT_EQ(in_text.width(), 300) << name;
        EXPECT_LE(Mean_Difference(Over(in_text, qRgb(255, 255, 255)),
                                  Reference(whole, qRgb(255, 255, 255), in_text.size())),
                  1.0)
            << name;
    }
}

// A picture's transparent pixels show what its box stands on, in every format and at every
// depth: the block screen's colour in the box, the text's background in an instruction file,
// with its disc or its lines shown as the whole picture shrunk shows them there. A 1-bit picture
// whose light colour was the transparent one was put on white: a red disc saved as a 1-bit
// palette PNG with transparent white sat in a white box on the grey, and a page with transparent
// white paper was on white as a 1-bit PNG, on the grey as a GIF.
TEST(Picture_Check, TransparentPixelsShowWhatTheBoxStandsOnAtEveryDepth) {
    test::Temp_Folder_Files folder;
    const QImage page = test::Line_Drawing(400, 300);
    const auto disc = [](int x, int y) {
        return (x - 200) * (x - 200) + (y - 150) * (y - 150) < 100 * 100;
    };
    const QRgb red = qRgb(255, 0, 0);
    const struct {
        const char* name;
        std::string bytes;
        QPoint ink;  // in the picture, where it is not transparent
        QRgb ink_shown;
    } cases[] = {
        {"disc_1bit.png",
         test::Two_Colour_Png({400, 300}, red, disc, qRgb(255, 255, 255)),
         {200, 150},
         red},
        {"page_1bit.png", test::Mono_Png(page, test::Clear_Grey::White), {}, {}},
        {"page.gif", test::Mono_Gif(page, test::Clear_Grey::White), {}, {}},
    };
    QWidget view;
    view.resize(1024, 768);
    const QRgb screen = view.palette().color(QPalette::Window).rgb();
    ASSERT_LT(qGray(screen), 240);  // not white, which the paper would show
    const QPoint paper(5, 5);       // paper, or the disc's transparent ground
    for (const auto& c : cases) {
        const fs::path file = folder.Folder() / c.name;
        std::ofstream(file, std::ios::binary) << c.bytes;
        const QImage whole = Whole(file);
        ASSERT_EQ(qAlpha(whole.pixel(paper)), 0) << c.name;
        Stimulus_Pictures held;
        Qt_Picture_Check check(held, Picture_Check_Ms * 20);  // its time is measured, not tested
        check.Set_View(&view);
        ASSERT_EQ(check.Try({file.string()}).at(0).Outcome, Picture_Outcome::Shown) << c.name;
        held.Read_Ahead({file.string()}, QSize());
        const QImage boxed = held.Find(QString::fromStdString(file.string()), QSize())->toImage();
        const Layout_Check_Result text =
            Qt_Layout_Check(Layout_Check_Ms * 20)
                .Try("<p><img src=\"" + file.string() + "\" width=200></p>", true);
        ASSERT_EQ(text.Outcome, Layout_Check_Outcome::Fits) << c.name << ": " << text.Reason;
        const auto pictures = std::dynamic_pointer_cast<const Shown_Pictures>(text.Pictures);
        ASSERT_NE(pictures, nullptr) << c.name;
        const QImage in_text =
            pictures->Find(QString::fromStdString(file.string()))->Pixels.toImage();
        // In the box over the block screen; in the text over a background of the same grey.
        for (const auto& [where, shown] :
             {std::pair{"in its box", boxed}, std::pair{"in an instruction file", in_text}}) {
            const double scale = static_cast<double>(shown.width()) / page.width();
            EXPECT_EQ(qAlpha(shown.pixel((QPointF(paper) * scale).toPoint())), 0)
                << c.name << " " << where;
            const QImage over = Over(shown, screen);
            EXPECT_LE(Mean_Difference(over, Reference(whole, screen, shown.size())), 1.0)
                << c.name << " " << where;
            if (!c.ink.isNull()) {
                EXPECT_EQ(over.pixel((QPointF(c.ink) * scale).toPoint()), c.ink_shown)
                    << c.name << " " << where;
            }
        }
    }
}

// An XBM is shown as its file holds it, however long its lines, as the same 1-bit disc saved as
// a PNG is shown, within a level: at 150 values a line (900 characters), its array on one line
// and its whole file on one line, as Qt's writer writes it too. (Qt's reader reads a line into
// a buffer of 300 characters and lost the values where it broke one: the disc was shown as
// diagonal stripes, and passed START.)
TEST(Picture_Check, AnXbmIsShownAsItsFileHoldsIt) {
    test::Temp_Folder_Files folder;
    QImage disc(1200, 1200, QImage::Format_Mono);
    disc.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    for (int y = 0; y < 1200; ++y)
        for (int x = 0; x < 1200; ++x)
            disc.setPixel(x, y, (x - 600) * (x - 600) + (y - 600) * (y - 600) < 500 * 500 ? 0 : 1);
    QWidget view;
    view.resize(1024, 768);
    const auto shown = [&](const char* name, const std::string& bytes) {
        const fs::path file = folder.Folder() / name;
        std::ofstream(file, std::ios::binary) << bytes;
        Stimulus_Pictures held;
        Qt_Picture_Check check(held, Picture_Check_Ms * 20);  // its time is measured, not tested
        check.Set_View(&view);
        const Picture_Result r = check.Try({file.string()}).at(0);
        EXPECT_EQ(r.Outcome, Picture_Outcome::Shown) << name;
        EXPECT_EQ(QSize(static_cast<int>(r.Width), static_cast<int>(r.Height)), QSize(1200, 1200))
            << name;
        held.Read_Ahead({file.string()}, QSize());
        const std::optional<QPixmap> pixmap =
            held.Find(QString::fromStdString(file.string()), QSize());
        return pixmap ? pixmap->toImage() : QImage();
    };
    const QImage reference = shown("disc.png", test::Mono_Png(disc, test::Clear_Grey::None));
    ASSERT_FALSE(reference.isNull());
    for (const auto& [name, bytes] : {std::pair{"qt.xbm", Written(disc, "xbm")},
                                      std::pair{"150_a_line.xbm", test::Xbm(disc, 150)},
                                      std::pair{"array_on_one_line.xbm", test::Xbm(disc, 0)},
                                      std::pair{"one_line.xbm", test::Xbm(disc, -1)}}) {
        const QImage xbm = shown(name, bytes);
        ASSERT_EQ(xbm.size(), reference.size()) << name;
        EXPECT_LE(test::Most_Difference(xbm, reference), 1) << name;
    }
    // Refused by name as damaged: an XBM cut in its array, one whose array closes before its
    // last row, and one whose sides are defines of other names (Qt's reader takes any two); and
    // as of too many pixels, from its defines, one of 60000 x 60000 (450 MB in 1 bit a pixel).
    std::string unnamed = test::Xbm(disc, 150);
    for (const char* side : {"disc_width", "disc_height"})
        unnamed.replace(unnamed.find(side), std::strlen(side), "side");
    std::string short_array = test::Xbm(disc, 150);
    short_array.erase(short_array.rfind(",", short_array.size() - 1000), 990);
    using O = Picture_Outcome;
    for (const auto& [name, bytes, outcome] :
         {std::tuple{"cut.xbm", test::Cut(test::Xbm(disc, 150), 0.6), O::Not_Decoded},
          std::tuple{"short.xbm", short_array, O::Not_Decoded},
          std::tuple{"unnamed.xbm", unnamed, O::Not_Decoded},
          std::tuple{"huge.xbm",
                     std::string("#define huge_width 60000\n#define huge_height 60000\n"
                                 "static char huge_bits[] = { 0x00 };\n"),
                     O::Too_Many_Pixels}}) {
        const fs::path file = folder.Folder() / name;
        std::ofstream(file, std::ios::binary) << bytes;
        Stimulus_Pictures held;
        Qt_Picture_Check check(held, Picture_Check_Ms * 20);
        check.Set_View(&view);
        const Picture_Result r = check.Try({file.string()}).at(0);
        EXPECT_EQ(r.Outcome, outcome) << name;
        if (outcome == O::Too_Large) {
            EXPECT_EQ(QSize(static_cast<int>(r.Width), static_cast<int>(r.Height)),
                      QSize(60000, 60000));
        }
    }
}

// The refusal of an instruction file's picture too large to decode quotes the largest picture
// decoded whole that it takes: one of that size, drawn small, gets past the bound (its header
// alone: it is refused as damaged), one a pixel larger each way does not. (It quoted 5000 x
// 5000 while 5700 x 5700 was shown.)
TEST(Picture_Check, AnInstructionFilesPictureBoundSaysWhatItHolds) {
    test::Temp_Folder_Files folder;
    const auto refusal = [&folder](QSize size) {
        const fs::path file = folder.Folder() / "header.png";
        std::ofstream(file, std::ios::binary)
            << test::Png_Header(static_cast<std::uint32_t>(size.width()),
                                static_cast<std::uint32_t>(size.height()), true);
        return Qt_Layout_Check(Layout_Check_Ms * 20)
            .Try("<p><img src=\"" + file.string() + "\" width=8></p>", true)
            .Reason;
    };
    const std::string too_large = "takes more memory to decode than a picture may";
    const std::string reason = refusal({8064, 6048});
    ASSERT_TRUE(reason.starts_with(too_large)) << reason;
    std::smatch most;
    ASSERT_TRUE(std::regex_search(reason, most, std::regex("(\\d+) x (\\d+) pixels at most")))
        << reason;
    const QSize largest(std::stoi(most[1]), std::stoi(most[2]));
    EXPECT_TRUE(refusal(largest).starts_with("could not be decoded")) << refusal(largest);
    EXPECT_TRUE(refusal(largest + QSize(1, 1)).starts_with(too_large));
    // Past the most pixels any picture may have, that is its reason, whatever it would take.
    EXPECT_TRUE(refusal({30000, 30001})
                    .starts_with("has more pixels than KOLT decodes of an interlaced PNG, or an "
                                 "opaque one of greys, a palette or 16 bits (625 megapixels, "
                                 "25000 x 25000: as many as it decodes well within the time"))
        << refusal({30000, 30001});
}

}  // namespace
}  // namespace kolt
