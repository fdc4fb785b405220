// Where a newly rendered area differs from what a pixmap holds there: the rectangle around the
// pixels that changed, which is all that goes to the X server. Plain C++ on rows of 32-bit
// pixels: the images are the caller's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace kolt {

// Rows of 32-bit pixels in memory, `Stride` pixels from the start of one row to the next (at
// least `Width`: an image's rows may be padded, or a window into a larger one).
struct Pixel_Rows {
    const std::uint32_t* Pixels = nullptr;
    std::size_t Stride = 0;
    int Width = 0;
    int Height = 0;
    const std::uint32_t* Row(int row) const {
        return Pixels + static_cast<std::size_t>(row) * Stride;
    }
};

struct Pixel_Rect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool operator==(const Pixel_Rect&) const = default;
};

// The smallest rectangle that holds every pixel of `after` that differs from `before` (every
// bit of it counts, the padding byte too); none where no pixel differs. Rows and columns are
// compared from both ends inwards, so that an unchanged band costs one comparison a row. Areas
// of different sizes differ whole.
std::optional<Pixel_Rect> Changed_Rect(const Pixel_Rows& before, const Pixel_Rows& after);

}  // namespace kolt
