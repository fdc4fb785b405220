// The walks of picture files' byte structure: a whole file told from one cut short, in every
// format whose decoder fills what is missing without a word, and the kinds of JPEG and BMP a
// decoder does not read at all told from their headers.
#include "ui/pictures/picture_structure.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <cstddef>
#include <string>
#include <utility>

#include "platform/picture_check.h"
#include "ui/pictures/picture_files.h"
#include "ui/pictures/pictures.h"

namespace kolt {
namespace {

using test::Cut;
using test::Written;

// A file is whole as far as its format's structure goes; cut short at any of several places
// (inside its header, its pixels, its last bytes), it is not. What follows a JPEG's end marker
// (a motion photo's video) is no part of it; a GIF whose trailer is missing after a whole frame
// is whole.
TEST(Picture_Structure, AWholeFileIsToldFromOneCutShort) {
    const QImage photo = test::Photo(64, 48);
    const std::string jpeg = Written(photo, "jpeg");
    const std::string bmp = Written(photo, "bmp");
    const std::string runs = Written(photo.convertToFormat(QImage::Format_Indexed8), "bmp");
    const std::string gif = test::Gif({6, 4}, {4, 2}, 2, std::string(12, '\x40'),
                                      [](int x, int y) { return (x + y) % 4; });
    const std::string xbm = Written(photo.convertToFormat(QImage::Format_Mono), "xbm");
    const struct {
        const char* what;
        const char* format;
        std::string bytes;
        bool whole;
    } cases[] = {
        {"a JPEG", "jpeg", jpeg, true},
        {"a progressive JPEG", "jpeg", Written(photo, "jpeg", true), true},
        {"a motion photo", "jpeg", test::Motion_Photo(jpeg), true},
        {"a JPEG without its end marker", "jpeg", jpeg.substr(0, jpeg.size() - 2), false},
        {"a JPEG cut in its scan", "jpeg", Cut(jpeg, 0.6), false},
        {"a JPEG cut in its header", "jpeg", jpeg.substr(0, 200), false},
        {"a BMP", "bmp", bmp, true},
        {"a BMP stored top down", "bmp", test::Top_Down_Bmp(bmp), true},
        {"a BMP cut in its rows", "bmp", Cut(bmp, 0.6), false},
        {"a BMP one byte short", "bmp", bmp.substr(0, bmp.size() - 1), false},
        {"a BMP cut in its header", "bmp", bmp.substr(0, 20), false},
        {"a BMP of a palette", "bmp", runs, true},
        {"a GIF", "gif", gif, true},
        {"a GIF without its trailer", "gif", gif.substr(0, gif.size() - 1), true},
        {"a GIF cut in its frame", "gif", Cut(gif, 0.8), false},
        {"a GIF cut in its header", "gif", gif.substr(0, 10), false},
        {"an XBM", "xbm", xbm, true},
        {"an XBM cut in its array", "xbm", Cut(xbm, 0.6), false},
        {"a PNG cut short, left to its reader", "png", "\x89PNG\r\n\x1a\n", true},
    };
    for (const auto& c : cases) EXPECT_EQ(Cut_Short(c.format, c.bytes), !c.whole) << c.what;
}

// An XBM is read as its file holds it, however long its lines: the bits of each row, its first
// pixel the lowest bit, rows padded to bytes, into rows of any stride, as Qt's writer writes it,
// at 150 values a line (900 characters: Qt's reader, which reads a line into a buffer of 300,
// lost the values where it broke one, and showed a disc as stripes), its array on one line and
// its whole file on one line. Comments, a hot spot, values of one digit or in capitals, a comma
// after the last and line breaks of two characters are C as any XBM may be written.
TEST(Picture_Structure, AnXbmIsReadAsItsFileHoldsIt) {
    QImage mono(21, 7, QImage::Format_Mono);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 21; ++x) mono.setPixel(x, y, (x * y + x) % 3 == 0 ? 0 : 1);
    mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    constexpr std::ptrdiff_t stride = 5;  // 3 bytes a row, and 2 past them
    for (const auto& [what, bytes] :
         {std::pair{"Qt's writer's", Written(mono, "xbm")},
          std::pair{"150 values a line", test::Xbm(mono, 150)},
          std::pair{"its array on one line", test::Xbm(mono, 0)},
          std::pair{"its whole file on one line", test::Xbm(mono, -1)}}) {
        const Picture_Structure xbm(bytes);
        const Picture_Structure::Xbm_Size size = xbm.Xbm_Header();
        EXPECT_EQ(size.Width, 21) << what;
        EXPECT_EQ(size.Height, 7) << what;
        std::string rows(stride * 7, '\x5a');
        ASSERT_TRUE(xbm.Xbm_Bits(reinterpret_cast<unsigned char*>(rows.data()), stride)) << what;
        for (int y = 0; y < 7; ++y) {
            for (int x = 0; x < 21; ++x)
                EXPECT_EQ((rows[y * stride + x / 8] >> (x % 8) & 1) == 1,
                          mono.pixelIndex(x, y) == 0)
                    << what << " " << x << "," << y;
            EXPECT_EQ(rows.substr(y * stride + 3, 2), "\x5a\x5a") << what;  // past its row
        }
        EXPECT_FALSE(Cut_Short("xbm", bytes)) << what;
        EXPECT_TRUE(Cut_Short("xbm", Cut(bytes, 0.6))) << what;
    }
    const std::string head =
        "/* a tiny bitmap */\r\n#define tiny_width 10\r\n"
        "#define tiny_height 2\r\n#define tiny_x_hot 4\r\n"
        "#define tiny_y_hot 1\r\n// two bytes a row\r\n";
    const std::string tiny = head +
                             "static unsigned char tiny_bits[] = {\r\n 0x1, 0X0a,\r\n"
                             " /* its second row */ 0xFF, 0x3 , };\r\n";
    const Picture_Structure read(tiny);
    EXPECT_EQ(read.Xbm_Header().Width, 10);
    EXPECT_EQ(read.Xbm_Header().Height, 2);
    std::string rows(4, '\0');
    ASSERT_TRUE(read.Xbm_Bits(reinterpret_cast<unsigned char*>(rows.data()), 2));
    EXPECT_EQ(rows, std::string("\x01\x0a\xff\x03", 4));
    // Refused: fewer values than the picture's bytes, a value that is no byte, or no hex, two
    // values without a comma between, an X10 bitmap's array of 16-bit shorts.
    for (const char* array : {"static char tiny_bits[] = { 0x01, 0x0a, 0xff };",
                              "static char tiny_bits[] = { 0x01, 0x0a, 0xff, 0x0103 };",
                              "static char tiny_bits[] = { 0x01, 0x0a, 0xff, 0xg3 };",
                              "static char tiny_bits[] = { 0x01, 0x0a, 0xff 0x03 };",
                              "static short tiny_bits[] = { 0x0a01, 0x03ff };"}) {
        EXPECT_FALSE(Picture_Structure(head + array).Xbm_Bits(nullptr, 0)) << array;
        EXPECT_TRUE(Cut_Short("xbm", head + array)) << array;
    }
    // The largest sides a define may state, and an array far short of them.
    const Picture_Structure widest(
        "#define a_width 2147483647\n#define a_height 3\n"
        "static char a_bits[] = { 0x01 };");
    EXPECT_EQ(widest.Xbm_Header().Width, 2147483647);
    EXPECT_FALSE(widest.Xbm_Bits(nullptr, 0));
    // No XBM without both sides: none but for them, or one of 0.
    for (const std::string& other :
         {std::string("#define tiny_width 10\nstatic char tiny_bits[] = { 0x01 };"),
          std::string("#define tiny_width 0\n#define tiny_height 2\n"),
          std::string("\x89PNG\r\n\x1a\n"), std::string("/* XPM */\nstatic char* a[] = {};")}) {
        EXPECT_EQ(Picture_Structure(other).Xbm_Header().Width, 0) << other;
    }
}

// The kinds a reader does not read at all, however whole their files, are told from their
// headers: a JPEG of 12-bit samples or of a lossless frame; a BMP of colour masks with alpha, of
// 2 bits a pixel, with a JPEG inside or with a header of 56 bytes. A BMP of more pixels than its
// reader reads says how many; a header cut short is left to the walk of the whole file.
TEST(Picture_Structure, KindsAReaderDoesNotReadAreToldFromTheHeader) {
    const std::string jpeg = Written(test::Photo(64, 48), "jpeg");
    const std::size_t frame = jpeg.find("\xff\xc0");
    ASSERT_NE(frame, std::string::npos);
    std::string twelve_bits = jpeg;
    twelve_bits[frame + 4] = 12;
    std::string lossless = jpeg;
    lossless[frame + 1] = '\xc3';
    std::string progressive = jpeg;
    progressive[frame + 1] = '\xc2';
    EXPECT_TRUE(Picture_Structure(jpeg).Jpeg_Kind_Read());
    EXPECT_TRUE(Picture_Structure(progressive).Jpeg_Kind_Read());
    EXPECT_TRUE(Picture_Structure(jpeg.substr(0, frame + 3)).Jpeg_Kind_Read());
    EXPECT_FALSE(Picture_Structure(twelve_bits).Jpeg_Kind_Read());
    EXPECT_FALSE(Picture_Structure(lossless).Jpeg_Kind_Read());

    using Kind = Picture_Structure::Bmp_Kind;
    const struct {
        const char* what;
        std::string bytes;
        Kind kind;
    } cases[] = {
        {"colour masks", test::Bmp_Of_Kind({64, 48}, 32, 3), Kind::Read},
        {"8 bits in runs", test::Bmp_Of_Kind({64, 48}, 8, 1), Kind::Read},
        {"colour masks with alpha", test::Bmp_Of_Kind({64, 48}, 32, 6), Kind::Not_Read},
        {"2 bits a pixel", test::Bmp_Of_Kind({64, 48}, 2, 0), Kind::Not_Read},
        {"a JPEG inside", test::Bmp_Of_Kind({64, 48}, 0, 4), Kind::Not_Read},
        {"a header of 56 bytes", test::Bmp_Of_Kind({64, 48}, 32, 3, 56), Kind::Not_Read},
        {"4 bits in runs of 8", test::Bmp_Of_Kind({64, 48}, 4, 1), Kind::Not_Read},
        {"a header cut short", test::Bmp_Of_Kind({64, 48}, 32, 6).substr(0, 20), Kind::Read},
        {"20000 x 15000 pixels", test::Bmp_Of_Kind({20000, 15000}, 1, 0), Kind::Too_Many_Pixels},
    };
    for (const auto& c : cases) {
        const Picture_Structure::Bmp_Header header = Picture_Structure(c.bytes).Bmp_Header_Kind();
        EXPECT_EQ(header.Kind, c.kind) << c.what;
        if (c.kind == Kind::Too_Many_Pixels) {
            EXPECT_EQ(header.Width, 20000);
            EXPECT_EQ(header.Height, 15000);
        }
    }
}

// A GIF's or a PNG's transparency is told from its file as its decoder shows it: a GIF's by the
// graphic control extension before its first frame, the one shown (not a later frame's, not one
// whose flag is off); a PNG's by an alpha channel or a transparent colour of any kind, interlaced
// or not.
TEST(Picture_Structure, TransparencyIsToldAsTheDecoderShowsIt) {
    const std::string colours = std::string("\0\0\0\xff\xff\xff", 6) + std::string(6, '\0');
    const auto stripes = [](int x, int) { return x % 2; };
    const std::string opaque = test::Gif({6, 4}, {6, 4}, 2, colours, stripes);
    const std::string clear = test::Gif({6, 4}, {6, 4}, 2, colours, stripes, 1);
    constexpr std::size_t after_colours = 13 + 12;
    std::string flag_off = clear;
    flag_off[after_colours + 3] = '\0';
    const std::string comment_first = clear.substr(0, after_colours) +
                                      std::string(
                                          "!\xfe\x03"
                                          "abc\0",
                                          7) +
                                      clear.substr(after_colours);
    // A second frame, transparent, after an opaque first one.
    const std::string later_clear =
        opaque.substr(0, opaque.size() - 1) + clear.substr(after_colours);
    const auto pixel = [](int x, int y) {
        return x == 0 && y == 0 ? qRgba(0, 0, 0, 0) : qRgb(x * 40, y * 60, 90);
    };
    const auto png = [&pixel](int type, int depth, bool interlaced) {
        return test::Png_Of({6, 4}, {type, depth, interlaced}, pixel);
    };
    // Opaque, as Qt's writer writes them: no tRNS.
    const QImage photo = test::Photo(6, 4);
    const std::string rgb = Written(photo, "png");
    const std::string palette = Written(photo.convertToFormat(QImage::Format_Indexed8), "png");
    const std::string one_bit = Written(photo.convertToFormat(QImage::Format_Mono), "png");
    // The palette with a tRNS of `alphas` alphas after its PLTE,
    // or before it; libpng drops one longer than its palette, or before it.
    const std::size_t plte = palette.find("PLTE") - 4;
    const auto entries =
        static_cast<std::size_t>(static_cast<unsigned char>(palette[plte + 2]) * 256 +
                                 static_cast<unsigned char>(palette[plte + 3])) /
        3;
    const std::size_t after_plte = plte + 12 + entries * 3;
    const auto with_trns = [&](std::size_t alphas, bool before) {
        const std::size_t at = before ? plte : after_plte;
        return palette.substr(0, at) + test::Png_Chunk("tRNS", std::string(alphas, '\0')) +
               palette.substr(at);
    };
    const struct {
        const char* what;
        std::string bytes;
        bool transparent;
    } cases[] = {
        {"a GIF without a graphic control extension", opaque, false},
        {"a GIF with a transparent colour", clear, true},
        {"a GIF whose transparent colour's flag is off", flag_off, false},
        {"a GIF with a comment before its extension", comment_first, true},
        {"a GIF whose second frame has a transparent colour", later_clear, false},
        {"a PNG of RGBA", png(6, 8, false), true},
        {"a PNG of grey and alpha of 16 bits", png(4, 16, false), true},
        {"a PNG of RGB with a transparent colour", png(2, 8, false), true},
        {"an interlaced PNG of a palette with a transparent colour", png(3, 8, true), true},
        {"an interlaced PNG of greys with a transparent grey", png(0, 8, true), true},
        {"a PNG of RGB", rgb, false},
        {"a PNG of a palette", palette, false},
        {"a PNG of 1 bit", one_bit, false},
        {"a PNG of a palette with a tRNS for each colour", with_trns(entries, false), true},
        {"a PNG of a palette whose tRNS is longer than it", with_trns(entries + 1, false), false},
        {"a PNG of a palette whose tRNS comes before it", with_trns(entries, true), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bytes = QByteArray::fromStdString(c.bytes);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        const QImage shown = QImageReader(&buffer).read();
        ASSERT_FALSE(shown.isNull());
        EXPECT_EQ(shown.hasAlphaChannel(), c.transparent);
        const Picture_Structure structure(c.bytes);
        const bool gif = c.bytes.starts_with("GIF");
        EXPECT_EQ(gif ? structure.Gif_Transparent() : structure.Png_Transparent(), c.transparent);
        // Neither walk takes the other's format for its own.
        EXPECT_FALSE(gif ? structure.Png_Transparent() : structure.Gif_Transparent());
        // The answer of its check says so too, as it is shown.
        Decoding decoding;
        const QImage decoded =
            Decode_Within(bytes, Max_Decoded_Picture_Bytes, QSize(3, 2), &decoding, Fit::Shrink);
        ASSERT_FALSE(decoded.isNull());
        EXPECT_EQ(decoding.Transparent, c.transparent);
        // (Qt's reader gives every GIF with an alpha channel, used or not.)
        if (!gif) {
            EXPECT_EQ(decoded.hasAlphaChannel(), c.transparent);
        }
    }
}

}  // namespace
}  // namespace kolt
