// Writes the picture fuzzer's seeds into the folder named: small pictures of every format whose
// structure the reader walks, as the picture tests make them byte by byte (JPEGs baseline and
// progressive, a motion photo, a GIF, BMPs bottom-up, top-down and of a palette, XBMs of short
// and long lines, PNGs of greys, of a logo's transparency, of a palette with a transparent colour
// and of a 1-bit page with transparent paper), each whole and cut short. The fuzzer's inputs
// start with a byte that picks the screen and the fitting.
#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "ui/pictures/picture_files.h"

namespace {

std::string Saved(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toStdString();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    QGuiApplication application(argc, argv);
    using namespace kolt::test;
    QImage drawing = Line_Drawing(48, 32);
    const std::string bmp = Saved(drawing.convertToFormat(QImage::Format_RGB32), "BMP");
    const std::string indexed =
        Saved(drawing.convertToFormat(QImage::Format_Indexed8).scaled(4, 2), "BMP");
    // A gradient whose every filter predicts something other than each sample, half clear.
    const auto filtered = [](int x, int y) {
        return qRgba((x * 3 + y) & 0xFF, (x + y * 5) & 0xFF, (x * y) & 0xFF, y < 210 ? 255 : x);
    };
    // A logo as editors save one: a disc, 8-bit RGBA, transparent black around it.
    QImage logo(40, 40, QImage::Format_ARGB32);
    logo.fill(0);
    {
        QPainter painter(&logo);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(200, 30, 30));
        painter.drawEllipse(QRectF(0, 0, 40, 40));
    }
    const std::vector<std::pair<std::string, std::string>> seeds = {
        {"jpeg", Flat_Jpeg(16, 8, false)},
        {"jpeg_progressive", Flat_Jpeg(16, 8, true)},
        {"jpeg_cmyk", Flat_Jpeg(8, 8, false, true)},
        {"motion_photo", Motion_Photo(Flat_Jpeg(8, 8, false))},
        {"gif", Gif(QSize(6, 4), QSize(4, 2), 2, std::string(12, '\x40'),
                    [](int x, int y) { return (x + y) % 4; })},
        {"bmp", bmp},
        {"bmp_top_down", Top_Down_Bmp(bmp)},
        {"bmp_indexed", indexed},
        {"xbm", Saved(drawing.convertToFormat(QImage::Format_Mono), "XBM")},
        // Lines longer than a reader's buffer of a line: 150 values a line, the file on one line.
        {"xbm_long_lines", Xbm(drawing, 150)},
        {"xbm_one_line", Xbm(drawing, -1)},
        {"png", Transparent_Png(4, 3)},
        {"png_logo", Saved(logo, "PNG")},
        {"png_palette_logo", Saved(logo.convertToFormat(QImage::Format_Indexed8), "PNG")},
        {"png_page", Mono_Png(Line_Drawing(48, 32), Clear_Grey::White)},
        // Larger than the box, so that it is read a row at a time: a grid on transparency.
        {"png_drawing_on_transparency", Grey_Alpha_Png(QSize(480, 400),
                                                       [](int x, int y) {
                                                           return x % 40 < 2 || y % 40 < 2
                                                                      ? qRgba(0, 0, 0, 255)
                                                                      : qRgba(0, 0, 0, 0);
                                                       })},
        // Larger than the box, every filter in turn row by row, in IDATs of 1000 bytes: rows
        // KOLT reads from the file itself, opaque RGB, RGBA and grey and alpha.
        {"png_rgb_filtered", Filtered_Png(QSize(400, 420), 3, {4, 3, 1, 2, 0}, filtered, 1000)},
        {"png_rgba_filtered", Filtered_Png(QSize(400, 420), 4, {4, 4, 3, 1, 2}, filtered, 1000)},
        {"png_grey_alpha_filtered",
         Filtered_Png(QSize(400, 420), 2, {4, 4, 3, 1, 2}, filtered, 1000)},
        // A two-colour logo as a PNG optimiser saves it: 1 bit, its black transparent.
        {"png_two_colour_logo",
         Two_Colour_Png(
             QSize(40, 40), qRgb(200, 30, 30),
             [](int x, int y) { return (x - 20) * (x - 20) + (y - 20) * (y - 20) < 400; })},
    };
    for (const auto& [name, bytes] : seeds) {
        for (const auto& [suffix, kept] :
             {std::pair{"", bytes}, std::pair{"_cut", Cut(bytes, 0.6)}}) {
            // The first byte: shrunk into the box at 1920 x 1080.
            std::ofstream(std::string(argv[1]) + "/" + name + suffix, std::ios::binary)
                << '\x50' << kept;
        }
    }
    return 0;
}
