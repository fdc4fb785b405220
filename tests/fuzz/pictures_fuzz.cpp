// A picture's file of any bytes, as the program reads what a researcher names: its header's
// size, and its decoding within a bound, which first walks the file's structure (a JPEG's
// segments, a BMP's rows or runs, a GIF's blocks, an XBM's array) to tell a whole file from one
// cut short. The first byte picks the box it is fitted to and how.
#include <QByteArray>
#include <QCoreApplication>
#include <QSize>
#include <cstddef>
#include <cstdint>

#include "ui/pictures/pictures.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Qt's image readers for JPEG and GIF are plugins, found through the application.
    static QCoreApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const unsigned char choice = data[0];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1),
                           static_cast<qsizetype>(size - 1));
    (void)kolt::Upright_Size(bytes);
    const QSize box = (choice & 1) ? QSize(1 + (choice >> 4), 1 + ((choice >> 1) & 7)) : QSize();
    const kolt::Fit fit = (choice & 2) ? kolt::Fit::Shrink : kolt::Fit::Stretch;
    kolt::Decoding decoding;
    // A bound of a few megabytes keeps each decoding short, as the walk comes before it.
    (void)kolt::Decode_Within(bytes, 4 * 1024 * 1024, box, &decoding, fit);
    return 0;
}
