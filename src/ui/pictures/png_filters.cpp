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
// A pixel of 2 to 4 bytes at a time, its samples side by side in one register. Each pixel's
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

// Paeth's predictor in 16-bit samples throughout, of the pixel `raw` with `a` to its left, `b`
// above it and `c` above left: the pixel undone. The pixel to the left, which each pixel waits
// for, goes through as few steps as it can.
inline __m128i Paeth_Step(__m128i raw, __m128i a, __m128i b, __m128i c) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i b_c = _mm_sub_epi16(b, c);
    const __m128i pa = _mm_max_epi16(b_c, _mm_sub_epi16(zero, b_c));
    const __m128i a_c = _mm_sub_epi16(a, c);
    const __m128i sum = _mm_add_epi16(b_c, a_c);
    const __m128i pb = _mm_max_epi16(a_c, _mm_sub_epi16(zero, a_c));
    const __m128i pc = _mm_max_epi16(sum, _mm_sub_epi16(zero, sum));
    // b where it is nearer than a, then c where it is nearer than both: the order of Paeth(),
    // whose ties go to a, then b.
    const __m128i b_nearer = _mm_cmplt_epi16(pb, pa);
    const __m128i a_or_b = _mm_or_si128(_mm_and_si128(b_nearer, b), _mm_andnot_si128(b_nearer, a));
    const __m128i c_nearer = _mm_cmplt_epi16(pc, _mm_min_epi16(pa, pb));
    const __m128i chosen =
        _mm_or_si128(_mm_and_si128(c_nearer, c), _mm_andnot_si128(c_nearer, a_or_b));
    return _mm_and_si128(_mm_add_epi16(raw, chosen), _mm_set1_epi16(0xFF));
}

__m128i Load_Wide(const unsigned char* at) {
    return _mm_unpacklo_epi8(Load_Pixel(at), _mm_setzero_si128());
}

template <std::size_t Pixel>
void Store_Wide(unsigned char* at, __m128i pixel) {
    Store_Pixel<Pixel>(at, _mm_packus_epi16(pixel, _mm_setzero_si128()));
}

template <std::size_t Pixel>
void Undo_Paeth(unsigned char* row, const unsigned char* above, std::size_t bytes) {
    __m128i a = _mm_setzero_si128();  // the pixel to the left, undone
    __m128i c = a;                    // the one above that
    for (std::size_t i = 0; i < bytes; i += Pixel) {
        const __m128i b = Load_Wide(above + i);
        a = Paeth_Step(Load_Wide(row + i), a, b, c);
        c = b;
        Store_Wide<Pixel>(row + i, a);
    }
}

// Two rows of Paeth's predictor, one under the other, undone side by side: each waits only for
// its own pixel to the left (and the second for the first's pixel above it, done just before),
// so the processor works on both at once, in about the time of one.
template <std::size_t Pixel>
void Undo_Paeth_Pair(unsigned char* first, unsigned char* second, const unsigned char* above,
                     std::size_t bytes) {
    __m128i a1 = _mm_setzero_si128();
    __m128i c1 = a1;
    __m128i a2 = a1;
    __m128i c2 = a1;
    for (std::size_t i = 0; i < bytes; i += Pixel) {
        const __m128i b1 = Load_Wide(above + i);
        const __m128i raw2 = Load_Wide(second + i);
        a1 = Paeth_Step(Load_Wide(first + i), a1, b1, c1);
        a2 = Paeth_Step(raw2, a2, a1, c2);
        c1 = b1;
        c2 = a1;
        Store_Wide<Pixel>(first + i, a1);
        Store_Wide<Pixel>(second + i, a2);
    }
}

template <std::size_t Pixel>
void Undo_By_Pixels(int filter, unsigned char* row, const unsigned char* above, std::size_t bytes) {
    if (filter == 1) Undo_By_Pixels<Pixel, 1>(row, above, bytes);
    if (filter == 3) Undo_By_Pixels<Pixel, 3>(row, above, bytes);
    if (filter == 4) Undo_Paeth<Pixel>(row, above, bytes);
}
#endif

// The `count` (1 or 2) rows at `rows`, each with its filter's byte first, the first under
// `above`, the second under the first.
bool Undo_Png_Rows(unsigned char* const* rows, int count, const unsigned char* above,
                   std::size_t bytes, int pixel) {
#if defined(__SSE2__)
    if (count == 2 && rows[0][0] == 4 && rows[1][0] == 4 && pixel >= 2 && pixel <= 4) {
        if (pixel == 2) Undo_Paeth_Pair<2>(rows[0] + 1, rows[1] + 1, above + 1, bytes);
        if (pixel == 3) Undo_Paeth_Pair<3>(rows[0] + 1, rows[1] + 1, above + 1, bytes);
        if (pixel == 4) Undo_Paeth_Pair<4>(rows[0] + 1, rows[1] + 1, above + 1, bytes);
        return true;
    }
#endif
    for (int k = 0; k < count; ++k)
        if (!Undo_Png_Filter(rows[k][0], rows[k] + 1, (k == 0 ? above : rows[0]) + 1, bytes, pixel))
            return false;
    return true;
}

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
            if (pixel_bytes == 2) {
                Undo_By_Pixels<2>(filter, row, above, bytes);
                return true;
            }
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
    // Rows with their filter's byte first, and room for a pixel's load past their end: the row
    // above, and the two rows undone together.
    const std::size_t stride = row_bytes + 1 + 4;
    std::vector<unsigned char> rows(3 * stride, 0);
    unsigned char* above = rows.data();
    unsigned char* pair[2] = {rows.data() + stride, rows.data() + 2 * stride};
    // The data's own deflate stream, after its zlib header (read here) and without its checksum
    // of what it inflates to, which follows its last row: libpng passes over a wrong one there,
    // as a benign error. Its window the largest, whatever its header says, as Qt's reader
    // reads it.
    z_stream stream{};
    if (inflateInit2(&stream, -15) != Z_OK) return false;
    unsigned char header[2] = {};
    int header_read = 0;
    int done = 0;    // rows handed on
    int filled = 0;  // rows inflated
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
                stream.next_out = pair[filled - done] + stream.total_out % (row_bytes + 1);
                stream.avail_out =
                    static_cast<uInt>(row_bytes + 1 - stream.total_out % (row_bytes + 1));
            }
            const int result = inflate(&stream, Z_NO_FLUSH);
            if (stream.avail_out == 0 && (++filled - done == 2 || filled == height)) {
                const int count = filled - done;
                if (!Undo_Png_Rows(pair, count, above, row_bytes, channels)) {
                    failed = true;
                    break;
                }
                for (int k = 0; k < count; ++k) take(pair[k] + 1);
                // The last row undone is the next one's above.
                std::swap(above, pair[count - 1]);
                if (count == 2) std::swap(pair[0], pair[1]);
                done = filled;
                if (done == height) break;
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
