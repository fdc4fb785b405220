#include "ui/pictures/png_filters.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kolt {
namespace {

std::uint32_t Big_Endian(const unsigned char* at) {
    return static_cast<std::uint32_t>(at[0]) << 24 | static_cast<std::uint32_t>(at[1]) << 16 |
           static_cast<std::uint32_t>(at[2]) << 8 | static_cast<std::uint32_t>(at[3]);
}

// Paeth's predictor of a sample from the one to its left (a), above (b) and above left (c).
unsigned char Paeth(int a, int b, int c) {
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc) return static_cast<unsigned char>(a);
    return static_cast<unsigned char>(pb <= pc ? b : c);
}

// A byte at a time: any size of pixel.
void Undo_By_Bytes(int filter, unsigned char* row, const unsigned char* above, std::size_t bytes,
                   std::size_t pixel) {
    for (std::size_t i = 0; i < bytes; ++i) {
        const int a = i >= pixel ? row[i - pixel] : 0;
        const int b = above[i];
        const int c = i >= pixel ? above[i - pixel] : 0;
        const int predicted = filter == 1   ? a
                              : filter == 2 ? b
                              : filter == 3 ? (a + b) / 2
                                            : Paeth(a, b, c);
        row[i] = static_cast<unsigned char>(row[i] + predicted);
    }
}

#if defined(__SSE2__)
// A pixel of 3 or 4 bytes at a time, its samples side by side in one register. Each pixel's
// bytes are loaded as 4 (the rows hold a byte past their end) and stored as its own.
__m128i Load_Pixel(const unsigned char* at) {
    std::int32_t word = 0;
    std::memcpy(&word, at, 4);
    return _mm_cvtsi32_si128(word);
}

template <std::size_t Pixel>
void Store_Pixel(unsigned char* at, __m128i pixel) {
    const std::int32_t word = _mm_cvtsi128_si32(pixel);
    std::memcpy(at, &word, Pixel);
}

// The left pixel's difference (1) or the average's (3), of `Pixel` bytes a pixel.
template <std::size_t Pixel, int Filter>
void Undo_By_Pixels(unsigned char* row, const unsigned char* above, std::size_t bytes) {
    const __m128i zero = _mm_setzero_si128();
    __m128i left = zero;  // the pixel to the left, undone
    const __m128i one = _mm_set1_epi8(1);
    for (std::size_t i = 0; i < bytes; i += Pixel) {
        const __m128i raw = Load_Pixel(row + i);
        const __m128i up = Load_Pixel(above + i);
        __m128i predicted;
        if constexpr (Filter == 1) {
            predicted = left;
        } else if constexpr (Filter == 3) {
            // The mean rounded down: _mm_avg_epu8 rounds up where the sum is odd.
            predicted =
                _mm_sub_epi8(_mm_avg_epu8(left, up), _mm_and_si128(_mm_xor_si128(left, up), one));
        }
        left = _mm_add_epi8(raw, predicted);
        Store_Pixel<Pixel>(row + i, left);
    }
}

// Paeth's predictor in 16-bit samples throughout: the pixel to the left, which each pixel
// waits for, goes through as few steps as it can.
template <std::size_t Pixel>
void Undo_Paeth(unsigned char* row, const unsigned char* above, std::size_t bytes) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i low_byte = _mm_set1_epi16(0xFF);
    __m128i a = zero;  // the pixel to the left, undone
    __m128i c = zero;  // the one above that
    for (std::size_t i = 0; i < bytes; i += Pixel) {
        const __m128i raw = _mm_unpacklo_epi8(Load_Pixel(row + i), zero);
        const __m128i b = _mm_unpacklo_epi8(Load_Pixel(above + i), zero);
        const __m128i b_c = _mm_sub_epi16(b, c);
        const __m128i pa = _mm_max_epi16(b_c, _mm_sub_epi16(zero, b_c));
        const __m128i a_c = _mm_sub_epi16(a, c);
        const __m128i sum = _mm_add_epi16(b_c, a_c);
        const __m128i pb = _mm_max_epi16(a_c, _mm_sub_epi16(zero, a_c));
        const __m128i pc = _mm_max_epi16(sum, _mm_sub_epi16(zero, sum));
        // b where it is nearer than a, then c where it is nearer than both: the order of
        // Paeth(), whose ties go to a, then b.
        const __m128i b_nearer = _mm_cmplt_epi16(pb, pa);
        const __m128i a_or_b =
            _mm_or_si128(_mm_and_si128(b_nearer, b), _mm_andnot_si128(b_nearer, a));
        const __m128i c_nearer = _mm_cmplt_epi16(pc, _mm_min_epi16(pa, pb));
        const __m128i chosen =
            _mm_or_si128(_mm_and_si128(c_nearer, c), _mm_andnot_si128(c_nearer, a_or_b));
        a = _mm_and_si128(_mm_add_epi16(raw, chosen), low_byte);
        c = b;
        Store_Pixel<Pixel>(row + i, _mm_packus_epi16(a, zero));
    }
}

template <std::size_t Pixel>
void Undo_By_Pixels(int filter, unsigned char* row, const unsigned char* above, std::size_t bytes) {
    if (filter == 1) Undo_By_Pixels<Pixel, 1>(row, above, bytes);
    if (filter == 3) Undo_By_Pixels<Pixel, 3>(row, above, bytes);
    if (filter == 4) Undo_Paeth<Pixel>(row, above, bytes);
}
#endif

}  // namespace

bool Undo_Png_Filter(int filter, unsigned char* row, const unsigned char* above, std::size_t bytes,
                     int pixel) {
    const auto pixel_bytes = static_cast<std::size_t>(pixel);
    switch (filter) {
        case 0:
            return true;
        case 2:
            for (std::size_t i = 0; i < bytes; ++i)
                row[i] = static_cast<unsigned char>(row[i] + above[i]);
            return true;
        case 1:
        case 3:
        case 4:
#if defined(__SSE2__)
            if (pixel_bytes == 3) {
                Undo_By_Pixels<3>(filter, row, above, bytes);
                return true;
            }
            if (pixel_bytes == 4) {
                Undo_By_Pixels<4>(filter, row, above, bytes);
                return true;
            }
#endif
            Undo_By_Bytes(filter, row, above, bytes, pixel_bytes);
            return true;
        default:
            return false;
    }
}

bool Read_Png_Filtered_Rows(std::string_view file, int width, int height, int channels,
                            bool to_its_end,
                            const std::function<void(const unsigned char*)>& take) {
    if (width <= 0 || height <= 0 || channels <= 0 || file.size() < 8) return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());
    const std::size_t size = file.size();
    const std::size_t row_bytes =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    // Each row with its filter's byte first, and room for a pixel's load past its end.
    std::vector<unsigned char> rows(2 * (row_bytes + 1 + 4), 0);
    unsigned char* row = rows.data();
    unsigned char* above = rows.data() + row_bytes + 1 + 4;
    // The data's own deflate stream, after its zlib header (read here) and without its checksum
    // of what it inflates to, which follows its last row: libpng passes over a wrong one there,
    // as a benign error. Its window the largest, whatever its header says, as Qt's reader
    // reads it.
    z_stream stream{};
    if (inflateInit2(&stream, -15) != Z_OK) return false;
    unsigned char header[2] = {};
    int header_read = 0;
    int done = 0;  // rows handed on
    bool in_pixels = false;
    std::size_t at = 8;
    bool whole = false;
    for (;;) {
        if (size - at < 12) break;
        const std::uint32_t length = Big_Endian(bytes + at);
        if (length > 0x7FFFFFFFu || length > size - at - 12) break;
        const unsigned char* type = bytes + at + 4;
        const unsigned char* data = type + 4;
        const bool critical = (type[0] & 0x20) == 0;
        const bool idat = std::memcmp(type, "IDAT", 4) == 0;
        const bool crc_right =
            crc32(0, type, static_cast<uInt>(length + 4)) == Big_Endian(data + length);
        at += 12 + length;
        if (done == height) {
            // The rest of the file, to its end chunk.
            if (critical && !crc_right) break;
            if (std::memcmp(type, "IEND", 4) == 0) {
                whole = true;
                break;
            }
            continue;
        }
        if (!idat) {
            if (in_pixels) break;  // its pixel data ended before its last row
            continue;
        }
        in_pixels = true;
        if (!crc_right) break;
        stream.next_in = const_cast<unsigned char*>(data);
        stream.avail_in = length;
        while (header_read < 2 && stream.avail_in > 0) {
            header[header_read++] = *stream.next_in++;
            --stream.avail_in;
        }
        if (header_read < 2) continue;
        // Deflate, of a window of at most 32 KB, its check bits right, and no dictionary.
        if ((header[0] & 0x0F) != 8 || (header[0] >> 4) > 7 ||
            (header[0] * 256 + header[1]) % 31 != 0 || (header[1] & 0x20) != 0)
            break;
        bool failed = false;
        for (;;) {
            if (stream.avail_out == 0) {
                stream.next_out = row + stream.total_out % (row_bytes + 1);
                stream.avail_out =
                    static_cast<uInt>(row_bytes + 1 - stream.total_out % (row_bytes + 1));
            }
            const int result = inflate(&stream, Z_NO_FLUSH);
            if (stream.avail_out == 0) {
                if (!Undo_Png_Filter(row[0], row + 1, above + 1, row_bytes, channels)) {
                    failed = true;
                    break;
                }
                take(row + 1);
                std::swap(row, above);
                if (++done == height) break;
            }
            // Its data ended, or is damaged, before its last row.
            if (result != Z_OK && result != Z_BUF_ERROR) failed = true;
            // Without progress, or without input left while a row waits: the next chunk's.
            if (result != Z_OK || (stream.avail_in == 0 && stream.avail_out > 0)) break;
        }
        if (failed) break;
        if (done == height) {
            whole = !to_its_end;
            if (whole) break;
        }
    }
    inflateEnd(&stream);
    return whole;
}

}  // namespace kolt
