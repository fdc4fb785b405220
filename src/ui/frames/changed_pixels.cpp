/*
 * Narrows two pixel areas to the rectangle where they differ, first by whole rows from top and
 * bottom, then by columns within the rows left.
 */
#include "ui/frames/changed_pixels.h"

#include <algorithm>
#include <cstring>

namespace kolt {

std::optional<Pixel_Rect> Changed_Rect(const Pixel_Rows& before, const Pixel_Rows& after) {
    const int w = after.Width;
    if (before.Width != w || before.Height != after.Height)
        return w > 0 && after.Height > 0 ? std::optional(Pixel_Rect{0, 0, w, after.Height})
                                         : std::nullopt;
    const auto row_bytes = static_cast<std::size_t>(std::max(w, 0)) * 4;
    int top = 0, bottom = after.Height;
    while (top < bottom && std::memcmp(before.Row(top), after.Row(top), row_bytes) == 0) ++top;
    while (bottom > top &&
           std::memcmp(before.Row(bottom - 1), after.Row(bottom - 1), row_bytes) == 0)
        --bottom;
    // Also the way out for zero width, where comparing no bytes finds every row equal.
    if (top == bottom) return std::nullopt;
    // Each row between narrows the columns from both ends, no further than those found so far.
    int left = w, right = 0;
    // Row top is known to differ, so it sets both bounds first. In a width of 10, changes at
    // columns 3 and 6 give left 3 and right 7; a later row changed only at 5 leaves them so.
    for (int r = top; r < bottom; ++r) {
        const std::uint32_t* now = after.Row(r);
        const std::uint32_t* was = before.Row(r);
        int a = 0, b = w;
        while (a < std::min(b, left) && now[a] == was[a]) ++a;
        while (b > std::max(a, right) && now[b - 1] == was[b - 1]) --b;
        left = std::min(left, a);
        right = std::max(right, b);
    }
    return Pixel_Rect{left, top, right - left, bottom - top};
}

}  // namespace kolt
