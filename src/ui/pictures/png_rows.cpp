#include "ui/pictures/png_rows.h"

#include <png.h>

#include <QImageIOHandler>
#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ui/pictures/png_filters.h"

namespace kolt {
namespace {

// The file's bytes as libpng reads them, from `At` on.
struct Png_Source {
    const char* Bytes = nullptr;
    std::size_t Size = 0;
    std::size_t At = 0;
};

void Read_Png_Bytes(png_structp png, png_bytep into, std::size_t length) {
    auto* source = static_cast<Png_Source*>(png_get_io_ptr(png));
    if (source->Size - source->At < length) png_error(png, "cut short");
    std::copy_n(source->Bytes + source->At, length, reinterpret_cast<char*>(into));
    source->At += length;
}

// libpng says why it stopped, or what it found odd; the picture's outcome says enough.
void Png_Stopped(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void Png_Warned(png_structp, png_const_charp) {}

// libpng's reading of the bytes, set up and ended around `read(png, info)`, whose result it
// gives; false where libpng could not start.
template <typename Read>
bool With_Png_Reader(const QByteArray& bytes, const Read& read) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Png_Stopped, Png_Warned);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    Png_Source source{bytes.constData(), static_cast<std::size_t>(bytes.size())};
    bool done = false;
    if (info != nullptr) {
        png_set_read_fn(png, &source, Read_Png_Bytes);
        done = read(png, info);
    }
    png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    return done;
}

std::string_view View_Of(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// The header and the chunks before the pixels into `kind`; false where libpng stopped on them.
// Only libpng's calls may jump back here, and nothing in this frame needs undoing when they do.
bool Read_Png_Kind(png_structp png, png_infop info, Png_Kind& kind) {
    // libpng reports an error only by jumping back to here.
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    kind.Size = QSize(static_cast<int>(png_get_image_width(png, info)),
                      static_cast<int>(png_get_image_height(png, info)));
    kind.Bit_Depth = png_get_bit_depth(png, info);
    kind.Pixel_Bits = kind.Bit_Depth * png_get_channels(png, info);
    kind.Transparent = (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) != 0 ||
                       png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    kind.Interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    kind.Palette = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE;
    png_color_16p clear = nullptr;
    if (png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB &&
        png_get_tRNS(png, info, nullptr, nullptr, &clear) != 0 && clear != nullptr) {
        kind.Clear_Red = clear->red;
        kind.Clear_Green = clear->green;
        kind.Clear_Blue = clear->blue;
    }
    return true;
}

// The PNG's rows into `take`, each in premultiplied 32-bit pixels, read into `rows`: one row,
// or an interlaced one's whole picture; false where libpng stopped on the file. Only libpng's
// calls may jump back here, and nothing in this frame needs undoing when they do.
bool Take_Png_Rows(png_structp png, png_infop info, const Png_Kind& kind, png_bytep rows,
                   QRgb* line, const std::function<void(const QRgb*)>& take) {
    // libpng reports an error only by jumping back to here.
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    const QSize size = kind.Size;
    if (png_get_image_width(png, info) != static_cast<png_uint_32>(size.width()) ||
        png_get_image_height(png, info) != static_cast<png_uint_32>(size.height()) ||
        (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) != kind.Interlaced)
        return false;
    // Every kind as 8-bit red, green, blue and alpha: a palette's colours, greys of fewer bits
    // widened, a transparent colour (tRNS) made an alpha channel, 16 bits rounded to 8, greys
    // as colours, and an opaque alpha for a kind without one (a tRNS libpng found invalid).
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    // An interlaced one's passes each add pixels to rows already read: each row is its own
    // place in the whole, whole once the last pass has come to it.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const auto row_bytes = static_cast<std::size_t>(size.width()) * 4;
    if (png_get_rowbytes(png, info) != row_bytes) return false;
    const std::size_t stride = kind.Interlaced ? row_bytes : 0;
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < size.height(); ++y) {
            const png_bytep row = rows + static_cast<std::size_t>(y) * stride;
            png_read_row(png, row, nullptr);
            if (pass < passes - 1) continue;
            Premultiply_Row(row, line, size.width());
            take(line);
        }
    return true;
}

}  // namespace

void Premultiply_Row(const unsigned char* samples, QRgb* line, int width) {
    int x = 0;
#if defined(__SSE2__)
    // Four pixels at a time, two in each register's 16-bit lanes: each colour times its alpha,
    // rounded as qPremultiply rounds it, (v + (v >> 8) + 0x80) >> 8, which stays within 16
    // bits; the alpha as it is; red and blue swapped into QRgb's order in memory.
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(0x80);
    const __m128i alpha_lanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    const auto two = [&](__m128i pixels) {
        const __m128i alpha = _mm_shufflehi_epi16(
            _mm_shufflelo_epi16(pixels, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
        __m128i v = _mm_mullo_epi16(pixels, alpha);
        v = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), half), 8);
        v = _mm_or_si128(_mm_and_si128(alpha_lanes, pixels), _mm_andnot_si128(alpha_lanes, v));
        return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 0, 1, 2)),
                                   _MM_SHUFFLE(3, 0, 1, 2));
    };
    for (; x + 4 <= width; x += 4) {
        const __m128i pixels = _mm_loadu_si128(
            reinterpret_cast<const __m128i*>(samples + static_cast<std::ptrdiff_t>(x) * 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(line + x),
                         _mm_packus_epi16(two(_mm_unpacklo_epi8(pixels, zero)),
                                          two(_mm_unpackhi_epi8(pixels, zero))));
    }
#endif
    for (; x < width; ++x) {
        const unsigned char* p = samples + static_cast<std::ptrdiff_t>(x) * 4;
        line[x] = qPremultiply(qRgba(p[0], p[1], p[2], p[3]));
    }
}

Png_Kind Png_Kind_Of(const QByteArray& bytes) {
    Png_Kind kind;
    // Its signature first: libpng would stop on any other bytes.
    if (!bytes.startsWith("\x89PNG\r\n\x1a\n")) return kind;
    kind.Png = With_Png_Reader(
        bytes, [&kind](png_structp png, png_infop info) { return Read_Png_Kind(png, info, kind); });
    if (!kind.Png) kind = {};
    return kind;
}

std::uint64_t Png_Row_Reader_Bytes(const Png_Kind& kind) {
    const auto width = static_cast<std::uint64_t>(kind.Size.width());
    const auto whole = width * static_cast<std::uint64_t>(kind.Size.height()) * 4;
    const std::uint64_t libpng_row = width * (kind.Bit_Depth == 16 ? 8 : 4);
    return 2 * libpng_row + 2 * width * 4 + (kind.Interlaced ? whole : 0);
}

bool Read_Png_Rows(const QByteArray& bytes, const Png_Kind& kind,
                   const std::function<void(const QRgb*)>& take) {
    const auto width = static_cast<std::size_t>(kind.Size.width());
    // Of 8 bits a sample, not interlaced, its rows as its file holds them made RGBA as libpng's
    // transforms make it: greys copied to red, green and blue, a transparent colour (one an
    // 8-bit sample can be) made alpha 0 and any other colour opaque.
    const int channels = kind.Pixel_Bits / 8;
    const bool clear_colour = channels == 3 && kind.Transparent && kind.Clear_Red >= 0 &&
                              std::max({kind.Clear_Red, kind.Clear_Green, kind.Clear_Blue}) <= 255;
    if (kind.Bit_Depth == 8 && !kind.Palette && !kind.Interlaced &&
        (channels == 4 || channels == 2 || clear_colour)) {
        std::vector<QRgb> line(width);
        return Read_Png_Filtered_Rows(
            View_Of(bytes), kind.Size.width(), kind.Size.height(), channels, false,
            [&](const unsigned char* row) {
                if (channels == 4) {
                    Premultiply_Row(row, line.data(), kind.Size.width());
                } else if (channels == 2) {
                    // A grey times its alpha, rounded as qPremultiply rounds it.
                    for (std::size_t x = 0; x < width; ++x) {
                        const unsigned alpha = row[2 * x + 1];
                        const unsigned v = row[2 * x] * alpha;
                        const unsigned grey = (v + (v >> 8) + 0x80) >> 8;
                        line[x] = alpha << 24 | grey << 16 | grey << 8 | grey;
                    }
                } else {
                    // Opaque, as premultiplying leaves it, or wholly transparent.
                    const QRgb clear = qRgb(kind.Clear_Red, kind.Clear_Green, kind.Clear_Blue);
                    for (std::size_t x = 0; x < width; ++x) {
                        const unsigned char* p = row + 3 * x;
                        const QRgb colour = qRgb(p[0], p[1], p[2]);
                        line[x] = colour == clear ? 0 : colour;
                    }
                }
                take(line.data());
            });
    }
    std::vector<png_byte> rows(
        width * 4 * (kind.Interlaced ? static_cast<std::size_t>(kind.Size.height()) : 1));
    std::vector<QRgb> line(width);
    return With_Png_Reader(bytes, [&](png_structp png, png_infop info) {
        return Take_Png_Rows(png, info, kind, rows.data(), line.data(), take);
    });
}

QImage Read_Png_Rgb_Shrunk(const QByteArray& bytes, const Png_Kind& kind, QSize to) {
    QImage shrunk;
    const QSize from = kind.Size;
    if (kind.Bit_Depth != 8 || kind.Pixel_Bits != 24 || kind.Palette || kind.Interlaced ||
        to.isEmpty() || to.width() > from.width() || to.height() > from.height() ||
        !QImageIOHandler::allocateImage(to, QImage::Format_RGB32, &shrunk))
        return {};
    // Qt's sums, each sample's on its own (its filler, opaque, stays opaque): a row of the
    // picture weighs as much of an output row as it covers of it, in units of 1 / the output's
    // height, then the same across.
    const auto in_height = static_cast<std::uint32_t>(from.height());
    const auto in_width = static_cast<std::uint32_t>(from.width());
    const auto out_height = static_cast<std::uint32_t>(to.height());
    const auto out_width = static_cast<std::uint32_t>(to.width());
    const std::size_t samples = static_cast<std::size_t>(in_width) * 3;
    std::vector<std::uint32_t> sums(samples, 0);
    std::vector<unsigned char> mean(samples, 0);
    std::uint32_t out_y = 0;
    std::int64_t left = in_height;  // of the output row's weight still to come
    const auto across = [&](uchar* out) {
        for (std::size_t i = 0; i < samples; ++i)
            mean[i] = static_cast<unsigned char>(sums[i] / in_height);
        std::uint32_t a[3] = {};
        std::int64_t weight = out_width;
        std::size_t x = 0;
        for (std::uint32_t out_x = 0; out_x < out_width; ++out_x) {
            for (int c = 0; c < 3; ++c)
                a[c] = static_cast<std::uint32_t>(weight) * mean[x + static_cast<std::size_t>(c)];
            for (weight = in_width - weight; weight > 0; weight -= out_width) {
                x += 3;
                if (x >= samples) break;
                const auto share =
                    static_cast<std::uint32_t>(std::min<std::int64_t>(out_width, weight));
                for (int c = 0; c < 3; ++c) a[c] += share * mean[x + static_cast<std::size_t>(c)];
            }
            weight = -weight;
            // Blue, green, red and the opaque filler: RGB32 as it lies in memory.
            uchar* pixel = out + static_cast<std::ptrdiff_t>(out_x) * 4;
            pixel[0] = static_cast<uchar>(a[2] / in_width);
            pixel[1] = static_cast<uchar>(a[1] / in_width);
            pixel[2] = static_cast<uchar>(a[0] / in_width);
            pixel[3] = 0xFF;
        }
    };
    const bool read = Read_Png_Filtered_Rows(
        View_Of(bytes), from.width(), from.height(), 3, true, [&](const unsigned char* row) {
            if (out_y == out_height) return;
            const auto share = static_cast<std::uint32_t>(std::min<std::int64_t>(out_height, left));
            for (std::size_t i = 0; i < samples; ++i) sums[i] += share * row[i];
            left -= out_height;
            if (left > 0) return;
            across(shrunk.scanLine(static_cast<int>(out_y)));
            // The rest of this row's weight begins the next output row.
            const auto carried = static_cast<std::uint32_t>(-left);
            for (std::size_t i = 0; i < samples; ++i) sums[i] = carried * row[i];
            left = in_height - carried;
            ++out_y;
        });
    if (!read || out_y != out_height) return {};
    return shrunk;
}

}  // namespace kolt
