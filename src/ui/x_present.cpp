#include "ui/x_present.h"

#include <poll.h>
#include <xcb/present.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/clocks.h"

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
// The reports that the refresh line is drawn through: enough that a spell of late reports (a
// busy server) cannot move it.
constexpr std::size_t Line_Reports = 256;
// A server's reports of its refreshes scatter about the line through their middle: a virtual
// one's (its refreshes are timers) by about 0.6 ms before it and 0.7 ms after it. A frame goes
// to a refresh whose line lies this far after the frame's moment, so that its report does not
// come before the moment, and a moment just before a refresh still gets that refresh.
constexpr double Refresh_Margin_Us = 600;
constexpr double Farthest_Off_Line_Us = 1e6;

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

void Refresh_Timeline::Add(std::uint64_t msc, std::int64_t ust_us) {
    if (!recent_.empty()) {
        const auto& [last_msc, last_ust] = recent_.back();
        // A refresh count that went back, or times far off the line, belong to another timeline.
        // (A report late by a busy server stays on it: its refresh count is the server's own.)
        const bool off_line = Known() && std::abs(static_cast<double>(ust_us - last_ust) -
                                                  static_cast<double>(msc - last_msc) *
                                                      period_us_) > Farthest_Off_Line_Us;
        if (msc <= last_msc || off_line) {
            recent_.clear();
            period_us_ = 0;
        }
    }
    recent_.emplace_back(msc, ust_us);
    if (recent_.size() > Line_Reports) recent_.pop_front();
    anchor_ = recent_.back();
    if (recent_.size() < 2) return;
    // The period is the slope of the least-squares line through the reports, over as many
    // refreshes as they span: no two reports' scatter can tilt it. The line lies through the
    // middle of the reports, so a few early or late ones do not move it.
    const auto x = [&](std::uint64_t m) {
        return static_cast<double>(m) - static_cast<double>(anchor_.first);
    };
    const auto y = [&](std::int64_t u) { return static_cast<double>(u - anchor_.second); };
    const double n = static_cast<double>(recent_.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto& [m, u] : recent_) {
        sx += x(m);
        sy += y(u);
        sxx += x(m) * x(m);
        sxy += x(m) * y(u);
    }
    period_us_ = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    std::vector<double> offsets;
    offsets.reserve(recent_.size());
    for (const auto& [m, u] : recent_) offsets.push_back(y(u) - x(m) * period_us_);
    const auto middle = offsets.begin() + static_cast<std::ptrdiff_t>(offsets.size() / 2);
    std::nth_element(offsets.begin(), middle, offsets.end());
    offset_us_ = *middle;
}

double Refresh_Timeline::Line_At(std::uint64_t msc) const {
    return static_cast<double>(anchor_.second) + offset_us_ +
           (static_cast<double>(msc) - static_cast<double>(anchor_.first)) * period_us_;
}

std::pair<std::uint64_t, std::int64_t> Refresh_Timeline::First_At_Or_After(
    std::int64_t due_us) const {
    const double from_anchor =
        static_cast<double>(due_us - anchor_.second) - offset_us_ + Refresh_Margin_Us;
    const auto steps = static_cast<std::int64_t>(std::ceil(from_anchor / period_us_));
    const std::uint64_t msc =
        anchor_.first + static_cast<std::uint64_t>(std::max<std::int64_t>(steps, 1));
    return {msc, static_cast<std::int64_t>(std::ceil(Line_At(msc)))};
}

X_Present::X_Present(xcb_connection_t* connection, Tick_Clock& clock)
    : connection_(connection), clock_(clock), keys_(connection, clock) {}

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
    for (std::uint32_t p : {pixmap_, spare_})
        if (p) xcb_free_pixmap(connection_, p);
    if (gc_) xcb_free_gc(connection_, gc_);
    pixmap_ = spare_ = gc_ = 0;
    window_ = 0;
    uploaded_ = QImage();
    completions_.clear();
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
    pixmap_ = xcb_generate_id(c);
    spare_ = xcb_generate_id(c);
    gc_ = xcb_generate_id(c);
    for (std::uint32_t p : {pixmap_, spare_})
        xcb_create_pixmap(c, static_cast<std::uint8_t>(depth_), p, window, geometry->width,
                          geometry->height);
    xcb_create_gc(c, gc_, pixmap_, 0, nullptr);
    event_id_ = xcb_generate_id(c);
    xcb_present_select_input(c, event_id_, window, XCB_PRESENT_EVENT_MASK_COMPLETE_NOTIFY);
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
        for (int k = 1; k <= Calibration_Refreshes; ++k)
            xcb_present_notify_msc(c, window, Notice_Serial + static_cast<std::uint32_t>(k),
                                   now_msc + static_cast<std::uint64_t>(k), 0, 0);
        // Refreshes further off, read as they come, measure the period over seconds rather
        // than over the few refreshes waited for here.
        for (std::uint64_t k : {30u, 60u, 120u, 240u, 480u})
            xcb_present_notify_msc(c, window, Notice_Serial + 100, now_msc + k, 0, 0);
        xcb_flush(c);
        const std::int64_t calibrated =
            clock_.Now_Us() + (Calibration_Refreshes + 1) * 20'000 + Longest_Report_Wait_Us;
        while (completions_.size() < Calibration_Refreshes && clock_.Now_Us() < calibrated)
            Wait_For_Server(calibrated);
        completions_.clear();
        if (!timeline_.Known()) {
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
            const bool skipped = done->mode == XCB_PRESENT_COMPLETE_MODE_SKIP;
            const auto ust = static_cast<std::int64_t>(done->ust);
            // A notice of the current refresh (the first of the calibration) comes at once,
            // not at a refresh; every other report comes at its refresh.
            if (!skipped && done->serial != Notice_Serial) timeline_.Add(done->msc, ust);
            completions_.push_back({done->serial, done->msc, ust, skipped});
            if (completions_.size() > 64) completions_.pop_front();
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

void X_Present::Upload(const QImage& frame) {
    if (!window_ || frame.width() != width_ || frame.height() != height_ ||
        frame.format() != QImage::Format_RGB32)
        return;
    // Only what changed since the pixmap was last filled goes to the server, band by band of
    // changed rows, each as wide as its changes: a whole 1920x1080 frame takes tens of
    // milliseconds to hand over, a trial's words a few.
    const auto row_bytes = static_cast<std::size_t>(width_) * 4;
    const auto changed = [&](int row) {
        return uploaded_.isNull() ||
               std::memcmp(frame.constScanLine(row), uploaded_.constScanLine(row), row_bytes) != 0;
    };
    const auto pixels = [](const QImage& image, int row) {
        return reinterpret_cast<const std::uint32_t*>(image.constScanLine(row));
    };
    const std::uint32_t max_bytes = xcb_get_maximum_request_length(connection_) * 4u - 64u;
    std::vector<std::uint32_t> band;
    for (int row = 0; row < height_;) {
        if (!changed(row)) {
            ++row;
            continue;
        }
        int end = row + 1;
        while (end < height_ && changed(end)) ++end;
        int left = width_, right = 0;
        for (int r = row; r < end; ++r) {
            if (uploaded_.isNull()) {
                left = 0;
                right = width_;
                break;
            }
            const std::uint32_t* now = pixels(frame, r);
            const std::uint32_t* before = pixels(uploaded_, r);
            int a = 0, b = width_;
            while (a < b && now[a] == before[a]) ++a;
            while (b > a && now[b - 1] == before[b - 1]) --b;
            left = std::min(left, a);
            right = std::max(right, b);
        }
        const int width = right - left;
        const int rows_a_request = std::max(1, static_cast<int>(max_bytes / (width * 4u)));
        for (int top = row; top < end; top += rows_a_request) {
            const int rows = std::min(rows_a_request, end - top);
            band.clear();
            for (int r = top; r < top + rows; ++r)
                band.insert(band.end(), pixels(frame, r) + left, pixels(frame, r) + right);
            xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap_, gc_,
                          static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(rows),
                          static_cast<std::int16_t>(left), static_cast<std::int16_t>(top), 0,
                          static_cast<std::uint8_t>(depth_),
                          static_cast<std::uint32_t>(band.size() * 4),
                          reinterpret_cast<const std::uint8_t*>(band.data()));
        }
        row = end;
    }
    uploaded_ = frame;
}

std::uint32_t X_Present::Send_Pixmap(std::uint32_t pixmap, std::uint64_t msc) {
    serial_ = (serial_ + 1) % Notice_Serial;
    // Divisor 1: a request that reaches the server once its refresh has begun goes to the next
    // refresh, never on the screen at once (before its moment).
    xcb_present_pixmap(connection_, window_, pixmap, serial_, 0, 0, 0, 0, 0, 0, 0,
                       XCB_PRESENT_OPTION_NONE, msc, 1, 0, 0, nullptr);
    xcb_flush(connection_);
    return serial_;
}

X_Present::Result X_Present::Present(const QImage& frame, std::int64_t due_us,
                                     bool drop_after_key) {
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
    // Without a known period (the timeline was started anew) the frame waits here for its
    // moment and goes to the next refresh.
    if (!timeline_.Known())
        while (clock_.Now_Us() < due_us) Wait_For_Server(due_us);
    Upload(frame);
    const auto [msc, at_us] = timeline_.Known() ? timeline_.First_At_Or_After(due_us)
                                                : std::pair<std::uint64_t, std::int64_t>{0, due_us};
    const std::uint32_t serial = Send_Pixmap(pixmap_, msc);
    result.Sent_Us = clock_.Now_Us();
    std::optional<std::uint32_t> spare_serial;
    const std::int64_t until_us = std::max(at_us, clock_.Now_Us()) + Longest_Report_Wait_Us;
    for (;;) {
        const auto done = std::find_if(completions_.begin(), completions_.end(),
                                       [&](const Completion& d) { return d.Serial == serial; });
        if (done != completions_.end()) {
            const Completion shown = *done;
            completions_.erase(done);
            if (shown.Skipped) {
                result.What = Outcome::Dropped;
                return result;
            }
            // Replaced too late: the window as it was may follow the frame for a refresh. The
            // frame comes back at the next, as it is what the screen now shows.
            if (spare_serial) Send_Pixmap(pixmap_, 0);
            result.What = Outcome::Shown;
            result.Onset_Us = shown.Ust_Us;
            result.Msc = shown.Msc;
            last_onset_us_ = shown.Ust_Us;
            return result;
        }
        if (drop_after_key && !spare_serial && key_before_due()) {
            // The window's present content takes the frame's place at its refresh: the server
            // skips a pending frame for a later one for the same refresh.
            xcb_copy_area(connection_, window_, spare_, gc_, 0, 0, 0, 0,
                          static_cast<std::uint16_t>(width_), static_cast<std::uint16_t>(height_));
            spare_serial = Send_Pixmap(spare_, msc);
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

void Prefer_X11_Platform(int argc, char** argv) {
    if (!std::getenv("WAYLAND_DISPLAY") || std::getenv("QT_QPA_PLATFORM")) return;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-platform" || arg == "--platform" || arg.starts_with("-platform=")) return;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 0);
}

}  // namespace kolt
