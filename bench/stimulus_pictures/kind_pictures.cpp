/*
 * Writes a patterned picture of one requested format and size to a path, and answers with an empty
 * string or a short reason. Write_Kind_Picture picks the route: PNGs go through libpng with one
 * row in memory at a time, while the other formats are built whole first, as a QImage or as a
 * string of bytes. Level draws the PNGs and the 1-bit pictures from position alone, so the same
 * request gives the same samples again.
 */
#include "kind_pictures.h"

#include <png.h>

#include <QImage>
#include <QImageWriter>
#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

#include "ui/pictures/picture_files.h"

namespace kolt::bench {
namespace {

// A channel's level at (x, y): a gradient across or down at its own rate, with a pattern of a
// few pixels that the filters cannot predict away.
int Level(int channel, int x, int y, int width, int height) {
    // The product is taken in 64 bits since x * 255 passes an int's range from about 8.4 million
    // pixels, and the max keeps a picture one pixel wide from dividing by zero.
    const int across = static_cast<int>(static_cast<long long>(x) * 255 / std::max(1, width - 1));
    const int down = static_cast<int>(static_cast<long long>(y) * 255 / std::max(1, height - 1));
    const int pattern = ((x * 7 + y * 13 + channel * 5) % 11) * 3;
    switch (channel) {
        case 0:
            // The sum can reach 255 + 30 and wraps to stay a byte: 276 becomes 20.
            return (across + pattern) & 0xFF;
        case 1:
            return (down + pattern) & 0xFF;
        case 2:
            return ((across + down) / 2 + pattern) & 0xFF;
        default:  // alpha: opaque at the top, clear at the bottom
            return 255 - down;
    }
}

std::string Write_Png(const std::string& path, const Kind_Picture& kind, int width, int height) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"),
                                                         std::fclose);
    if (!file) return path + ": cannot be written";
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to here, which is why the calls below test no
    // results. The file is opened before this point and closes as the function returns.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return path + ": libpng stopped";
    }
    png_init_io(png, file.get());
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, kind.Paeth ? PNG_FILTER_PAETH : PNG_FILTER_SUB);
    const int type = kind.Colour_Type;
    const int depth = kind.Bit_Depth;
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                 depth, type, kind.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    // Only a palette uses this count: depth 2 gives 4 entries, of levels 0, 85, 170 and 255.
    const int levels = 1 << std::min(depth, 8);
    std::vector<png_color> palette;
    std::vector<png_byte> alphas;
    if (type == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; i < levels; ++i) {
            const auto level = static_cast<png_byte>(i * 255 / (levels - 1));
            palette.push_back({level, static_cast<png_byte>(255 - level), level});
            alphas.push_back(static_cast<png_byte>(i == 0 ? 0 : 255));
        }
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
        if (kind.Clear_Colour)
            png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
    } else if (kind.Clear_Colour) {
        // All zero, so black is the colour that counts as transparent.
        png_color_16 clear{};
        png_set_tRNS(png, info, nullptr, 0, &clear);
    }
    png_write_info(png, info);
    const int channels = type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1;
    const bool grey = type == 0 || type == 4;
    // Small depths are packed and rounded up to a whole byte: ten 1-bit greys take 2 bytes.
    std::vector<png_byte> row(png_get_rowbytes(png, info));
    // Adam7 gives 7 passes and no interlace 1. libpng picks each pass's pixels itself, so the
    // whole picture is offered again in every pass.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < height; ++y) {
            // Packed samples are ORed in below, so bits left from the row before would show
            // through.
            std::fill(row.begin(), row.end(), 0);
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < channels; ++c) {
                    // Greys take the mean's channel, grey and alpha its alpha second.
                    const int from = grey ? (c == 0 ? 2 : 3) : type == 3 ? 2 : c;
                    const int level = Level(from, x, y, width, height);
                    const std::size_t sample = static_cast<std::size_t>(x) * channels + c;
                    if (depth == 16) {
                        // The same byte twice scales 255 to 65535 exactly, and 128 to 32896.
                        row[sample * 2] = static_cast<png_byte>(level);
                        row[sample * 2 + 1] = static_cast<png_byte>(level);
                    } else if (depth == 8) {
                        row[sample] = static_cast<png_byte>(level);
                    } else {
                        // The top bits are kept, so a palette index stays inside the palette. At
                        // depth 2 with one channel, level 200 at x = 5 gives value 3 at bit 10,
                        // which is byte 1 shifted left by 4: 0x30.
                        const int value = level >> (8 - depth);
                        const std::size_t bit = sample * static_cast<std::size_t>(depth);
                        row[bit / 8] |= static_cast<png_byte>(value << (8 - depth - bit % 8));
                    }
                }
            png_write_row(png, row.data());
        }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return {};
}

std::string Write_Bytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return out ? std::string() : path + ": cannot be written";
}

}  // namespace

std::string Write_Kind_Picture(const std::string& path, const Kind_Picture& kind, int width,
                               int height) {
    using Format = Kind_Picture::Format;
    switch (kind.Form) {
        case Format::Png:
            return Write_Png(path, kind, width, height);
        case Format::Jpeg:
            return Write_Bytes(path, test::Flat_Jpeg(width, height, false));
        case Format::Photo_Jpeg: {
            const QImage photo = test::Photo(width, height);
            if (photo.isNull()) return "no memory for the picture";
            QImageWriter writer(QString::fromStdString(path), "jpeg");
            writer.setQuality(100);
            return writer.write(photo) ? std::string() : path + ": cannot be written";
        }
        case Format::Bmp:
            return Write_Bytes(path, test::Bmp_Of_Kind({width, height}, 1, 0));
        case Format::Xbm:
        case Format::Gif:
        case Format::Pbm: {
            QImage mono(width, height, QImage::Format_Mono);
            if (mono.isNull()) return "no memory for the picture";
            // In a picture 101 wide, at y = 0, x = 40 has level 117 and is set, x = 50 has 154 and
            // is not, and x = 100 wraps to 20 and is set again.
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    mono.setPixel(x, y, Level(0, x, y, width, height) < 128 ? 1 : 0);
            if (kind.Form == Format::Pbm)
                return mono.save(QString::fromStdString(path), "pbm")
                           ? std::string()
                           : path + ": cannot be written";
            return Write_Bytes(path, kind.Form == Format::Xbm
                                         ? test::Xbm(mono, 12)
                                         : test::Mono_Gif(mono, test::Clear_Grey::None));
        }
    }
    // Reached only by a value outside the enum, as each case returns.
    return "no such kind";
}

}  // namespace kolt::bench
