// A picture's file of any bytes, as the program reads what a researcher names and shows it: its
// header's size, its decoding within a bound (which first walks the file's structure: a JPEG's
// segments, a BMP's rows or runs, a GIF's blocks, an XBM's array, to tell a whole file from one
// cut short), shrunk into the blocks' picture box at a real screen's size, or stretched as an
// instruction file's picture is drawn, and then shown as the box shows it: its transparency
// composited onto the screen's colour behind the box. The first byte picks the screen and how
// the picture is fitted.
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "block/block_screen_parameters.h"
#include "model/screen.h"
#include "ui/pictures/pictures.h"
#include "ui/pictures/stimulus_pictures.h"

namespace {

// The screens a lab shows its blocks on, from the smallest the program takes to 4K.
constexpr QSize Screens[] = {{1024, 768},  {1280, 720},  {1280, 1024}, {1366, 768},
                             {1600, 900},  {1920, 1080}, {1920, 1200}, {2560, 1440},
                             {3840, 2160}, {2048, 1536}, {1440, 900},  {1680, 1050},
                             {2560, 1600}, {3200, 1800}, {1360, 768},  {1280, 800}};

// The blocks' picture box on a screen, as the picture checks size it.
QSize Box_On(QSize screen) {
    const double scale = std::min(static_cast<double>(screen.width()) / kolt::Screen_Width_Twips,
                                  static_cast<double>(screen.height()) / kolt::Screen_Height_Twips);
    return {static_cast<int>(std::lround(kolt::Block_Controls::Picture_Box_Width * scale)),
            static_cast<int>(std::lround(kolt::Block_Controls::Picture_Box_Height * scale))};
}

// Each input stays well under 100 ms under the sanitizers: a picture of about half a megapixel
// at most is decoded and shrunk (what it takes counts the box's picture: 1.8 MB at 4K).
constexpr std::uint64_t Most_Decoded_Bytes = 3 * 1024 * 1024;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Qt's image readers for JPEG and GIF are plugins, found through the application; the box's
    // pixmaps need a platform (the script runs it offscreen).
    static QGuiApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const unsigned char choice = data[0];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1),
                           static_cast<qsizetype>(size - 1));
    (void)kolt::Upright_Size(bytes);
    const QSize box = Box_On(Screens[choice >> 4]);
    // A stimulus is shrunk into its box; an instruction file's picture is decoded at the size it
    // is drawn, stretched to it (here a quarter of the box, or the box).
    const kolt::Fit fit = (choice & 1) ? kolt::Fit::Stretch : kolt::Fit::Shrink;
    const QSize drawn = (choice & 2) ? box / 2 : box;
    kolt::Decoding decoding;
    QImage image = kolt::Decode_Within(bytes, Most_Decoded_Bytes, drawn, &decoding, fit);
    if (image.isNull()) return 0;
    // A picture comes back within what it may take, and within the box when shrunk into it.
    if (decoding.Decoded_Bytes > Most_Decoded_Bytes) std::abort();
    if (fit == kolt::Fit::Shrink &&
        (image.width() > drawn.width() || image.height() > drawn.height()))
        std::abort();
    if (fit == kolt::Fit::Stretch && image.size() != drawn) std::abort();
    // Shown as a block's box shows it: held, sized for the box, drawn over the screen's colour.
    kolt::Stimulus_Pictures held;
    const QString name = "picture";
    held.Hold(name, std::move(image));
    held.Read_Ahead({name.toStdString()}, box);
    const auto pixmap = held.Find(name, box);
    if (!pixmap || pixmap->size() != box) std::abort();
    QImage shown(box, QImage::Format_RGB32);
    shown.fill(QGuiApplication::palette().color(QPalette::Window));
    QPainter painter(&shown);
    painter.drawPixmap(0, 0, *pixmap);
    return 0;
}
