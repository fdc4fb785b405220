#include "ui/x_present.h"

#include <poll.h>
#include <xcb/present.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/clocks.h"
#include "platform/display.h"

namespace kolt {
namespace {

// How long a frame's report may be awaited past its refresh before the frame counts as lost.
constexpr std::int64_t Longest_Report_Wait_Us = 100'000;
// A server whose refresh times lie further than this from the monotonic clock's now keeps
// another clock (a display on another machine).
constexpr std::int64_t Farthest_Clock_Us = 250'000;
// Refreshes watched when a window is attached, to learn the period.
constexpr int Calibration_Refreshes = 16;
// Serials of the program's own refresh notices: apart from frames' serials.
constexpr std::uint32_t Notice_Serial = 0x80000000u;
// Pixmaps of the window's size: a server that flips holds one on the screen and one for the
// coming refresh; one more takes a frame's place when a key drops it.
constexpr std::size_t Most_Pixmaps = 4;
// How long a frame shown while the window was off the screen waits for it to come back.
constexpr std::int64_t Longest_Hidden_Wait_Us = 5'000'000;
// Onsets whose refreshes are kept, for frames timed from them.
constexpr std::size_t Onsets_Kept = 8;

template <typename T>
struct Freed {
    T* p;
    explicit Freed(T* q) : p(q) {}
    ~Freed() { std::free(p); }
    Freed(const Freed&) = delete;
    Freed& operator=(const Freed&) = delete;
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

}  // namespace

X_Present::X_Present(xcb_connection_t* connection, Tick_Clock& clock)
    : connection_(connection), clock_(clock), pool_(Most_Pixmaps), keys_(connection, clock) {}

X_Present::~X_Present() {
    Detach();
    xcb_disconnect(connection_);
}

std::unique_ptr<X_Present> X_Present::Open(Tick_Clock& clock, std::string& why_not) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        why_not = "no connection of its own to the X server";
        return nullptr;
    }
    std::unique_ptr<X_Present> present(new X_Present(c, clock));
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_present_id);
    if (!extension || !extension->present) {
        why_not = "the X server has no Present extension";
        return nullptr;
    }
    Freed version(xcb_present_query_version_reply(
        c, xcb_present_query_version(c, XCB_PRESENT_MAJOR_VERSION, XCB_PRESENT_MINOR_VERSION),
        nullptr));
    if (!version) {
        why_not = "the X server's Present extension did not answer";
        return nullptr;
    }
    const xcb_setup_t* setup = xcb_get_setup(c);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
        why_not = "the X server keeps pixels in another byte order";
        return nullptr;
    }
    // The server's report of the current refresh must be on this machine's monotonic clock.
    xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    const std::uint32_t id = xcb_generate_id(c);
    xcb_present_select_input(c, id, screen->root, XCB_PRESENT_EVENT_MASK_COMPLETE_NOTIFY);
    xcb_special_event* events = xcb_register_for_special_xge(c, &xcb_present_id, id, nullptr);
    xcb_present_notify_msc(c, screen->root, Notice_Serial, 0, 0, 0);
    xcb_flush(c);
    const std::int64_t asked = clock.Now_Us();
    std::optional<std::int64_t> ust;
    while (!ust && clock.Now_Us() - asked < Longest_Report_Wait_Us) {
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        poll(&fd, 1, 10);
        if (auto* e = xcb_poll_for_special_event(c, events)) {
            const auto* done = reinterpret_cast<xcb_present_complete_notify_event_t*>(e);
            if (done->event_type == XCB_PRESENT_COMPLETE_NOTIFY)
                ust = static_cast<std::int64_t>(done->ust);
            std::free(e);
        }
    }
    xcb_present_select_input(c, id, screen->root, 0);
    xcb_unregister_for_special_event(c, events);
    if (!ust) {
        why_not = "the X server did not report its refresh";
        return nullptr;
    }
    if (std::abs(*ust - clock.Now_Us()) > Farthest_Clock_Us) {
        why_not =
            "the X server's refresh times are not on this machine's clock (a remote display?)";
        return nullptr;
    }
    return present;
}

void X_Present::Detach() {
    if (!window_) return;
    if (events_) xcb_unregister_for_special_event(connection_, events_);
    events_ = nullptr;
    for (const Pixmap& p : pixmaps_) xcb_free_pixmap(connection_, p.Id);
    pixmaps_.clear();
    pool_ = Present_Pixmaps(Most_Pixmaps);
    if (gc_) xcb_free_gc(connection_, gc_);
    gc_ = 0;
    window_ = 0;
    shown_ = QImage();
    completions_.clear();
    onsets_.clear();
    xcb_flush(connection_);
}

bool X_Present::Attach(std::uint32_t window, std::string& why_not) {
    xcb_connection_t* c = connection_;
    Freed geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    if (!geometry) {
        why_not = "the window is gone";
        return false;
    }
    if (window == window_ && geometry->width == width_ && geometry->height == height_) return true;
    Detach();
    if (geometry->depth != 24 && geometry->depth != 32) {
        why_not = "the window has " + std::to_string(geometry->depth) + "-bit pixels";
        return false;
    }
    bool four_bytes = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(xcb_get_setup(c)); f.rem; xcb_format_next(&f))
        if (f.data->depth == geometry->depth) four_bytes = f.data->bits_per_pixel == 32;
    if (!four_bytes) {
        why_not = "the X server keeps the window's pixels in another form";
        return false;
    }
    window_ = window;
    width_ = geometry->width;
    height_ = geometry->height;
    depth_ = geometry->depth;
    gc_ = xcb_generate_id(c);
    xcb_create_gc(c, gc_, window, 0, nullptr);
    event_id_ = xcb_generate_id(c);
    xcb_present_select_input(
        c, event_id_, window,
        XCB_PRESENT_EVENT_MASK_COMPLETE_NOTIFY | XCB_PRESENT_EVENT_MASK_IDLE_NOTIFY);
    events_ = xcb_register_for_special_xge(c, &xcb_present_id, event_id_, nullptr);
    keys_.Follow(window);

    // The refreshes to come show the period: the current one, then a few in turn.
    if (!timeline_.Known()) {
        xcb_present_notify_msc(c, window, Notice_Serial, 0, 0, 0);
        xcb_flush(c);
        const std::int64_t until = clock_.Now_Us() + Longest_Report_Wait_Us;
        while (completions_.empty() && clock_.Now_Us() < until) Wait_For_Server(until);
        if (completions_.empty()) {
            why_not = "the X server did not report the window's refresh";
            Detach();
            return false;
        }
        const std::uint64_t now_msc = completions_.back().Msc;
        completions_.clear();
        Ask_For_Refreshes(now_msc, true);
        const std::int64_t calibrated =
            clock_.Now_Us() + (Calibration_Refreshes + 1) * 20'000 + Longest_Report_Wait_Us;
        while (completions_.size() < Calibration_Refreshes && clock_.Now_Us() < calibrated)
            Wait_For_Server(calibrated);
        completions_.clear();
        // A busy server may leave the line short of known for a while: frames wait for their
        // moment until then. A server that reported less than two refreshes times none.
        if (timeline_.Period_Us() <= 0) {
            why_not = "the X server's refreshes could not be timed";
            Detach();
            return false;
        }
    }
    return true;
}

bool X_Present::Drain() {
    while (xcb_generic_event_t* e = xcb_poll_for_event(connection_)) {
        keys_.Take(e);
        std::free(e);
    }
    while (events_) {
        xcb_generic_event_t* e = xcb_poll_for_special_event(connection_, events_);
        if (!e) break;
        const auto* done = reinterpret_cast<xcb_present_complete_notify_event_t*>(e);
        if (done->event_type == XCB_PRESENT_COMPLETE_NOTIFY) {
            const Mode how = done->mode == XCB_PRESENT_COMPLETE_MODE_SKIP   ? Mode::Skip
                             : done->mode == XCB_PRESENT_COMPLETE_MODE_FLIP ? Mode::Flip
                                                                            : Mode::Copy;
            const auto ust = static_cast<std::int64_t>(done->ust);
            // A notice of the current refresh (the first of the calibration) comes at once,
            // not at a refresh; every other report comes at its refresh. A report that starts
            // the line anew asks for the refreshes to come, as at the start.
            if (how != Mode::Skip && done->serial != Notice_Serial &&
                timeline_.Add(done->msc, ust) && done->msc >= refreshes_asked_through_)
                Ask_For_Refreshes(done->msc, false);
            pool_.Completed(done->serial, how == Mode::Skip);
            completions_.push_back({done->serial, done->msc, ust, how});
            if (completions_.size() > 64) completions_.pop_front();
        } else if (done->event_type == XCB_PRESENT_IDLE_NOTIFY) {
            const auto* idle = reinterpret_cast<xcb_present_idle_notify_event_t*>(e);
            for (std::size_t slot = 0; slot < pixmaps_.size(); ++slot)
                if (pixmaps_[slot].Id == idle->pixmap) pool_.Idle(slot, idle->serial);
        }
        std::free(e);
    }
    return !xcb_connection_has_error(connection_);
}

void X_Present::Wait_For_Server(std::int64_t until_us) {
    const std::int64_t left_us = until_us - clock_.Now_Us();
    if (left_us > 0) {
        pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(std::min<std::int64_t>((left_us + 999) / 1000, 10)));
    }
    Drain();
}

void X_Present::Ask_For_Refreshes(std::uint64_t msc, bool far_ones) {
    for (int k = 1; k <= Calibration_Refreshes; ++k)
        xcb_present_notify_msc(connection_, window_, Notice_Serial + static_cast<std::uint32_t>(k),
                               msc + static_cast<std::uint64_t>(k), 0, 0);
    refreshes_asked_through_ = msc + Calibration_Refreshes;
    // Refreshes further off, read as they come, measure the period over seconds rather than
    // over the few refreshes waited for at the start.
    if (far_ones)
        for (std::uint64_t k : {30u, 60u, 120u, 240u, 480u})
            xcb_present_notify_msc(connection_, window_, Notice_Serial + 100, msc + k, 0, 0);
    xcb_flush(connection_);
}

std::optional<std::size_t> X_Present::Take_Pixmap(std::int64_t until_us) {
    for (;;) {
        if (const auto choice = pool_.For_Drawing()) {
            if (choice->Make) {
                Pixmap made{xcb_generate_id(connection_), QImage()};
                xcb_create_pixmap(connection_, static_cast<std::uint8_t>(depth_), made.Id, window_,
                                  static_cast<std::uint16_t>(width_),
                                  static_cast<std::uint16_t>(height_));
                pixmaps_.push_back(made);
            }
            return choice->Slot;
        }
        if (clock_.Now_Us() >= until_us || xcb_connection_has_error(connection_))
            return std::nullopt;
        Wait_For_Server(until_us);
    }
}

void X_Present::Fill(std::size_t slot, const QImage& image, std::optional<std::size_t> base) {
    // Only what the pixmap does not hold yet goes to the server. Rows that another pixmap holds
    // as the image has them are copied there, band by band; the other changed rows are sent,
    // each band as wide as its changes: a whole 1920x1080 frame takes tens of milliseconds to
    // hand over, a trial's words a few.
    Pixmap& target = pixmaps_.at(slot);
    const QImage& held = target.Holds;
    const QImage* from = base && *base != slot ? &pixmaps_.at(*base).Holds : nullptr;
    if (from && from->isNull()) from = nullptr;
    const auto row_bytes = static_cast<std::size_t>(width_) * 4;
    const auto same = [&](const QImage& a, int row) {
        return std::memcmp(a.constScanLine(row), image.constScanLine(row), row_bytes) == 0;
    };
    enum class Row { Held, Copied, Sent };
    const auto row_kind = [&](int row) {
        if (!held.isNull() && same(held, row)) return Row::Held;
        return from && same(*from, row) ? Row::Copied : Row::Sent;
    };
    const auto pixels = [](const QImage& i, int row) {
        return reinterpret_cast<const std::uint32_t*>(i.constScanLine(row));
    };
    const std::uint32_t max_bytes = xcb_get_maximum_request_length(connection_) * 4u - 64u;
    std::vector<std::uint32_t> band;
    for (int row = 0; row < height_;) {
        const Row kind = row_kind(row);
        int end = row + 1;
        while (end < height_ && row_kind(end) == kind) ++end;
        if (kind == Row::Copied) {
            xcb_copy_area(connection_, pixmaps_.at(*base).Id, target.Id, gc_, 0,
                          static_cast<std::int16_t>(row), 0, static_cast<std::int16_t>(row),
                          static_cast<std::uint16_t>(width_),
                          static_cast<std::uint16_t>(end - row));
        } else if (kind == Row::Sent) {
            int left = 0, right = width_;
            if (!held.isNull()) {
                left = width_;
                right = 0;
                for (int r = row; r < end; ++r) {
                    const std::uint32_t* now = pixels(image, r);
                    const std::uint32_t* before = pixels(held, r);
                    int a = 0, b = width_;
                    while (a < b && now[a] == before[a]) ++a;
                    while (b > a && now[b - 1] == before[b - 1]) --b;
                    left = std::min(left, a);
                    right = std::max(right, b);
                }
            }
            const int width = right - left;
            const int rows_a_request = std::max(1, static_cast<int>(max_bytes / (width * 4u)));
            for (int top = row; top < end; top += rows_a_request) {
                const int rows = std::min(rows_a_request, end - top);
                band.clear();
                for (int r = top; r < top + rows; ++r)
                    band.insert(band.end(), pixels(image, r) + left, pixels(image, r) + right);
                xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, target.Id, gc_,
                              static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(rows),
                              static_cast<std::int16_t>(left), static_cast<std::int16_t>(top), 0,
                              static_cast<std::uint8_t>(depth_),
                              static_cast<std::uint32_t>(band.size() * 4),
                              reinterpret_cast<const std::uint8_t*>(band.data()));
            }
        }
        row = end;
    }
    target.Holds = image;
}

void X_Present::Upload(const QImage& frame) {
    if (!window_ || frame.width() != width_ || frame.height() != height_ ||
        frame.format() != QImage::Format_RGB32)
        return;
    const std::optional<std::size_t> base = pool_.Newest();
    if (const auto slot = Take_Pixmap(clock_.Now_Us())) {
        Fill(*slot, frame, base);
        pool_.Drawn(*slot);
    }
}

std::uint32_t X_Present::Send_Pixmap(std::size_t slot, std::uint64_t msc) {
    serial_ = (serial_ + 1) % Notice_Serial;
    // Divisor 1: a request that reaches the server once its refresh has begun goes to the next
    // refresh, never on the screen at once (before its moment).
    xcb_present_pixmap(connection_, window_, pixmaps_.at(slot).Id, serial_, 0, 0, 0, 0, 0, 0, 0,
                       XCB_PRESENT_OPTION_NONE, msc, 1, 0, 0, nullptr);
    xcb_flush(connection_);
    pool_.Sent(slot, serial_);
    return serial_;
}

std::optional<std::size_t> X_Present::Screen_As_It_Is() {
    const std::optional<std::size_t> showing = pool_.Showing();
    const std::optional<std::size_t> slot = Take_Pixmap(clock_.Now_Us());
    if (!slot) return std::nullopt;
    if (showing && !shown_.isNull()) {
        Fill(*slot, shown_, showing);
    } else {
        // Drawn over since (a server that copies let go of it at once): the window holds it.
        xcb_copy_area(connection_, window_, pixmaps_.at(*slot).Id, gc_, 0, 0, 0, 0,
                      static_cast<std::uint16_t>(width_), static_cast<std::uint16_t>(height_));
        pixmaps_.at(*slot).Holds = shown_;
    }
    pool_.Holds(*slot, pool_.Shown());
    return slot;
}

std::optional<std::uint32_t> X_Present::Send_Again(std::size_t slot) {
    const std::uint64_t drawing = pool_.Drawing(slot);
    const QImage image = pixmaps_.at(slot).Holds;
    const std::optional<std::size_t> again = Take_Pixmap(clock_.Now_Us() + Longest_Report_Wait_Us);
    if (!again) return std::nullopt;
    Fill(*again, image, slot);
    pool_.Holds(*again, drawing);
    return Send_Pixmap(*again, 0);
}

std::optional<bool> X_Present::Viewable() {
    Freed attributes(xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, window_), nullptr));
    if (!attributes) return std::nullopt;
    return attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

const char* X_Present::Mode_Name(Mode mode) {
    switch (mode) {
        case Mode::Copy:
            return "copy";
        case Mode::Flip:
            return "flip";
        case Mode::Skip:
            return "skip";
        case Mode::None:
            break;
    }
    return "none";
}

X_Present::Result X_Present::Present(const QImage& frame, std::int64_t due_us, bool drop_after_key,
                                     std::optional<std::int64_t> from_onset_us) {
    Result result;
    if (!window_ || frame.width() != width_ || frame.height() != height_ ||
        frame.format() != QImage::Format_RGB32) {
        result.Why = "the frame does not fit the window";
        return result;
    }
    if (!Drain()) {
        result.Why = "the connection to the X server broke";
        return result;
    }
    const auto key_before_due = [&] { return keys_.Before(due_us, last_onset_us_); };
    if (drop_after_key && key_before_due()) {
        result.What = Outcome::Dropped;
        return result;
    }
    // A frame timed from an onset whose refresh is known comes the delay's refreshes after it,
    // whatever the line says; any other waits for a known line, or else here for its moment
    // and goes to the next refresh.
    std::optional<std::uint64_t> counted_msc;
    if (from_onset_us && timeline_.Known()) {
        const auto onset = std::find_if(onsets_.begin(), onsets_.end(),
                                        [&](const auto& o) { return o.first == *from_onset_us; });
        const std::int64_t refreshes =
            Refreshes_After_Onset(due_us - *from_onset_us, timeline_.Period_Us());
        // The count and the line agree to a refresh; an onset on another output's count (the
        // line started anew since) does not.
        const std::uint64_t by_line = timeline_.First_At_Or_After(due_us).first;
        if (onset != onsets_.end() &&
            onset->second + static_cast<std::uint64_t>(refreshes) + 1 >= by_line &&
            onset->second + static_cast<std::uint64_t>(refreshes) <= by_line + 1) {
            counted_msc = onset->second + static_cast<std::uint64_t>(refreshes);
            result.Counted = {onset->second, refreshes};
        }
    }
    if (!counted_msc && !timeline_.Known())
        while (clock_.Now_Us() < due_us) Wait_For_Server(due_us);
    const std::optional<std::size_t> base = pool_.Newest();
    const std::optional<std::size_t> slot = Take_Pixmap(clock_.Now_Us() + Longest_Report_Wait_Us);
    if (!slot) {
        result.Why = "the X server let go of none of the window's pixmaps";
        return result;
    }
    Fill(*slot, frame, base);
    pool_.Drawn(*slot);
    std::uint64_t msc = 0;
    std::int64_t at_us = due_us;
    if (counted_msc) {
        msc = *counted_msc;
        if (timeline_.Known()) at_us = timeline_.At(msc);
    } else if (timeline_.Known()) {
        std::tie(msc, at_us) = timeline_.First_At_Or_After(due_us);
    }
    std::uint32_t serial = Send_Pixmap(*slot, msc);
    result.Sent_Us = clock_.Now_Us();
    std::optional<std::uint32_t> spare_serial;
    std::int64_t until_us = std::max(at_us, clock_.Now_Us()) + Longest_Report_Wait_Us;
    for (;;) {
        const auto done = std::find_if(completions_.begin(), completions_.end(),
                                       [&](const Completion& d) { return d.Serial == serial; });
        if (done != completions_.end()) {
            const Completion shown = *done;
            completions_.erase(done);
            result.Msc = shown.Msc;
            result.How = shown.How;
            if (shown.How == Mode::Skip) {
                result.What = Outcome::Dropped;
                return result;
            }
            shown_ = frame;
            // Replaced too late: the window as it was may follow the frame for a refresh. The
            // frame comes back at the next, as it is what the screen now shows.
            if (spare_serial) Send_Again(*slot);
            // Shown while the window was off the screen: the participant saw nothing. The frame
            // is presented again once the window is back, and that refresh is its onset.
            const std::optional<bool> viewable = Viewable();
            if (!viewable) {
                result.Why = "the window is gone";
                return result;
            }
            if (!*viewable) {
                const std::int64_t give_up_us = clock_.Now_Us() + Longest_Hidden_Wait_Us;
                std::optional<bool> back;
                while ((back = Viewable()) && !*back && clock_.Now_Us() < give_up_us)
                    Wait_For_Server(clock_.Now_Us() + 10'000);
                const std::optional<std::uint32_t> again =
                    back && *back ? Send_Again(*slot) : std::nullopt;
                if (!again) {
                    result.Why = "the window was not on the screen when its frame was shown";
                    return result;
                }
                serial = *again;
                spare_serial.reset();
                drop_after_key = false;  // the frame has been seen to come: keys answer after it
                until_us = clock_.Now_Us() + Longest_Report_Wait_Us + Longest_Report_Wait_Us;
                continue;
            }
            result.What = Outcome::Shown;
            result.Onset_Us = shown.Ust_Us;
            last_onset_us_ = shown.Ust_Us;
            onsets_.emplace_back(shown.Ust_Us, shown.Msc);
            if (onsets_.size() > Onsets_Kept) onsets_.pop_front();
            return result;
        }
        if (drop_after_key && !spare_serial && key_before_due()) {
            // The screen's present content takes the frame's place at its refresh: the server
            // skips a pending frame for a later one for the same refresh.
            if (const auto spare = Screen_As_It_Is()) spare_serial = Send_Pixmap(*spare, msc);
        }
        if (clock_.Now_Us() >= until_us) {
            result.Why = "the X server did not report the frame within 100 ms of its refresh";
            return result;
        }
        Wait_For_Server(until_us);
        if (xcb_connection_has_error(connection_)) {
            result.Why = "the connection to the X server broke";
            return result;
        }
    }
}

namespace {
std::string& Platform_Note() {
    static std::string note;
    return note;
}
}  // namespace

void Prefer_X11_Platform(int argc, char** argv) {
    if (!std::getenv("WAYLAND_DISPLAY") || std::getenv("QT_QPA_PLATFORM")) return;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-platform" || arg == "--platform" || arg.starts_with("-platform=")) return;
    }
    // Only an X server that answers can take the program: a desktop without XWayland would
    // leave Qt no platform to start on.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const bool answers = !xcb_connection_has_error(c);
    xcb_disconnect(c);
    if (!answers) {
        const char* display = std::getenv("DISPLAY");
        Platform_Note() = display && *display
                              ? "no X server answers at DISPLAY " + std::string(display)
                              : std::string("DISPLAY names no X server");
        Platform_Note() += ", so Qt's own choice of platform stands";
        return;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 0);
}

const std::string& X11_Platform_Note() {
    return Platform_Note();
}

}  // namespace kolt
