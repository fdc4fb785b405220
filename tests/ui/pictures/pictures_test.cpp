// Pictures decoded within a bound, turned upright and fitted to the size they are shown at.
#include "ui/pictures/pictures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <string>
#include <vector>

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

// The picture as it shows on a screen of `screen`: each premultiplied colour, and what its
// alpha leaves of the screen's.
QImage On_Screen(const QImage& picture, QRgb screen) {
    QImage shown(picture.size(), QImage::Format_RGB32);
    shown.fill(screen);
    QPainter painter(&shown);
    painter.drawImage(0, 0, picture);
    return shown;
}

// A picture's transparent pixels show what is behind it, at every depth and in every format,
// whichever of its colours is the transparent one; an opaque picture, 1-bit or not, keeps its
// own. A 1-bit picture was once put on white where its light colour was the transparent one:
// a red disc whose white ground was saved transparent sat in a white box on the grey screen,
// and one page with transparent white paper was on white as a 1-bit PNG and on the grey as a
// GIF. At its own size (its colour table's transparency) and shrunk.
TEST(Pictures, TransparentPixelsShowTheScreenAtEveryDepth) {
    const QRgb screen = qRgb(160, 160, 160);
    const QRgb red = qRgb(255, 0, 0);
    const QRgb black = qRgb(0, 0, 0);
    const QRgb white = qRgb(255, 255, 255);
    const QImage page = test::Line_Drawing(160, 120, 40, 4);
    QImage light_drawing = page;
    light_drawing.invertPixels();  // white lines on black
    const auto disc = [](int x, int y) {
        return (x - 80) * (x - 80) + (y - 60) * (y - 60) < 50 * 50;
    };
    const std::string red_on_clear_white = test::Two_Colour_Png({160, 120}, red, disc, white);
    const std::string red_on_clear_black = test::Two_Colour_Png({160, 120}, red, disc);
    const QPoint on_disc(80, 60);
    const QPoint on_line(22, 5);
    const struct {
        const char* what;
        std::string bytes;
        int bits;          // as its decoder gives it
        bool transparent;  // its ground, around the disc or the lines
        QPoint ink;
        QRgb ink_shown;
    } cases[] = {
        {"a red disc, its white transparent", red_on_clear_white, 1, true, on_disc, red},
        {"a page, its white paper transparent", test::Mono_Png(page, test::Clear_Grey::White), 1,
         true, on_line, black},
        {"the page as a GIF, its white transparent", test::Mono_Gif(page, test::Clear_Grey::White),
         32, true, on_line, black},
        {"a red disc, its black transparent", red_on_clear_black, 1, true, on_disc, red},
        {"white lines on transparent black", test::Mono_Png(light_drawing, test::Clear_Grey::Black),
         1, true, on_line, white},
        {"an opaque page", test::Mono_Png(page, test::Clear_Grey::None), 1, false, on_line, black},
    };
    for (const auto& c : cases) {
        const QByteArray bytes = QByteArray::fromStdString(c.bytes);
        ASSERT_EQ(Decode_Within(bytes, Max_Decoded_Picture_Bytes).depth(), c.bits) << c.what;
        for (const QSize size : {QSize(), QSize(80, 60)}) {
            const QImage decoded =
                Decode_Within(bytes, Max_Decoded_Picture_Bytes, size, nullptr, Fit::Shrink);
            const QImage shown = On_Screen(decoded, screen);
            const int scale = size.isValid() ? 2 : 1;
            EXPECT_EQ(shown.pixel(QPoint(2, 2) / scale), c.transparent ? screen : white)
                << c.what << " " << scale;
            // Shrunk, a line 4 pixels wide keeps 2 of its own.
            EXPECT_TRUE(Near(shown.pixel(c.ink / scale), c.ink_shown)) << c.what << " " << scale;
        }
    }
}

// A transparent PNG that is not interlaced, of any kind (RGBA or grey and alpha of 8 or 16 bits,
// RGB or grey with a transparent colour, a palette with transparency), is shrunk a row at a
// time: it takes a few of its rows beside the picture shrunk, not four bytes a pixel of its
// whole (a print-sized drawing on transparency was refused for that; a palette's took a byte a
// pixel), and shows what shrinking the whole picture on premultiplied colours gives, within a
// level. The same pixels in the same form interlaced, which Qt's reader decodes whole, are that
// reference: of 8 bits a sample where the form's are 16 (they hold 8-bit levels), as Qt's reader
// garbles a 16-bit RGB picture with a transparent colour (its pixels taken for RGBA ones).
TEST(Pictures, TransparentPngsAreShrunkARowAtATime) {
    // Smooth: every alpha, as a drawing program exports; hard: each pixel opaque or transparent,
    // as a transparent colour keeps it; few: three colours, one half transparent, for a palette;
    // two: lines on transparency, for 1 bit a pixel.
    const auto drawing = [](bool smooth, int band_alpha) {
        QImage image(600, 400, QImage::Format_ARGB32);
        image.fill(qRgba(0, 0, 0, 0));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, smooth);
        painter.fillRect(QRect(0, 200, 600, 100), QColor(255, 0, 0, band_alpha));
        painter.setPen(QPen(QColor(0, 0, 160), 3));
        for (int x = 10; x < 600; x += 37) painter.drawLine(x, 0, 600 - x, 400);
        return image;
    };
    const auto grey = [](const QImage& image) {
        QImage out(image.size(), QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                out.setPixel(x, y, qRgba(qGray(p), qGray(p), qGray(p), qAlpha(p)));
            }
        return out;
    };
    const QImage smooth = drawing(true, 128);
    const QImage hard = drawing(false, 255);
    const QImage few = drawing(false, 128);
    const QImage two = drawing(false, 0);
    const struct {
        const char* what;
        test::Png_Form form;
        QImage pixels;
    } cases[] = {
        {"RGBA", {6, 8}, smooth},
        {"grey and alpha", {4, 8}, grey(smooth)},
        {"RGBA of 16 bits", {6, 16}, smooth},
        {"grey and alpha of 16 bits", {4, 16}, grey(smooth)},
        {"RGB, a transparent colour", {2, 8}, hard},
        {"RGB of 16 bits, a transparent colour", {2, 16}, hard},
        {"grey, a transparent grey", {0, 8}, grey(hard)},
        {"grey of 4 bits, a transparent grey", {0, 4}, grey(hard)},
        {"palette with transparency", {3, 8}, few},
        {"palette of 2 bits with transparency", {3, 2}, few},
        {"palette of 1 bit with transparency", {3, 1}, two},
        {"grey of 1 bit, a transparent grey", {0, 1}, grey(two)},
    };
    const QSize box(97, 61);
    for (const auto& c : cases) {
        const auto pixel = [&c](int x, int y) { return c.pixels.pixel(x, y); };
        const std::string png = test::Png_Of(c.pixels.size(), c.form, pixel);
        const std::string interlaced = test::Png_Of(
            c.pixels.size(), {c.form.Colour_Type, std::min(c.form.Bit_Depth, 8), true}, pixel);
        ASSERT_FALSE(png.empty()) << c.what;
        // As Qt's writer writes it too, its rows filtered.
        std::vector<std::string> files = {png};
        if (c.form.Colour_Type == 6 && c.form.Bit_Depth == 8)
            files.push_back(Written(c.pixels, "png"));
        for (const std::string& file : files)
            for (const Fit fit : {Fit::Shrink, Fit::Stretch}) {
                Decoding decoding;
                const QImage shrunk = Decode_Within(QByteArray::fromStdString(file),
                                                    Max_Decoded_Picture_Bytes, box, &decoding, fit);
                ASSERT_EQ(shrunk.size(), box) << c.what;
                EXPECT_LT(decoding.Decoded_Bytes, 600u * 4 * 8 + 97 * 61 * 4) << c.what;
                Decoding whole_decoding;
                const QImage whole =
                    Decode_Within(QByteArray::fromStdString(interlaced), Max_Decoded_Picture_Bytes,
                                  box, &whole_decoding, fit);
                ASSERT_EQ(whole.size(), box) << c.what;
                // Decoded whole, in its own pixels of a byte or more.
                ASSERT_GE(whole_decoding.Decoded_Bytes, 600u * 400) << c.what;
                EXPECT_LE(test::Most_Difference(shrunk, whole), 1) << c.what;
                // Its transparency kept: the corner, transparent in every form, shows through.
                EXPECT_EQ(qAlpha(shrunk.pixel(0, box.height() - 1)), 0) << c.what;
            }
    }
}

// A 16-bit RGB PNG with a transparent colour shows its pixels as the same pixels saved as 8-bit
// RGBA do, within a level, interlaced or not, shrunk, enlarged or at its own size. (Qt's reader
// gives it in 64-bit pixels that it fills with 48-bit ones: stripes, wherever it was not read by
// rows.) Interlaced, libpng holds it whole, which is counted.
TEST(Pictures, SixteenBitRgbWithATransparentColourShowsItsPixels) {
    const auto drawing = [](QSize size) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(qRgba(0, 0, 0, 0));
        QPainter painter(&image);
        painter.fillRect(QRect(0, size.height() / 2, size.width(), size.height() / 4),
                         QColor(255, 0, 0));
        painter.setPen(QPen(QColor(0, 0, 160), 3));
        for (int x = 5; x < size.width(); x += 17)
            painter.drawLine(x, 0, size.width() - x, size.height());
        return image;
    };
    const struct {
        const char* what;
        QSize own;
        QSize box;  // none: its own size
        bool interlaced;
    } cases[] = {
        {"shrunk", {600, 400}, {97, 61}, false},
        {"shrunk, interlaced", {600, 400}, {97, 61}, true},
        {"enlarged", {60, 40}, {97, 61}, false},
        {"enlarged, interlaced", {60, 40}, {97, 61}, true},
        {"at its own size", {60, 40}, {}, false},
        {"at its own size, interlaced", {60, 40}, {}, true},
    };
    for (const auto& c : cases) {
        const QImage pixels = drawing(c.own);
        const auto pixel = [&pixels](int x, int y) { return pixels.pixel(x, y); };
        const QByteArray keyed =
            QByteArray::fromStdString(test::Png_Of(c.own, {2, 16, c.interlaced}, pixel));
        const QByteArray rgba = QByteArray::fromStdString(test::Png_Of(c.own, {6, 8}, pixel));
        Decoding decoding;
        const QImage shown = Decode_Within(keyed, Max_Decoded_Picture_Bytes, c.box, &decoding);
        const QImage reference = Decode_Within(rgba, Max_Decoded_Picture_Bytes, c.box);
        const QSize size = c.box.isValid() ? c.box : c.own;
        ASSERT_EQ(shown.size(), size) << c.what;
        ASSERT_EQ(reference.size(), size) << c.what;
        EXPECT_LE(test::Most_Difference(shown, reference), 1) << c.what;
        EXPECT_TRUE(decoding.Transparent) << c.what;
        if (c.interlaced) {
            EXPECT_GE(decoding.Decoded_Bytes,
                      static_cast<std::uint64_t>(c.own.width() * c.own.height() +
                                                 size.width() * size.height()) *
                          4)
                << c.what;
        }
    }
}

}  // namespace
}  // namespace kolt
