// Pictures decoded within a bound, turned upright and fitted to the size they are shown at.
#include "ui/pictures/pictures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <string>

#include "platform/picture_check.h"
#include "ui/pictures/picture_files.h"

namespace kolt {
namespace {

using test::Averaged;
using test::Jpeg_With_Orientation;
using test::Mean_Difference;
using test::Near;
using test::Palette_Of;
using test::Photo;
using test::Stored_On_Its_Side;
using test::Written;

// An instruction file's picture is laid out by its size upright, read from its first bytes, and
// decoded upright at the size it is drawn, as a stimulus is (every orientation that turns it a
// quarter, 5 to 8, swaps its sides; the others keep them).
TEST(Pictures, TurnedUprightAsTheirOrientationSays) {
    const QImage stored = Stored_On_Its_Side(160, 120);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const QByteArray bytes =
            QByteArray::fromStdString(Jpeg_With_Orientation(stored, orientation));
        const QSize upright = orientation >= 5 ? QSize(120, 160) : QSize(160, 120);
        EXPECT_EQ(Upright_Size(bytes), upright) << orientation;
        // Its header alone, cut at the start of its first scan.
        EXPECT_EQ(Upright_Size(bytes.left(bytes.indexOf("\xff\xda") + 16)), upright) << orientation;
        for (const QSize drawn : {QSize(), upright / 2}) {
            const QImage image = Decode_Within(bytes, Max_Decoded_Picture_Bytes, drawn);
            EXPECT_EQ(image.size(), drawn.isValid() ? drawn : upright) << orientation;
        }
    }
    const QImage turned = Decode_Within(QByteArray::fromStdString(Jpeg_With_Orientation(stored, 6)),
                                        Max_Decoded_Picture_Bytes, {60, 80});
    EXPECT_TRUE(Near(turned.pixel(30, 5), qRgb(255, 0, 0)));
    EXPECT_TRUE(Near(turned.pixel(55, 40), qRgb(0, 0, 255)));
    EXPECT_TRUE(Near(turned.pixel(10, 75), qRgb(255, 255, 255)));
    EXPECT_EQ(Upright_Size("no picture"), QSize());
}

// A picture of few colours (1 bit, a palette) shrunk to a box takes the shades between its
// colours, as the same picture in 24 bits does: a line drawing's thin lines stay lines of grey.
// (Scaled in its own format, its shades were dithered back to its colours: the lines broken into
// black dots, the edges of a palette picture speckled.) A BMP stored from the top down is the
// picture stored from the bottom up.
TEST(Pictures, FewColourPicturesAreScaledThroughTheirShades) {
    const QImage mono = test::Line_Drawing(400, 300);
    const QImage drawing = mono.convertToFormat(QImage::Format_RGB32);
    const QImage palette = Palette_Of(Photo(400, 300));
    const struct {
        const char* what;
        std::string bytes;
        QImage::Format read_as;  // as its decoder gives it
        QImage original;
    } cases[] = {
        {"a 1-bit PNG", Written(mono, "png"), QImage::Format_Mono, drawing},
        {"a 1-bit BMP", Written(mono, "bmp"), QImage::Format_Mono, drawing},
        {"a palette PNG", Written(palette, "png"), QImage::Format_Indexed8, palette},
        {"a palette BMP", Written(palette, "bmp"), QImage::Format_Indexed8, palette},
        {"a 1-bit BMP stored top down", test::Top_Down_Bmp(Written(mono, "bmp")),
         QImage::Format_Mono, drawing},
    };
    for (const auto& c : cases) {
        const QByteArray bytes = QByteArray::fromStdString(c.bytes);
        ASSERT_EQ(Decode_Within(bytes, Max_Decoded_Picture_Bytes).format(), c.read_as) << c.what;
        const QImage reference = Averaged(c.original, 4);
        const QImage full =
            Decode_Within(QByteArray::fromStdString(
                              Written(c.original.convertToFormat(QImage::Format_RGB32), "png")),
                          Max_Decoded_Picture_Bytes, {100, 75});
        const QImage decoded = Decode_Within(bytes, Max_Decoded_Picture_Bytes, {100, 75});
        ASSERT_EQ(decoded.size(), QSize(100, 75)) << c.what;
        EXPECT_LE(Mean_Difference(decoded, reference), Mean_Difference(full, reference) + 1)
            << c.what;
        if (c.original == drawing) {
            // Every line is a line of grey: as many grey pixels as the reference holds, nearly.
            EXPECT_GE(test::Grey_Pixels(decoded), test::Grey_Pixels(reference) * 9 / 10) << c.what;
        }
    }
    // A page scanned at 600 dpi, shown in a box or drawn in an instruction text, takes its
    // 1-bit pixels (4 MB), a band of rows and the picture shrunk: within 8 MB.
    Decoding page;
    const QImage shrunk = Decode_Within(
        QByteArray::fromStdString(Written(test::Line_Drawing(5100, 6600, 400, 12), "png")),
        8u << 20, {233, 249}, &page);
    EXPECT_EQ(shrunk.size(), QSize(233, 249));
    EXPECT_GT(page.Decoded_Bytes, 5100u * 6600 / 8);
    EXPECT_LT(page.Decoded_Bytes, 8u << 20);
    const std::string bottom_up = Written(Stored_On_Its_Side(160, 120), "bmp");
    const QByteArray top_down = QByteArray::fromStdString(test::Top_Down_Bmp(bottom_up));
    EXPECT_EQ(Upright_Size(top_down), QSize(160, 120));
    const QImage shown = Decode_Within(top_down, Max_Decoded_Picture_Bytes);
    EXPECT_EQ(shown,
              Decode_Within(QByteArray::fromStdString(bottom_up), Max_Decoded_Picture_Bytes));
    EXPECT_TRUE(Near(shown.pixel(100, 5), qRgb(0, 0, 255)));  // its top band, at its top
}

// The colour a premultiplied pixel shows on white: what its alpha leaves of white added.
int Red_Over_White(QRgb premultiplied) {
    return qRed(premultiplied) + 255 - qAlpha(premultiplied);
}

// A picture with transparency is shrunk on premultiplied colours on every path, its decoder's
// own included: the colour under a transparent pixel (black, as most editors save it) counts
// for nothing, and the edge between an opaque red half and a transparent half is half red,
// not dark. (PNG's decoder, asked for the size, scales an 8-bit picture on straight colours:
// its middle pixel over white came out 191, not 255.) Shrunk as a stimulus is, and stretched
// as an instruction file's picture is, in every form a researcher saves such a picture.
TEST(Pictures, ShrunkOnPremultipliedColours) {
    QImage half(64, 64, QImage::Format_ARGB32);
    half.fill(qRgba(0, 0, 0, 0));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 32; ++x) half.setPixel(x, y, qRgba(255, 0, 0, 255));
    QImage palette = half.convertToFormat(QImage::Format_Indexed8);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"an 8-bit RGBA PNG", Written(half, "png")},
        {"a 16-bit RGBA PNG", Written(half.convertToFormat(QImage::Format_RGBA64), "png")},
        {"a palette PNG with a transparent colour", Written(palette, "png")},
    };
    for (const auto& c : cases) {
        const QByteArray bytes = QByteArray::fromStdString(c.bytes);
        ASSERT_TRUE(Decode_Within(bytes, Max_Decoded_Picture_Bytes).hasAlphaChannel()) << c.what;
        for (const Fit fit : {Fit::Shrink, Fit::Stretch}) {
            QImage shrunk = Decode_Within(bytes, Max_Decoded_Picture_Bytes, {3, 1}, nullptr, fit);
            ASSERT_EQ(shrunk.size(), QSize(3, 1)) << c.what;
            shrunk.convertTo(QImage::Format_ARGB32_Premultiplied);
            EXPECT_EQ(Red_Over_White(shrunk.pixel(0, 0)), 255) << c.what;
            EXPECT_EQ(Red_Over_White(shrunk.pixel(1, 0)), 255) << c.what;
            EXPECT_NEAR(qAlpha(shrunk.pixel(1, 0)), 128, 1) << c.what;
            EXPECT_EQ(qAlpha(shrunk.pixel(2, 0)), 0) << c.what;
        }
    }
}

}  // namespace
}  // namespace kolt
