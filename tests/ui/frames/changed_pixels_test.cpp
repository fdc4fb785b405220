// The rectangle around the pixels that changed between what a pixmap holds and a new rendering
// of the area: the only pixels that go to the X server. Rows padded past their width (and the
// two areas padded differently) are compared over their width alone.
#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "ui/frames/changed_pixels.h"

namespace kolt {
namespace {

// An area of one colour, each row padded to `stride` pixels with `padding`.
struct Area {
    int width, height;
    std::size_t stride;
    std::vector<std::uint32_t> pixels;
    Area(int w, int h, std::size_t s, std::uint32_t colour, std::uint32_t padding)
        : width(w), height(h), stride(s), pixels(s * static_cast<std::size_t>(h), padding) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) At(x, y) = colour;
    }
    std::uint32_t& At(int x, int y) {
        return pixels[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x)];
    }
    Pixel_Rows Rows() const { return {pixels.data(), stride, width, height}; }
};

constexpr std::uint32_t White = 0xffffffffu;

constexpr std::uint32_t Black = 0xff000000u;

struct Case {
    const char* what;
    int width, height;
    std::size_t before_stride, after_stride;   // pixels from one row's start to the next
    std::vector<std::pair<int, int>> changed;  // pixels of `after` that differ
    std::uint32_t to;                          // what they become
    std::optional<Pixel_Rect> expected;
};

TEST(Changed_Rect, TheRectangleAroundThePixelsThatChanged) {
    const std::vector<Case> cases = {
        {"no change", 8, 6, 8, 8, {}, Black, std::nullopt},
        {"one pixel", 8, 6, 8, 8, {{3, 2}}, Black, Pixel_Rect{3, 2, 1, 1}},
        {"the top left corner", 8, 6, 8, 8, {{0, 0}}, Black, Pixel_Rect{0, 0, 1, 1}},
        {"the bottom right corner", 8, 6, 8, 8, {{7, 5}}, Black, Pixel_Rect{7, 5, 1, 1}},
        {"opposite corners", 8, 6, 8, 8, {{7, 0}, {0, 5}}, Black, Pixel_Rect{0, 0, 8, 6}},
        // Each row narrows the columns no further than the rows before it found.
        {"pixels in rows apart, the widest in the middle",
         8,
         6,
         8,
         8,
         {{5, 1}, {1, 2}, {6, 2}, {3, 4}},
         Black,
         Pixel_Rect{1, 1, 6, 4}},
        {"only the padding byte", 8, 6, 8, 8, {{4, 3}}, 0x00ffffffu, Pixel_Rect{4, 3, 1, 1}},
        {"one pixel, rows padded differently",
         8,
         6,
         11,
         9,
         {{7, 3}},
         Black,
         Pixel_Rect{7, 3, 1, 1}},
        {"no change, rows padded differently", 8, 6, 12, 8, {}, Black, std::nullopt},
        {"a single row", 8, 1, 8, 8, {{2, 0}, {4, 0}}, Black, Pixel_Rect{2, 0, 3, 1}},
        {"a single column", 1, 6, 1, 1, {{0, 4}}, Black, Pixel_Rect{0, 4, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Area before(c.width, c.height, c.before_stride, White, 0x11111111u);
        Area after(c.width, c.height, c.after_stride, White, 0x22222222u);
        for (const auto& [x, y] : c.changed) after.At(x, y) = c.to;
        EXPECT_EQ(Changed_Rect(before.Rows(), after.Rows()), c.expected);
    }
}

TEST(Changed_Rect, EveryPixelChangedIsTheWholeAreaAndSoIsAnAreaOfAnotherSize) {
    const Area before(8, 6, 8, White, 0);
    const Area black(8, 6, 10, Black, 0);
    EXPECT_EQ(Changed_Rect(before.Rows(), black.Rows()), (Pixel_Rect{0, 0, 8, 6}));
    const Area wider(9, 6, 9, White, 0);
    EXPECT_EQ(Changed_Rect(before.Rows(), wider.Rows()), (Pixel_Rect{0, 0, 9, 6}));
    const Area empty(0, 0, 0, White, 0);
    EXPECT_EQ(Changed_Rect(empty.Rows(), empty.Rows()), std::nullopt);
}

}  // namespace
}  // namespace kolt
