// The rows of a PNG of 8-bit RGB or RGBA that is not interlaced, taken from its file without
// libpng: its pixel data inflated by zlib and each row's filter undone a whole pixel at a time.
// libpng undoes the filters a byte at a time, and the slowest of them (Paeth's predictor, the
// average) took it twice as long as the rest: a picture's time in its check then hung on how
// its writer filtered its rows, which its header does not tell. Undone a pixel at a time, every
// filter takes about as long as the plainest, so that a picture's time follows from its header.
// Bytes in, rows out; no Qt.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace kolt {

// Hands the PNG's rows, top to bottom, to `take`: each `width` * `channels` bytes of its samples
// as the file stores them (3 channels: red, green, blue; 4: and alpha), the same bytes libpng
// gives without transforms. Its pixel data is read as libpng reads it for Qt's reader: IDAT
// chunks, each of its CRC, inflated with the largest window. False, with not every row handed
// on, where the file ends, an IDAT's CRC is wrong, or its data is damaged or ends before the
// last row; data past the last row is passed over, as libpng passes it over. With `to_its_end`,
// the chunks after the pixels must reach the file's end chunk too, whole and, for the critical
// ones, of the right CRC, as libpng's reading of the rest of the file asks (Qt's reader reads
// it).
bool Read_Png_Filtered_Rows(std::string_view file, int width, int height, int channels,
                            bool to_its_end, const std::function<void(const unsigned char*)>& take);

// Undoes one row's filter (0 none, 1 the left pixel's difference, 2 the one above's, 3 their
// average's, 4 Paeth's predictor) in place: `row` of `bytes` bytes, `above` the row above it
// as undone (zeros for the first), `pixel` bytes a pixel. False for any other filter.
bool Undo_Png_Filter(int filter, unsigned char* row, const unsigned char* above, std::size_t bytes,
                     int pixel);

}  // namespace kolt
