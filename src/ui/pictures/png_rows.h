// A PNG read a row at a time through libpng, for the kinds Qt's reader gives only whole (or
// scales on straight colours, or garbles): each row handed on as it is decoded, so that a
// print-sized drawing takes a few of its rows, not four bytes a pixel of its whole.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QRgb>
#include <QSize>
#include <cstdint>
#include <functional>

namespace kolt {

// What a PNG's header and the chunks before its pixels say of it, as libpng reads them.
struct Png_Kind {
    bool Png = false;  // libpng read its header; none of the rest is known without it
    QSize Size;
    int Bit_Depth = 0;         // of each sample: 1, 2, 4, 8 or 16
    int Pixel_Bits = 0;        // of each pixel as stored: its samples' bits together
    bool Transparent = false;  // an alpha channel, or a transparent colour (a tRNS chunk)
    bool Interlaced = false;
    bool Palette = false;  // its pixels are indices into a palette
    // An RGB one's transparent colour, as its tRNS states it; -1 without one.
    int Clear_Red = -1;
    int Clear_Green = -1;
    int Clear_Blue = -1;
};
Png_Kind Png_Kind_Of(const QByteArray& bytes);

// A row of `width` pixels of 8-bit red, green, blue and alpha into premultiplied 32-bit pixels,
// each as qPremultiply makes it, a few pixels at a time.
void Premultiply_Row(const unsigned char* samples, QRgb* line, int width);

// What reading a PNG of the kind by rows takes: libpng's row and the one before it (4 bytes a
// pixel as its transforms make them, 8 where its samples are 16 bits), two rows of 32-bit
// pixels, and an interlaced one's whole picture at 4 bytes a pixel.
std::uint64_t Png_Row_Reader_Bytes(const Png_Kind& kind);

// Reads the PNG's rows, top to bottom, into `take`, each `kind.Size.width()` pixels of
// premultiplied 32-bit colour, whatever the PNG's kind: its palette or greys as colours, its
// transparent colour as transparent, 16 bits a sample rounded to 8. RGBA, grey and alpha, and RGB
// with a transparent colour, of 8 bits a sample and not interlaced, have their rows read from
// the file (Read_Png_Filtered_Rows), the same samples as libpng's, in about the time of their
// plainest filter; any other kind's libpng reads. An interlaced one is held
// whole until its last pass, whose rows are then handed on as it completes them. False where
// libpng stopped on the file (damaged, cut short, not what its header said) or it is not of
// the kind's size and interlacing (Png_Kind_Of).
bool Read_Png_Rows(const QByteArray& bytes, const Png_Kind& kind,
                   const std::function<void(const QRgb*)>& take);

// A PNG of 8-bit RGB that is not interlaced, of the kind, shrunk to `to` (no side larger than
// its own) as Qt's reader shrinks one it reads into a smaller size: each sample the integer mean
// of the rows, then the columns, it covers, each weighed by how much of it it covers, summed in
// the same order, so the same pixels in RGB32. Its rows are read from its file
// (Read_Png_Filtered_Rows), as far as its end chunk as Qt's reader reads it, at a fraction of
// libpng's time for the slowest filters. Null where its file stopped the reading, or it is of
// another kind.
QImage Read_Png_Rgb_Shrunk(const QByteArray& bytes, const Png_Kind& kind, QSize to);

}  // namespace kolt
