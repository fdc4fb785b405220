// X_Present's drawing onto the window's pixmaps on the server: a pixmap free to draw into, and
// areas copied, filled or sent into it. Each request is recorded, so that an error for it fails
// the frame drawn (x_present.cpp reads the errors with the server's reports).
#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <vector>

#include "platform/clocks.h"
#include "ui/frames/changed_pixels.h"
#include "ui/frames/x_present.h"

namespace kolt {
namespace {

// How long a frame may wait for a pixmap the server lets go of: a server that flips lets go of
// one at its next refresh.
constexpr std::int64_t Longest_Pixmap_Wait_Us = 40'000;

}  // namespace

std::optional<std::size_t> X_Present::Take_Pixmap(Pixmap_Wait wait) {
    if (!window_ || Refusing()) return std::nullopt;
    const std::int64_t until_us =
        clock_.Now_Us() + (wait == Pixmap_Wait::Briefly ? Longest_Pixmap_Wait_Us : 0);
    for (;;) {
        Read_Events();
        if (const auto choice = pool_.For_Drawing(); choice && !choice->Make) return choice->Slot;
        const std::int64_t left_us = until_us - clock_.Now_Us();
        if (left_us <= 0 || Broken()) return std::nullopt;
        pollfd fd{File_Descriptor(), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(std::min<std::int64_t>((left_us + 999) / 1000, 10)));
    }
}

void X_Present::Copy(std::size_t from, std::size_t to, const QRect& area) {
    const QRect a = area & QRect(0, 0, width_, height_);
    if (a.isEmpty() || from == to) return;
    const xcb_void_cookie_t copied = xcb_copy_area(
        connection_, pixmaps_.at(from), pixmaps_.at(to), gc_, static_cast<std::int16_t>(a.x()),
        static_cast<std::int16_t>(a.y()), static_cast<std::int16_t>(a.x()),
        static_cast<std::int16_t>(a.y()), static_cast<std::uint16_t>(a.width()),
        static_cast<std::uint16_t>(a.height()));
    Record(copied.sequence, For::Drawing, to);
    ++sent_.Copies;
}

void X_Present::Fill(std::size_t slot, const QRect& area, std::uint32_t colour) {
    const QRect a = area & QRect(0, 0, width_, height_);
    if (a.isEmpty()) return;
    const std::uint32_t value = colour & 0xffffffu;
    Record(xcb_change_gc(connection_, gc_, XCB_GC_FOREGROUND, &value).sequence, For::Drawing, slot);
    const xcb_rectangle_t rectangle{
        static_cast<std::int16_t>(a.x()), static_cast<std::int16_t>(a.y()),
        static_cast<std::uint16_t>(a.width()), static_cast<std::uint16_t>(a.height())};
    Record(xcb_poly_fill_rectangle(connection_, pixmaps_.at(slot), gc_, 1, &rectangle).sequence,
           For::Drawing, slot);
    ++sent_.Fills;
}

void X_Present::Put(std::size_t slot, QPoint at, const QImage& pixels) {
    const QImage image = pixels.format() == QImage::Format_RGB32
                             ? pixels
                             : pixels.convertToFormat(QImage::Format_RGB32);
    const QRect area = QRect(at, image.size()) & QRect(0, 0, width_, height_);
    if (area.isEmpty()) return;
    // A request holds at most the server's longest: a large area goes in bands of rows.
    const std::uint32_t max_bytes = xcb_get_maximum_request_length(connection_) * 4u - 64u;
    const auto width = static_cast<std::uint32_t>(area.width());
    const int rows_a_request = std::max(1, static_cast<int>(max_bytes / (width * 4u)));
    std::vector<std::uint32_t> band;
    for (int top = area.top(); top <= area.bottom(); top += rows_a_request) {
        const int rows = std::min(rows_a_request, area.bottom() + 1 - top);
        band.clear();
        for (int r = top; r < top + rows; ++r) {
            const auto* row =
                reinterpret_cast<const std::uint32_t*>(image.constScanLine(r - at.y()));
            band.insert(band.end(), row + (area.left() - at.x()),
                        row + (area.right() + 1 - at.x()));
        }
        const auto bytes = static_cast<std::uint32_t>(band.size() * 4);
        const xcb_void_cookie_t put =
            xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmaps_.at(slot), gc_,
                          static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(rows),
                          static_cast<std::int16_t>(area.left()), static_cast<std::int16_t>(top), 0,
                          static_cast<std::uint8_t>(depth_), bytes,
                          reinterpret_cast<const std::uint8_t*>(band.data()));
        Record(put.sequence, For::Drawing, slot);
        sent_.Pixel_Bytes += bytes;
        ++sent_.Images;
    }
    Read_Events();
}

void X_Present::Put_Changes(std::size_t slot, QPoint at, const QImage& before,
                            const QImage& after) {
    // Only what changed goes to the server: the rows and columns between the first and the last
    // pixel that differ (Changed_Rect). A whole 3840x2160 frame is 33 MB to hand over, a trial's
    // words a few hundred kilobytes.
    if (before.size() != after.size() || before.format() != after.format() ||
        before.depth() != 32) {
        Put(slot, at, after);
        return;
    }
    const auto rows = [](const QImage& image) {
        return Pixel_Rows{reinterpret_cast<const std::uint32_t*>(image.constBits()),
                          static_cast<std::size_t>(image.bytesPerLine()) / 4, image.width(),
                          image.height()};
    };
    const std::optional<Pixel_Rect> area = Changed_Rect(rows(before), rows(after));
    if (!area) return;
    const QRect changed(area->Left, area->Top, area->Width, area->Height);
    Put(slot, at + changed.topLeft(), after.copy(changed));
}

void X_Present::Copy_To_Every_Pixmap(std::size_t from) {
    for (std::size_t slot = 0; slot < pixmaps_.size(); ++slot) {
        if (slot == from || pool_.Busy(slot) || pool_.Reserved(slot)) continue;
        Copy(from, slot, QRect(0, 0, width_, height_));
        pool_.Set_Drawing(slot, pool_.Drawing(from));
    }
    xcb_flush(connection_);
    Read_Events();
}

}  // namespace kolt
