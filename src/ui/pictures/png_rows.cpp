#include "ui/pictures/png_rows.h"

#include <png.h>
#include <algorithm>
#include <cstddef>
#include <vector>

namespace kolt {

bool Png_8_Bit_Alpha_Not_Interlaced(const QByteArray& bytes) {
    // The header is the first chunk: its bit depth, colour type and interlace method are the
    // file's 25th, 26th and 29th bytes.
    constexpr qsizetype depth_at = 24;
    constexpr qsizetype colour_at = 25;
    constexpr qsizetype interlace_at = 28;
    constexpr int grey_alpha = 4;
    constexpr int colour_alpha = 6;
    if (bytes.size() <= interlace_at || bytes.mid(12, 4) != "IHDR") return false;
    const int colour = static_cast<unsigned char>(bytes[colour_at]);
    return bytes[depth_at] == 8 && (colour == grey_alpha || colour == colour_alpha) &&
           bytes[interlace_at] == 0;
}

std::uint64_t Png_Row_Reader_Bytes(int width) {
    return static_cast<std::uint64_t>(width) * 4 * 3;
}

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

// The PNG's rows into `take`, each in premultiplied 32-bit pixels; false where libpng stopped on
// the file. Only libpng's calls may jump back here, and nothing in this frame needs undoing when
// they do.
bool Take_Png_Rows(png_structp png, png_infop info, QSize size, png_bytep row, QRgb* line,
                   const std::function<void(const QRgb*)>& take) {
    // libpng reports an error only by jumping back to here.
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    if (png_get_image_width(png, info) != static_cast<png_uint_32>(size.width()) ||
        png_get_image_height(png, info) != static_cast<png_uint_32>(size.height()))
        return false;
    png_set_gray_to_rgb(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<std::size_t>(size.width()) * 4) return false;
    for (int y = 0; y < size.height(); ++y) {
        png_read_row(png, row, nullptr);
        for (int x = 0; x < size.width(); ++x) {
            const png_bytep p = row + static_cast<std::ptrdiff_t>(x) * 4;
            line[x] = qPremultiply(qRgba(p[0], p[1], p[2], p[3]));
        }
        take(line);
    }
    return true;
}

}  // namespace

bool Read_Png_Rows(const QByteArray& bytes, QSize size,
                   const std::function<void(const QRgb*)>& take) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Png_Stopped, Png_Warned);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    Png_Source source{bytes.constData(), static_cast<std::size_t>(bytes.size())};
    std::vector<png_byte> row(static_cast<std::size_t>(size.width()) * 4);
    std::vector<QRgb> line(static_cast<std::size_t>(size.width()));
    bool read = false;
    if (info != nullptr) {
        png_set_read_fn(png, &source, Read_Png_Bytes);
        read = Take_Png_Rows(png, info, size, row.data(), line.data(), take);
    }
    png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    return read;
}

}  // namespace kolt
