// Picture files written byte by byte for the tests: the formats Qt cannot write (GIF), and
// JPEGs whose size on disk is far from what they take to decode; and the pictures the tests
// write through Qt's writers, and compare.
#pragma once

#include <QImage>
#include <QRgb>
#include <QSize>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kolt::test {

std::string Big_Endian(std::uint32_t value);
// A PNG chunk: its length, type, bytes and their CRC.
std::string Png_Chunk(const std::string& type, const std::string& data);
// How a PNG written byte by byte stores its pixels.
struct Png_Form {
    int Colour_Type = 6;      // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
    int Bit_Depth = 8;        // of each sample: 1, 2, 4, 8 or 16 (a palette's at most 8)
    bool Interlaced = false;  // in the seven passes of Adam7
};
// A PNG of a few dozen bytes whose header claims width x height pixels of 8-bit RGBA (interlaced
// or not), or of the form, with the chunks given before its pixels (a tRNS); its pixel data is
// one empty compressed block.
std::string Png_Header(std::uint32_t width, std::uint32_t height, bool interlaced = false);
std::string Png_Header(std::uint32_t width, std::uint32_t height, const Png_Form& form,
                       const std::string& chunks = {});
// A PNG of width x height transparent pixels (grey and alpha, 8 bits each), not interlaced.
std::string Transparent_Png(std::uint32_t width, std::uint32_t height);
// A PNG of grey and alpha, 8 bits each, not interlaced: each pixel the grey of `pixel(x, y)`
// with its alpha.
std::string Grey_Alpha_Png(QSize size, const std::function<QRgb(int, int)>& pixel);
// A PNG of the pixels `pixel(x, y)` in the form: in a form of greys each pixel its grey (qGray),
// with its alpha where the form has an alpha channel. A grey or RGB form keeps its transparent
// pixels (alpha 0; any other alpha is opaque) as a transparent colour (tRNS) no other pixel
// has; a palette holds each colour and alpha its pixels have, the alphas in its tRNS. Empty
// where the pixels do not fit the form (more colours than its palette holds).
std::string Png_Of(QSize size, const Png_Form& form, const std::function<QRgb(int, int)>& pixel);
// A PNG of 8-bit grey and alpha (`channels` 2, its grey the pixel's red), RGB (3, opaque: no
// tRNS) or RGBA (4) that is not interlaced, each pixel `pixel(x, y)`, row y filtered by `filters[y
// % filters.size()]` (0 none, 1 the left pixel's difference, 2 the one above's, 3 their average's,
// 4 Paeth's predictor), its pixel data in IDAT chunks of `idat_bytes` each (0: one chunk).
std::string Filtered_Png(QSize size, int channels, const std::vector<int>& filters,
                         const std::function<QRgb(int, int)>& pixel, std::size_t idat_bytes = 0);
// A 1-bit palette PNG of two colours, as a PNG optimiser saves a two-colour logo: `ink` where
// `inked`, elsewhere its first colour, `ground`, made transparent.
std::string Two_Colour_Png(QSize size, QRgb ink, const std::function<bool(int, int)>& inked,
                           QRgb ground = qRgb(0, 0, 0));

// A GIF: a logical screen of `screen` around one frame of `frame` at its top left, each pixel
// `pixel(x, y)`, an index into a table of 2^bits colours (`colours`, three bytes each, RGB); the
// colour of index `transparent` transparent, where it is one (a graphic control extension).
std::string Gif(QSize screen, QSize frame, int bits, const std::string& colours,
                const std::function<int(int, int)>& pixel, int transparent = -1);

// A JPEG of one flat colour (mid grey; in CMYK, none), written byte by byte: a few hundred
// kilobytes for tens of megapixels. Baseline, each block is its average and its end. Progressive,
// only its first scan (each block's average, all alike): its decoder still keeps every
// coefficient of every component at full size while it decodes (2 bytes each: 6 bytes a pixel,
// 8 in CMYK, whatever size it is decoded at).
std::string Flat_Jpeg(int width, int height, bool progressive, bool cmyk = false);

// A motion photo as a phone saves it: the JPEG, then a short video (an MP4's boxes, whose bytes
// hold a JPEG's markers as any bytes may: an end marker, then a scan's start).
std::string Motion_Photo(const std::string& jpeg);

// The BMP (as Qt's writer writes it: rows from the bottom up, uncoded) with its rows stored from
// the top down, as its negative height says.
std::string Top_Down_Bmp(const std::string& bottom_up);

// A line drawing, as a scanned or traced one is kept: white, with black lines `thickness`
// pixels wide (a grid of lines `spacing` pixels apart, the first half that from the top left, and
// a slant), in 1 bit a pixel.
QImage Line_Drawing(int width, int height, int spacing = 40, int thickness = 1);

// The 1-bit picture (black and white) as an XBM, its array of `per_line` values a line (0: the
// array on one line; -1: the whole file, its defines too, on one line).
std::string Xbm(const QImage& mono, int per_line);

// The 1-bit picture (black and white) as a PNG of greys of 1 bit, its white or its black
// transparent (a transparent grey, tRNS) where asked.
enum class Clear_Grey { None, White, Black };
std::string Mono_Png(const QImage& mono, Clear_Grey clear);
// The 1-bit picture as a GIF of its two colours, black and white (in a table of four, as the
// least code size takes), its white or its black transparent where asked.
std::string Mono_Gif(const QImage& mono, Clear_Grey clear);

// A BMP whose header (`header` bytes after the file's own 14) states `bits` a pixel coded as
// `coding` says, with its colour masks or its palette and its rows (all 0), whole.
std::string Bmp_Of_Kind(QSize size, int bits, int coding, int header = 40);

// The pixels of the picture that are neither near black nor near white.
int Grey_Pixels(const QImage& image);

// The first `share` of the file's bytes, as a copy that failed on its way leaves it.
std::string Cut(const std::string& bytes, double share);

// Whether two colours are alike, as a picture scaled and compressed keeps them.
bool Near(QRgb pixel, QRgb colour);

// The picture as Qt's writer writes it in the format (a JPEG progressive or not); empty where
// it could not.
std::string Written(const QImage& image, const char* format, bool progressive = false);

// A photo-like picture: colours that change smoothly across it, and fine detail.
QImage Photo(int width, int height);

// The picture in a palette of 256 colours, each of its pixels the nearest of a 6 x 6 x 6 cube's.
QImage Palette_Of(const QImage& image);

// A JPEG of the picture with an Exif segment whose orientation is `orientation`: a TIFF header
// (big-endian) with one entry, 0x0112, right after the start of the picture, as a camera puts it.
std::string Jpeg_With_Orientation(const QImage& image, int orientation);

// A landscape picture as a phone stores a portrait photo: turned a quarter clockwise (Exif
// orientation 6), its left band (red) comes to the top and its top band (blue) to the right.
QImage Stored_On_Its_Side(int width, int height);

// The picture shrunk by a whole `factor` each way, each pixel the mean of those it stands for:
// what a smooth scaling comes near.
QImage Averaged(const QImage& picture, int factor);

// The mean difference of two pictures of one size, in levels (0 to 255) of each colour.
double Mean_Difference(const QImage& a, const QImage& b);
// The most two pictures of one size differ in any pixel, on premultiplied colours, in levels of
// any channel, alpha included.
int Most_Difference(const QImage& a, const QImage& b);

}  // namespace kolt::test
