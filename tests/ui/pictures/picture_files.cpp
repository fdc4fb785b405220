/*
 * Builds picture files byte by byte for tests, as strings in PNG, GIF, JPEG, BMP and XBM form, and
 * draws and compares the images that go with them. The PNG builders turn pixels into filtered
 * rows, compress them with qCompress and wrap them through Png_Start and Png_Chunk, which adds
 * each chunk's length and checksum. The JPEG and GIF builders write their entropy-coded data by
 * hand, choosing the simplest codes the formats allow. Other functions change bytes of a finished
 * file, such as its row order, its length or what follows its end. Nothing is kept between calls,
 * so the functions can be called in any order.
 */
#include "ui/pictures/picture_files.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageWriter>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace kolt::test {
namespace {

// The checksum PNG asks for at the end of a chunk, worked bit by bit from the lowest bit up,
// without a table.
std::uint32_t Crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char byte : bytes) {
        crc ^= byte;
        // Subtracting the lowest bit from 0 gives a mask of all ones or all zeros, so the
        // polynomial is mixed in just when the bit shifted out was 1.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Low byte first, as GIF stores its sizes: 300 is 0x012C and becomes 2C 01. Bits above the
// sixteenth are dropped.
std::string Little_Endian16(int value) {
    return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

std::string Jpeg_Segment(int marker, const std::string& body) {
    // A JPEG segment's length counts its own two bytes but not the marker, so a body of 12 bytes
    // is stored as 14. The field has 16 bits, which limits a body to 65533 bytes.
    const auto length = static_cast<int>(body.size() + 2);
    return std::string{'\xff', static_cast<char>(marker), static_cast<char>(length >> 8),
                       static_cast<char>(length & 0xFF)} +
           body;
}

// A Huffman table of one code, 1 bit long, for `symbol`: class 0 for averages, 1 for the rest.
std::string One_Code_Table(int table_class, char symbol) {
    // After the class and table number 0 come sixteen counts, one for each code length from 1 to
    // 16. The first is 1 and the rest 0, so the single code is the bit 0, and a scan of zero bits
    // decodes to `symbol` again and again.
    return Jpeg_Segment(0xC4, std::string(1, static_cast<char>(table_class << 4)) + '\1' +
                                  std::string(15, '\0') + symbol);
}

// A PNG's signature, the form's header, and the chunks before its pixels.
std::string Png_Start(std::uint32_t width, std::uint32_t height, const Png_Form& form,
                      const std::string& chunks) {
    // The two zero bytes are the compression and filter methods, for which PNG defines no other
    // value. With them the header body has its fixed 13 bytes.
    return "\x89PNG\r\n\x1a\n" +
           Png_Chunk("IHDR", Big_Endian(width) + Big_Endian(height) +
                                 static_cast<char>(form.Bit_Depth) +
                                 static_cast<char>(form.Colour_Type) + std::string(2, '\0') +
                                 static_cast<char>(form.Interlaced ? 1 : 0)) +
           chunks;
}

// A PNG of the form's header, the chunks before its pixels, and its pixels compressed (`zlib`).
std::string Png_File(std::uint32_t width, std::uint32_t height, const Png_Form& form,
                     const std::string& chunks, const std::string& zlib) {
    // The order matters: a palette and its transparency must stand before the pixel data, and IEND
    // closes the file.
    return Png_Start(width, height, form, chunks) + Png_Chunk("IDAT", zlib) + Png_Chunk("IEND", "");
}

}  // namespace

// High byte first, as PNG stores its numbers: 300 becomes 00 00 01 2C.
std::string Big_Endian(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string Png_Chunk(const std::string& type, const std::string& data) {
    // The length counts the data alone, while the checksum covers the type and the data but not
    // the length. Data changed after this call would no longer match its checksum.
    return Big_Endian(static_cast<std::uint32_t>(data.size())) + type + data +
           Big_Endian(Crc32(type + data));
}

std::string Png_Header(std::uint32_t width, std::uint32_t height, bool interlaced) {
    // Colour type 6 at 8 bits: red, green, blue and alpha, one byte each.
    return Png_Header(width, height, {6, 8, interlaced});
}

std::string Png_Header(std::uint32_t width, std::uint32_t height, const Png_Form& form,
                       const std::string& chunks) {
    // No row is built from the width and height, so a header may declare a huge picture at no
    // cost. The length 8 is spelled out because the bytes contain zeros, at which a plain literal
    // would end.
    return Png_File(width, height, form, chunks,
                    std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
}

std::string Transparent_Png(std::uint32_t width, std::uint32_t height) {
    return Grey_Alpha_Png(QSize(static_cast<int>(width), static_cast<int>(height)),
                          [](int, int) { return qRgba(0, 0, 0, 0); });
}

std::string Grey_Alpha_Png(QSize size, const std::function<QRgb(int, int)>& pixel) {
    // Colour type 4 at 8 bits, so each pixel takes two bytes: its grey, then its alpha.
    return Png_Of(size, {4, 8}, pixel);
}

// Palette and keyed forms go over the pixels twice: first to collect the colours, then to write
// the rows. `pixel` must therefore give the same answer for the same place each time, or the
// palette lookup in the second round throws. Forms with an alpha channel need the second round
// alone.
std::string Png_Of(QSize size, const Png_Form& form, const std::function<QRgb(int, int)>& pixel) {
    const int width = size.width();
    const int height = size.height();
    const int type = form.Colour_Type;
    const int depth = form.Bit_Depth;
    const bool grey = type == 0 || type == 4;
    const bool palette = type == 3;
    const bool keyed = type == 0 || type == 2;  // transparent by a colour of its own
    // Grey and palette pixels have one sample, the keyed colour form three, and an alpha channel
    // adds one to grey or to colour.
    const int channels = type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1;
    // Each transparent pixel one colour.
    const auto pixel_at = [&pixel](int x, int y) {
        // Without this, transparent pixels that differ in their hidden colour would each take a
        // palette entry of their own.
        const QRgb p = pixel(x, y);
        return qAlpha(p) == 0 ? qRgba(0, 0, 0, 0) : p;
    };
    // An 8-bit level as a sample of the form's depth; a pixel's samples, its alpha last.
    const auto sample = [depth](int level) {
        // Multiplying by 257 repeats the byte, so 255 becomes 65535. Smaller depths round to the
        // nearest step: at 1 bit, 127 gives 0 and 128 gives 1; at 4 bits, 100 gives 1627 / 255 =
        // 6. At 8 bits the level stays as it is.
        return depth == 16 ? level * 257 : (level * ((1 << depth) - 1) + 127) / 255;
    };
    using Samples = std::array<int, 4>;
    // The order is the order in the file. Forms without an alpha channel write fewer samples than
    // are filled in here, which leaves the alpha out.
    const auto samples_of = [&](QRgb p) {
        if (grey) return Samples{sample(qGray(p)), sample(qAlpha(p)), 0, 0};
        return Samples{sample(qRed(p)), sample(qGreen(p)), sample(qBlue(p)), sample(qAlpha(p))};
    };
    // A palette's colours; a keyed form's transparent colour, the first its opaque pixels do
    // not use.
    std::vector<QRgb> colours;
    // Maps a colour to its place in `colours`; the two grow together, so the number written in a
    // row is the entry's position in the palette chunk.
    std::map<QRgb, int> index;
    // Held as samples of the form's depth, not as 8-bit colours, because levels that differ at 8
    // bits can become the same sample, and the key has to differ from what is really written. The
    // search for the key starts at zero and counts up the grey or the blue: if black is used and
    // (0, 0, 1) is not, the key is (0, 0, 1).
    std::set<Samples> used;
    if (palette || keyed)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const QRgb p = pixel_at(x, y);
                // `emplace` reports true just for a colour not met before, and its number is the
                // size of the list before the colour is added.
                if (palette && index.emplace(p, static_cast<int>(colours.size())).second)
                    colours.push_back(p);
                Samples colour = samples_of(p);
                // The alpha is cleared so that the comparison with the key, whose alpha stays 0,
                // rests on the colour alone.
                colour[grey ? 1 : 3] = 0;
                if (keyed && qAlpha(p) != 0) used.insert(colour);
            }
    // A palette index must fit into one sample: at 4 bits 16 colours fit, and a seventeenth makes
    // the result an empty string instead of a file.
    if (palette && colours.size() > (std::size_t{1} << depth)) return {};
    Samples key{};
    while (used.count(key) > 0) ++key[grey ? 0 : 2];
    // Each row of a pass after its filter (none), its samples packed from the highest bit.
    const auto put_rows = [&](int x0, int y0, int dx, int dy, QByteArray& rows) {
        // In a small interlaced picture some passes have no pixels. They must add nothing, not
        // even filter bytes: a picture 3 pixels wide has no column in the pass that starts at
        // column 4.
        if (x0 >= width || y0 >= height) return;
        for (int y = y0; y < height; y += dy) {
            rows += '\0';
            std::uint32_t held = 0;
            int count = 0;
            const auto put = [&](int value) {
                // Samples of 16 bits go out directly, high byte first, and bypass the bit store
                // below.
                if (depth == 16) {
                    rows += static_cast<char>(value >> 8);
                    rows += static_cast<char>(value & 0xFF);
                    return;
                }
                // Earlier samples move up as later ones come in. At 2 bits the samples 1, 2, 3, 0
                // make 01 10 11 00, the byte 0x6C. The depths 1, 2, 4 and 8 divide 8, so the count
                // reaches exactly 8 and no sample is split between bytes.
                held = (held << depth) | static_cast<std::uint32_t>(value);
                count += depth;
                if (count == 8) rows += static_cast<char>(held), held = 0, count = 0;
            };
            for (int x = x0; x < width; x += dx) {
                const QRgb p = pixel_at(x, y);
                if (palette) {
                    put(index.at(p));
                    continue;
                }
                // A transparent pixel of a keyed form is written as the key colour, which the
                // transparency chunk later names. Other pixels keep their samples, and a partly
                // transparent one becomes opaque here.
                const Samples s = keyed && qAlpha(p) == 0 ? key : samples_of(p);
                for (int c = 0; c < channels; ++c) put(s[static_cast<std::size_t>(c)]);
            }
            // A row has to end on a whole byte, with its last samples moved to the high end: three
            // 1-bit samples 1, 0, 1 are held as 5 and written as 5 << 5 = 0xA0.
            if (count > 0) rows += static_cast<char>(held << (8 - count));
        }
    };
    QByteArray rows;
    if (form.Interlaced) {
        // The seven passes of PNG's Adam7 interlacing, each as first column, first row, column
        // step and row step. Each pass is packed like a picture of its own, with its own filter
        // bytes and padding. Of an 8 by 8 picture the first pass holds one pixel and the last one
        // four full rows.
        constexpr int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                      {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        for (const auto& pass : passes) put_rows(pass[0], pass[1], pass[2], pass[3], rows);
    } else {
        // One filter byte and the packed samples rounded up to whole bytes: 10 pixels of 1 bit
        // take 1 + 2 bytes. The product is formed in qsizetype, so a large picture does not
        // overflow an int.
        rows.reserve(static_cast<qsizetype>(height) *
                     (1 + (static_cast<qsizetype>(width) * channels * depth + 7) / 8));
        put_rows(0, 0, 1, 1, rows);
    }
    std::string chunks;
    // The key's samples take two bytes each in the transparency chunk, whatever the depth of the
    // picture.
    const auto two_bytes = [](int value) {
        return std::string{static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
    };
    if (palette) {
        std::string plte;
        std::string alphas;
        // Both chunks follow the order of `colours`, so an alpha belongs to the colour at the same
        // position.
        for (const QRgb c : colours) {
            plte += {static_cast<char>(qRed(c)), static_cast<char>(qGreen(c)),
                     static_cast<char>(qBlue(c))};
            alphas += static_cast<char>(qAlpha(c));
        }
        chunks = Png_Chunk("PLTE", plte) + Png_Chunk("tRNS", alphas);
    }
    if (keyed)
        chunks =
            Png_Chunk("tRNS", grey ? two_bytes(key[0])
                                   : two_bytes(key[0]) + two_bytes(key[1]) + two_bytes(key[2]));
    const QByteArray zlib = qCompress(rows, 1).mid(4);  // without Qt's length in front
    return Png_File(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), form,
                    chunks, zlib.toStdString());
}

// Writes an 8-bit picture whose rows use the PNG filters given, in turn, with the compressed data
// cut into chunks of `idat_bytes`. `channels` is 2 for grey with alpha, 3 for colour or 4 for
// colour with alpha, and `filters` must not be empty, as its size is a divisor.
std::string Filtered_Png(QSize size, int channels, const std::vector<int>& filters,
                         const std::function<QRgb(int, int)>& pixel, std::size_t idat_bytes) {
    const auto width = static_cast<std::size_t>(size.width());
    const auto pixel_bytes = static_cast<std::size_t>(channels);
    const std::size_t row_bytes = width * pixel_bytes;
    // The row over the first one counts as zeros.
    std::vector<unsigned char> above(row_bytes, 0);
    std::vector<unsigned char> raw(row_bytes);
    QByteArray rows;
    for (int y = 0; y < size.height(); ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            const QRgb p = pixel(static_cast<int>(x), y);
            // The grey is the red level alone, so with two channels a pixel's green and blue have
            // no effect.
            const int grey_alpha[4] = {qRed(p), qAlpha(p), 0, 0};
            const int colours[4] = {qRed(p), qGreen(p), qBlue(p), qAlpha(p)};
            const int* samples = channels == 2 ? grey_alpha : colours;
            for (std::size_t c = 0; c < pixel_bytes; ++c)
                raw[x * pixel_bytes + c] = static_cast<unsigned char>(samples[c]);
        }
        // The list repeats down the picture: with {0, 4} the even rows are unfiltered and the odd
        // rows use the Paeth filter.
        const int filter = filters[static_cast<std::size_t>(y) % filters.size()];
        rows += static_cast<char>(filter);
        for (std::size_t i = 0; i < row_bytes; ++i) {
            // The neighbours are the same channel of the pixel to the left (a), above (b) and
            // above left (c). They come from unfiltered bytes, since a decoder has restored those
            // by the time it needs them. Outside the picture they are 0.
            const int a = i >= pixel_bytes ? raw[i - pixel_bytes] : 0;
            const int b = above[i];
            const int c = i >= pixel_bytes ? above[i - pixel_bytes] : 0;
            const int pa = std::abs(b - c);
            const int pb = std::abs(a - c);
            const int pc = std::abs(a + b - 2 * c);
            // Picks the neighbour nearest to a + b - c, with ties going to a, then b. For a = 10,
            // b = 20 and c = 15 the distances are 5, 5 and 0, so c is taken. Another tie order
            // would make a decoder restore different bytes.
            const int paeth = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            const int predicted = filter == 1   ? a
                                  : filter == 2 ? b
                                  : filter == 3 ? (a + b) / 2
                                  : filter == 4 ? paeth
                                                : 0;
            // The difference wraps at 256: 3 - 10 is stored as 249, and a decoder's 249 + 10 wraps
            // back to 3.
            rows += static_cast<char>(raw[i] - predicted);
        }
        // Copied after the whole row is filtered, because the loop above still needs the previous
        // row up to its last byte.
        above = raw;
    }
    const std::string zlib = qCompress(rows, 6).mid(4).toStdString();
    std::string idats;
    // With 0 the stream stays in one chunk. Otherwise a stream of 250 bytes cut at 100 gives
    // chunks of 100, 100 and 50, which a decoder joins before it unpacks them.
    const std::size_t piece = idat_bytes > 0 ? idat_bytes : zlib.size();
    for (std::size_t at = 0; at < zlib.size(); at += piece)
        idats += Png_Chunk("IDAT", zlib.substr(at, piece));
    return Png_Start(static_cast<std::uint32_t>(size.width()),
                     static_cast<std::uint32_t>(size.height()),
                     {channels == 4   ? 6
                      : channels == 2 ? 4
                                      : 2,
                      8, false},
                     {}) +
           idats + Png_Chunk("IEND", "");
}

// Makes a 1-bit palette picture in which index 0 is `ground`, fully transparent, and index 1 is
// `ink`. The transparency chunk has one entry; PNG treats palette entries beyond its end as
// opaque, so the ink stays solid.
std::string Two_Colour_Png(QSize size, QRgb ink, const std::function<bool(int, int)>& inked,
                           QRgb ground) {
    // Each row: its filter (none), then 8 pixels a byte, the first the highest bit.
    const qsizetype row = 1 + (size.width() + 7) / 8;
    // Zeros already mean filter none and ground colour, so the loop sets just the inked bits.
    // Pixel 10 of a row lies in its second pixel byte, at 0x80 >> 2 = 0x20.
    QByteArray rows(row * size.height(), '\0');
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            if (inked(x, y)) rows[y * row + 1 + x / 8] |= static_cast<char>(0x80 >> (x % 8));
    const QByteArray zlib = qCompress(rows, 6).mid(4);
    const std::string palette = {
        static_cast<char>(qRed(ground)),  static_cast<char>(qGreen(ground)),
        static_cast<char>(qBlue(ground)), static_cast<char>(qRed(ink)),
        static_cast<char>(qGreen(ink)),   static_cast<char>(qBlue(ink))};
    return "\x89PNG\r\n\x1a\n" +
           Png_Chunk("IHDR", Big_Endian(static_cast<std::uint32_t>(size.width())) +
                                 Big_Endian(static_cast<std::uint32_t>(size.height())) +
                                 std::string("\x01\x03\x00\x00\x00", 5)) +
           Png_Chunk("PLTE", palette) + Png_Chunk("tRNS", std::string(1, '\0')) +
           Png_Chunk("IDAT", zlib.toStdString()) + Png_Chunk("IEND", "");
}

// Writes one frame at the top left of the screen area. `colours` must hold 3 bytes for each of the
// 2^bits entries, and `pixel` must return an index below 2^bits. `bits` must be at least 2, as the
// run between clear codes is otherwise empty. A negative `transparent` leaves out the block that
// names a transparent colour.
std::string Gif(QSize screen, QSize frame, int bits, const std::string& colours,
                const std::function<int(int, int)>& pixel, int transparent) {
    // The flag byte declares a shared colour table and stores its size as bits - 1: for 2 bits it
    // is 0x81, four colours, 12 bytes.
    std::string gif = "GIF89a" + Little_Endian16(screen.width()) +
                      Little_Endian16(screen.height()) + static_cast<char>(0x80 | (bits - 1)) +
                      std::string(2, '\0') + colours;
    // Its flags (a transparent colour), no delay, the colour's index.
    if (transparent >= 0)
        gif += std::string("!\xf9\x04\x01\0\0", 6) + static_cast<char>(transparent) + '\0';
    gif += "," + Little_Endian16(0) + Little_Endian16(0) + Little_Endian16(frame.width()) +
           Little_Endian16(frame.height()) + std::string(1, '\0');
    // LZW codes of bits + 1 bits: a clear code before every 2^bits - 2 pixels keeps them that
    // wide, as the table of codes never grows to need another bit.
    const auto clear = static_cast<std::uint32_t>(1 << bits);
    std::string data;
    std::uint32_t held = 0;
    int count = 0;
    const auto put = [&](std::uint32_t code) {
        // GIF fills its bytes from the lowest bit, so a new code goes above the bits still held.
        // With 2 bits, a clear code 4 followed by pixel 1 is held as 4 + (1 << 3) = 12.
        held |= code << count;
        count += bits + 1;
        while (count >= 8) {
            data += static_cast<char>(held & 0xFF);
            held >>= 8;
            count -= 8;
        }
    };
    const int run = (1 << bits) - 2;
    int pixels = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            // For 2 bits the run is 2, so the codes go 4, pixel, pixel, 4, pixel, pixel. The first
            // pixel also gets a clear code before it.
            if (pixels++ % run == 0) put(clear);
            put(static_cast<std::uint32_t>(pixel(x, y)));
        }
    // The code after the clear code ends the data; what is left of its bits then fills a last byte
    // with zeros on top.
    put(clear + 1);
    if (count > 0) data += static_cast<char>(held & 0xFF);
    gif += static_cast<char>(bits);
    // Each block starts with its length in one byte, hence at most 255 bytes. A block of length 0
    // ends the data, and the semicolon ends the file.
    for (std::size_t at = 0; at < data.size(); at += 255) {
        const std::string block = data.substr(at, 255);
        gif += static_cast<char>(block.size()) + block;
    }
    return gif + std::string(1, '\0') + ";";
}

// Makes a JPEG of one even colour whose coded data is all zero bits, so its size can be computed
// without coding any pixels.
std::string Flat_Jpeg(int width, int height, bool progressive, bool cmyk) {
    const int components = cmyk ? 4 : 3;
    std::string jpeg = "\xff\xd8";
    // An Adobe marker: the four components are CMYK, not transformed.
    if (cmyk) jpeg += Jpeg_Segment(0xEE, std::string("Adobe\0\x64\0\0\0\0\0", 12));
    // Quantisation table 0 with all 64 steps equal to 1.
    jpeg += Jpeg_Segment(0xDB, std::string(1, '\0') + std::string(64, '\1'));
    // Sample precision, then the height before the width, each high byte first.
    std::string frame = {8,
                         static_cast<char>(height >> 8),
                         static_cast<char>(height & 0xFF),
                         static_cast<char>(width >> 8),
                         static_cast<char>(width & 0xFF),
                         static_cast<char>(components)};
    // Each component has its number, a sampling of 1 by 1 and quantisation table 0. As none is
    // subsampled, all have the same number of blocks, which the count below relies on.
    for (int c = 1; c <= components; ++c) frame += {static_cast<char>(c), '\x11', '\0'};
    jpeg += Jpeg_Segment(progressive ? 0xC2 : 0xC0, frame);
    // Every average the same as the block's before (a difference of none), every block ended
    // at once: 1 bit a block, and 1 more for the block's end in a baseline scan.
    jpeg += One_Code_Table(0, '\0');
    // The first progressive scan carries the averages alone, so it needs no table for the other
    // coefficients.
    if (!progressive) jpeg += One_Code_Table(1, '\0');
    std::string scan(1, static_cast<char>(components));
    for (int c = 1; c <= components; ++c) scan += {static_cast<char>(c), '\0'};
    // Its coefficients: all 64 in a baseline scan, the averages alone in the first progressive one.
    scan += progressive ? std::string(3, '\0') : std::string("\0\x3f\0", 3);
    jpeg += Jpeg_Segment(0xDA, scan);
    // Sides are rounded up to whole blocks of 8. A baseline picture of 20 by 10 has 3 * 2 = 6
    // blocks, times 3 components and 2 bits is 36 bits, so 5 zero bytes follow the scan header. As
    // no byte is 0xFF, nothing has to be escaped.
    const std::size_t blocks = static_cast<std::size_t>((width + 7) / 8) * ((height + 7) / 8);
    const std::size_t bits = blocks * static_cast<std::size_t>(components) * (progressive ? 1 : 2);
    jpeg += std::string((bits + 7) / 8, '\0');
    return jpeg + "\xff\xd9";
}

// Appends video boxes after the complete JPEG, which stays unchanged in front. The second box
// carries bytes that look like JPEG end and scan markers, so a reader that looks for the last end
// marker in the file finds one inside the video. The box sizes count their own headers: 24 bytes,
// then 8 + 8 + 16 = 32.
std::string Motion_Photo(const std::string& jpeg) {
    std::string video = std::string(
        "\0\0\0\x18"
        "ftypmp42\0\0\0\0mp42isom",
        24);
    video += std::string(
                 "\0\0\0\x20"
                 "mdat",
                 8) +
             std::string("\xff\xd9\0\x11\xff\xda\0\x0c", 8) + std::string(16, '\x5a');
    return jpeg + video;
}

// Turns a BMP stored bottom row first into the same picture stored top row first. It expects
// uncompressed rows and a positive height. Everything before the pixels is copied, apart from the
// height; bytes after the last row are dropped.
std::string Top_Down_Bmp(const std::string& bottom_up) {
    const auto Little = [&bottom_up](std::size_t at) {
        std::uint32_t value = 0;
        // Reads from the highest byte down. The cast to unsigned keeps a byte above 0x7F from
        // spreading its sign over the rest.
        for (std::size_t i = 4; i-- > 0;)
            value = value << 8 | static_cast<unsigned char>(bottom_up[at + i]);
        return value;
    };
    const std::size_t offset = Little(10);
    const auto width = static_cast<std::size_t>(Little(18));
    const auto height = static_cast<std::int32_t>(Little(22));
    // Four bytes are read, but the bit count has two; the mask removes the field after it.
    const std::size_t bits = Little(28) & 0xFFFF;
    // BMP rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, which take 16 bytes.
    const std::size_t row = (width * bits + 31) / 32 * 4;
    std::string top_down = bottom_up.substr(0, offset);
    // A negative height marks the top-down order. A height of 3 becomes 0xFFFFFFFD, written as FD
    // FF FF FF.
    const std::uint32_t negative = static_cast<std::uint32_t>(-height);
    for (int i = 0; i < 4; ++i) top_down[22 + i] = static_cast<char>((negative >> (8 * i)) & 0xFF);
    for (std::int32_t y = height; y-- > 0;)
        top_down += bottom_up.substr(offset + static_cast<std::size_t>(y) * row, row);
    return top_down;
}

// Draws black lines on white: a grid of rows and columns `spacing` apart, and one diagonal.
QImage Line_Drawing(int width, int height, int spacing, int thickness) {
    QImage image(width, height, QImage::Format_Mono);
    image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    image.fill(1);
    // Black is the first colour: a row across is all bits 0. Only the lines' pixels are set, so
    // that a page of tens of megapixels is drawn at once.
    const auto on_line = [&](int at) {
        // Lines start half a spacing in: with a spacing of 20 and a thickness of 2, rows 10, 11,
        // 30 and 31 are black.
        const int from_line = at % spacing - spacing / 2;
        return from_line >= 0 && from_line < thickness;
    };
    for (int y = 0; y < height; ++y) {
        if (on_line(y)) {
            std::memset(image.scanLine(y), 0, static_cast<std::size_t>(image.bytesPerLine()));
            continue;
        }
        for (int x = spacing / 2; x < width; x += spacing)
            for (int i = 0; i < thickness && x + i < width; ++i) image.setPixel(x + i, y, 0);
        // The diagonal moves right by one pixel a row, starting at column 50 in row 0, and stops
        // at the right edge. Rows on a horizontal line skip it, being black already.
        for (int i = 0; i < thickness; ++i)
            if (const int x = y + 50 + i; x < width) image.setPixel(x, y, 0);
    }
    return image;
}

// Writes the picture as XBM source text. A positive `per_line` breaks the list after that many
// bytes, 0 keeps the list on one line, and a negative value puts the whole text on one line, with
// spaces in place of line ends.
std::string Xbm(const QImage& mono, int per_line) {
    const int width = mono.width();
    const int row = (width + 7) / 8;
    const char* const hex = "0123456789abcdef";
    const char line_end = per_line < 0 ? ' ' : '\n';
    std::string xbm = "#define disc_width " + std::to_string(width) + line_end +
                      "#define disc_height " + std::to_string(mono.height()) + line_end +
                      "static unsigned char disc_bits[] = {" + line_end;
    int on_line = 0;
    for (int y = 0; y < mono.height(); ++y)
        for (int i = 0; i < row; ++i) {
            // A row's first pixel is the lowest bit of its first byte; 1 is black.
            int byte = 0;
            // Pixels 0 and 3 black make 0x09. In a row 10 pixels wide the second byte uses its two
            // lowest bits, and the rest stay 0.
            for (int bit = 0; bit < 8 && i * 8 + bit < width; ++bit)
                if (qGray(mono.pixel(i * 8 + bit, y)) < 128) byte |= 1 << bit;
            // The separator goes before a byte, so none trails the last one. The count runs on
            // across rows, so line breaks need not fall at row ends.
            if (y > 0 || i > 0) xbm += per_line > 0 && on_line % per_line == 0 ? ",\n" : ", ";
            xbm += {'0', 'x', hex[byte >> 4], hex[byte & 15]};
            ++on_line;
        }
    return xbm + " };" + line_end;
}

// Writes a 1-bit grey PNG, optionally with white or black made transparent.
std::string Mono_Png(const QImage& mono, Clear_Grey clear) {
    const QImage picture = mono.convertToFormat(QImage::Format_Mono);
    // Its rows, each after its filter (none), 8 pixels a byte with the first the highest bit:
    // 1 is white in a grey of 1 bit, as its palette's second colour is white.
    const bool white_is_one = qGray(picture.color(1)) > qGray(picture.color(0));
    const qsizetype row = (picture.width() + 7) / 8;
    QByteArray rows;
    rows.reserve((row + 1) * picture.height());
    for (int y = 0; y < picture.height(); ++y) {
        rows += '\0';
        const auto* line = reinterpret_cast<const char*>(picture.constScanLine(y));
        for (qsizetype i = 0; i < row; ++i)
            rows += static_cast<char>(white_is_one ? line[i] : ~line[i]);
    }
    const QByteArray zlib = qCompress(rows, 6).mid(4);  // without Qt's length in front
    return "\x89PNG\r\n\x1a\n" +
           Png_Chunk("IHDR", Big_Endian(static_cast<std::uint32_t>(picture.width())) +
                                 Big_Endian(static_cast<std::uint32_t>(picture.height())) +
                                 std::string("\x01\x00\x00\x00\x00", 5)) +
           (clear == Clear_Grey::None
                ? ""
                : Png_Chunk("tRNS",
                            std::string(1, '\0') + (clear == Clear_Grey::White ? '\1' : '\0'))) +
           Png_Chunk("IDAT", zlib.toStdString()) + Png_Chunk("IEND", "");
}

// Uses 2 bits a pixel although there are two colours, since Gif needs at least 2. Indices 0 and 1
// are black and white; the other two entries fill the table and no pixel uses them.
std::string Mono_Gif(const QImage& mono, Clear_Grey clear) {
    const std::string colours = std::string("\0\0\0\xff\xff\xff", 6) + std::string(6, '\0');
    const int transparent = clear == Clear_Grey::None ? -1 : clear == Clear_Grey::White ? 1 : 0;
    return Gif(
        mono.size(), mono.size(), 2, colours,
        [&mono](int x, int y) { return qGray(mono.pixel(x, y)) < 128 ? 0 : 1; }, transparent);
}

// Builds a BMP with a chosen bit count, coding number and header size. The pixel bytes are zeros
// at their uncompressed size, whatever the coding says.
std::string Bmp_Of_Kind(QSize size, int bits, int coding, int header) {
    const auto little = [](std::uint32_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
        return out;
    };
    std::string info = little(static_cast<std::uint32_t>(header), 4) +
                       little(static_cast<std::uint32_t>(size.width()), 4) +
                       little(static_cast<std::uint32_t>(size.height()), 4) + little(1, 2) +
                       little(static_cast<std::uint32_t>(bits), 2) +
                       little(static_cast<std::uint32_t>(coding), 4);
    // Zero-fills the fields after the first 20 bytes up to the size the header has declared for
    // itself.
    info.resize(static_cast<std::size_t>(header), '\0');
    // Colour masks after the header (red, green, blue and, coded 6, alpha), or a palette.
    std::string extra;
    if (coding == 3 || coding == 6)
        extra = little(0x00FF0000, 4) + little(0x0000FF00, 4) + little(0x000000FF, 4) +
                (coding == 6 ? little(0xFF000000u, 4) : "");
    else if (bits <= 8)
        for (int i = 0; i < (1 << bits); ++i) extra += little(i * 0x010101u, 4);
    // Padded to 4 bytes: 3 pixels of 1 bit still take a row of 4 bytes.
    const std::size_t row = (static_cast<std::size_t>(size.width()) * bits + 31) / 32 * 4;
    const std::string pixels(row * static_cast<std::size_t>(size.height()), '\0');
    // 14 is the length of the file header: two letters and three numbers of 4 bytes. The masks or
    // palette shift the pixels further back.
    const std::size_t offset = 14 + info.size() + extra.size();
    return "BM" + little(static_cast<std::uint32_t>(offset + pixels.size()), 4) + little(0, 4) +
           little(static_cast<std::uint32_t>(offset), 4) + info + extra + pixels;
}

// Counts pixels with a level from 41 to 214. A pure black and white drawing gives 0, so a count
// above that shows that scaling has blended its lines.
int Grey_Pixels(const QImage& image) {
    int grey = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (const int level = qGray(image.pixel(x, y)); level > 40 && level < 215) ++grey;
    return grey;
}

// Keeps the front of the file, rounded down: half of 101 bytes is 50. A share above 1 gives the
// whole file.
std::string Cut(const std::string& bytes, double share) {
    return bytes.substr(0, static_cast<std::size_t>(static_cast<double>(bytes.size()) * share));
}

// Each channel may differ by up to 59, which leaves room for lossy coding. Alpha is not compared.
bool Near(QRgb pixel, QRgb colour) {
    return std::abs(qRed(pixel) - qRed(colour)) < 60 &&
           std::abs(qGreen(pixel) - qGreen(colour)) < 60 &&
           std::abs(qBlue(pixel) - qBlue(colour)) < 60;
}

// Returns an empty string if Qt cannot write the image in this format.
std::string Written(const QImage& image, const char* format, bool progressive) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    if (!writer.write(image)) return {};
    return buffer.data().toStdString();
}

// Red grows to the right and green downwards, while blue wraps quickly, by 7 a pixel in row 1.
// That gives smooth areas and fine detail at once.
QImage Photo(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, (x * y * 7) & 0xFF));
    return image;
}

// Maps each pixel to a fixed cube of 6 levels a channel, 216 colours; the other 40 entries are
// black and unused.
QImage Palette_Of(const QImage& image) {
    QImage palette(image.size(), QImage::Format_Indexed8);
    QList<QRgb> cube;
    for (int i = 0; i < 256; ++i)
        cube.push_back(i < 216 ? qRgb(i / 36 * 51, i / 6 % 6 * 51, i % 6 * 51) : qRgb(0, 0, 0));
    palette.setColorTable(cube);
    // Rounds to the nearest of the levels 0 to 5, which are 51 apart: 100 becomes level 2, shown
    // as 102. A grey of 100 thus gets index 2 * 36 + 2 * 6 + 2 = 86.
    const auto level = [](int value) { return (value * 5 + 127) / 255; };
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            palette.setPixel(x, y,
                             static_cast<uint>(level(qRed(pixel)) * 36 + level(qGreen(pixel)) * 6 +
                                               level(qBlue(pixel))));
        }
    return palette;
}

// Adds an Exif segment with the orientation and leaves the coded pixels alone, so turning the
// picture is up to its reader.
std::string Jpeg_With_Orientation(const QImage& image, int orientation) {
    const std::string jpeg = Written(image, "jpeg");
    // The numbers are high byte first, as the MM says. The orientation is a 2-byte value, so it
    // sits in the first half of its 4-byte field, followed by two zeros.
    const std::string tiff = std::string("MM\0\x2a\0\0\0\x08", 8) + std::string("\0\x01", 2) +
                             std::string("\x01\x12\0\x03\0\0\0\x01", 8) +
                             std::string{'\0', static_cast<char>(orientation), '\0', '\0'} +
                             std::string(4, '\0');
    const std::string body = std::string("Exif\0\0", 6) + tiff;
    const auto length = static_cast<int>(body.size() + 2);
    // The segment goes right after the two bytes of the start marker, ahead of all the others.
    return jpeg.substr(0, 2) + "\xff\xe1" + static_cast<char>(length >> 8) +
           static_cast<char>(length & 0xFF) + body + jpeg.substr(2);
}

// Paints the left quarter red, the rest of the top quarter blue and the remainder white. At 40 by
// 20, columns 0 to 9 are red and rows 0 to 4 are blue from column 10 on. The two unlike edges show
// which way the picture was turned or mirrored.
QImage Stored_On_Its_Side(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (x < width / 4) image.setPixel(x, y, qRgb(255, 0, 0));
            if (y < height / 4 && x >= width / 4) image.setPixel(x, y, qRgb(0, 0, 255));
        }
    return image;
}

// Shrinks by a whole factor, each result pixel being the mean of a square. Columns and rows left
// over are ignored: 10 columns by 3 give 3, and the last column has no part. Means are rounded
// down.
QImage Averaged(const QImage& picture, int factor) {
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    QImage mean(image.width() / factor, image.height() / factor, QImage::Format_RGB32);
    for (int y = 0; y < mean.height(); ++y)
        for (int x = 0; x < mean.width(); ++x) {
            int sum[3] = {};
            for (int dy = 0; dy < factor; ++dy)
                for (int dx = 0; dx < factor; ++dx) {
                    const QRgb p = image.pixel(x * factor + dx, y * factor + dy);
                    sum[0] += qRed(p);
                    sum[1] += qGreen(p);
                    sum[2] += qBlue(p);
                }
            const int n = factor * factor;
            mean.setPixel(x, y, qRgb(sum[0] / n, sum[1] / n, sum[2] / n));
        }
    return mean;
}

// The mean over red, green and blue on the scale of 0 to 255: pictures that differ by 3 in red
// alone give 1. `a` must have at least one pixel, and `b` must be at least as large as `a`. Alpha
// is left out.
double Mean_Difference(const QImage& a, const QImage& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

// The largest difference in a single channel, alpha included, so one wrong pixel shows where a
// mean would hide it. `b` must be at least as large as `a`.
int Most_Difference(const QImage& a, const QImage& b) {
    // Premultiplied, the colour of a fully transparent pixel becomes 0, so clear red and clear
    // blue count as equal.
    const QImage p = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage q = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int most = 0;
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x) {
            const QRgb s = p.pixel(x, y);
            const QRgb t = q.pixel(x, y);
            most = std::max({most, std::abs(qRed(s) - qRed(t)), std::abs(qGreen(s) - qGreen(t)),
                             std::abs(qBlue(s) - qBlue(t)), std::abs(qAlpha(s) - qAlpha(t))});
        }
    return most;
}

}  // namespace kolt::test
