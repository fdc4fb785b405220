// X_Present's Present protocol: the connection opened and the window followed, its pixmaps
// made, frames presented and withdrawn, and the server's reports and errors read and handed to
// the schedule. The drawing into the pixmaps is x_pixmap_drawing.cpp's.
#include "ui/frames/x_present.h"

#include <poll.h>
#include <xcb/present.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/clocks.h"

namespace kolt {
namespace {

// How long the server's first report of its refresh is awaited when the connection is opened.
constexpr std::int64_t Longest_Report_Wait_Us = 100'000;
// A server whose refresh times lie further than this from the monotonic clock's now keeps
// another clock (a display on another machine).
constexpr std::int64_t Farthest_Clock_Us = 250'000;
// Serials of the program's own notices, apart from frames' serials: the count asked for, and
// the refreshes asked for.
constexpr std::uint32_t Notice_Serial = 0x80000000u;
constexpr std::uint32_t Count_Serial = Notice_Serial;
// Pixmaps of the window's size: a server that flips holds one on the screen and one for the
// coming refresh; more take frames queued behind it and the frames drawn ahead (a message, and
// the two screens a key may leave in its place).
constexpr std::size_t Most_Pixmaps = 5;
// Requests kept for their errors at most: far more than a frame's drawing and presentation take.
constexpr std::size_t Most_Requests_Kept = 4'096;

// Whether request `a` was sent before request `b` (their sequence numbers wrap).
bool Sent_Before(std::uint32_t a, std::uint32_t b) {
    return static_cast<std::int32_t>(a - b) < 0;
}

std::string Error_Named(std::uint8_t code) {
    switch (code) {
        case XCB_ALLOC:
            return "out of memory (BadAlloc)";
        case XCB_WINDOW:
            return "no such window (BadWindow)";
        case XCB_PIXMAP:
            return "no such pixmap (BadPixmap)";
        case XCB_DRAWABLE:
            return "no such drawable (BadDrawable)";
        case XCB_MATCH:
            return "BadMatch";
        case XCB_VALUE:
            return "BadValue";
        default:
            return "X error " + std::to_string(code);
    }
}

// An xcb reply, freed as it goes out of scope (none where the request failed).
template <typename T>
struct Xcb_Reply {
    T* p;
    explicit Xcb_Reply(T* q) : p(q) {}
    ~Xcb_Reply() { std::free(p); }
    Xcb_Reply(const Xcb_Reply&) = delete;
    Xcb_Reply& operator=(const Xcb_Reply&) = delete;
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// Whether the server is an Xwayland: by its XWAYLAND extension (newer ones), or by its outputs,
// which it names XWAYLAND0, XWAYLAND1 and on.
bool Is_Xwayland(xcb_connection_t* c, xcb_window_t root) {
    const char name[] = "XWAYLAND";
    Xcb_Reply extension(xcb_query_extension_reply(
        c, xcb_query_extension(c, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    if (extension && extension->present) return true;
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
    if (!randr || !randr->present) return false;
    Xcb_Reply resources(xcb_randr_get_screen_resources_current_reply(
        c, xcb_randr_get_screen_resources_current(c, root), nullptr));
    if (!resources) return false;
    const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(resources.p);
    const int count = xcb_randr_get_screen_resources_current_outputs_length(resources.p);
    for (int k = 0; k < count; ++k) {
        Xcb_Reply output(xcb_randr_get_output_info_reply(
            c, xcb_randr_get_output_info(c, outputs[k], resources->config_timestamp), nullptr));
        if (!output) continue;
        const std::string output_name(
            reinterpret_cast<const char*>(xcb_randr_get_output_info_name(output.p)),
            static_cast<std::size_t>(xcb_randr_get_output_info_name_length(output.p)));
        if (output_name.starts_with(name)) return true;
    }
    return false;
}

}  // namespace

std::uint32_t Window_Changed_By(const void* xcb_event) {
    const auto* event = static_cast<const xcb_generic_event_t*>(xcb_event);
    switch (event->response_type & 0x7f) {
        case XCB_CONFIGURE_NOTIFY:
            return reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window;
        case XCB_DESTROY_NOTIFY:
            return reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
        case XCB_REPARENT_NOTIFY:
            return reinterpret_cast<const xcb_reparent_notify_event_t*>(event)->window;
        default:
            return 0;
    }
}

X_Present::X_Present(xcb_connection_t* connection, Tick_Clock& clock)
    : connection_(connection), clock_(clock), pool_(Most_Pixmaps), schedule_(clock, *this) {}

X_Present::~X_Present() {
    Detach("the display closed");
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
    present->present_opcode_ = extension->major_opcode;
    Xcb_Reply version(xcb_present_query_version_reply(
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
    // Xwayland's own Present takes a frame out of its queue a refresh before its target, as a
    // server that flips does (whether it copies or flips at that refresh).
    present->xwayland_ = Is_Xwayland(c, screen->root);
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

void X_Present::Drain() {
    const std::optional<std::int64_t> until_us = schedule_.Withdraw_All();
    if (!until_us) return;
    xcb_flush(connection_);
    while (schedule_.With_Server() && !Broken()) {
        Read_Events();
        Hand_Over();
        if (!schedule_.With_Server()) break;
        const std::int64_t left_us = *until_us - clock_.Now_Us();
        if (left_us <= 0) break;
        pollfd fd{File_Descriptor(), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(std::min<std::int64_t>((left_us + 999) / 1000, 10)));
    }
}

void X_Present::Detach(const char* why, bool keep) {
    if (!window_) return;
    Drain();
    schedule_.Fail_All(why);
    frames_.clear();
    failed_.clear();
    again_.clear();
    unread_.clear();
    requests_.clear();
    // The window's Present events stop here: a context left selected would keep sending them.
    xcb_present_select_input(connection_, event_id_, window_, 0);
    const std::uint32_t no_events = 0;
    xcb_change_window_attributes(connection_, window_, XCB_CW_EVENT_MASK, &no_events);
    event_id_ = 0;
    window_ = 0;
    if (keep) {
        // The server copies: a pixmap is its own again once the frame shown from it was
        // copied, and the frames drained above were (or were withdrawn).
        pool_.Forget();
        xcb_flush(connection_);
        return;
    }
    for (const std::uint32_t id : pixmaps_) xcb_free_pixmap(connection_, id);
    pixmaps_.clear();
    pool_ = Present_Pixmaps(Most_Pixmaps);
    if (nothing_) xcb_free_pixmap(connection_, nothing_);
    nothing_ = 0;
    if (gc_) xcb_free_gc(connection_, gc_);
    gc_ = 0;
    xcb_flush(connection_);
}

bool X_Present::Attach(std::uint32_t window, std::string& why_not) {
    xcb_connection_t* c = connection_;
    Xcb_Reply geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    if (!geometry) {
        why_not = "the window is gone";
        return false;
    }
    if (refused_ && refused_->Window == window && refused_->Width == geometry->width &&
        refused_->Height == geometry->height) {
        Detach("the X server refused a request for the window's frames");
        why_not = refused_->Why;
        return false;
    }
    if (window == window_ && geometry->width == width_ && geometry->height == height_) return true;
    // A participant's screens follow one another in windows of one size: the pixmaps made for
    // the first are kept for the next, so that the server allocates and first writes no pixmap
    // as a block opens (written anew as each block's window opened, at 3840x2160 under load,
    // they held its instructions up for a second and more). Where the server flips, a pixmap
    // may still be on the screen for the window let go of: new ones are made.
    const bool keep = window_ && !pixmaps_.empty() && Copies() && !Refusing() &&
                      geometry->width == width_ && geometry->height == height_ &&
                      geometry->depth == depth_;
    Detach("the window changed, or its size did", keep);
    if (keep) {
        window_ = window;
        Follow_Window();
        ++attachment_;
        schedule_.Start();
        xcb_flush(c);
        Read_Events();
        return true;
    }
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
    nothing_ = xcb_generate_id(c);
    xcb_create_pixmap(c, static_cast<std::uint8_t>(depth_), nothing_, window, 1, 1);
    Follow_Window();
    // Qt paints the window into an image of its own of the window's size (in memory it shares
    // with the server, or in a pixmap), made as Qt first paints the window, after this. A server
    // with room for the pixmaps but not for that image breaks Qt's connection at that paint, and
    // the program dies at its first screen: one pixmap more of that size, made first and freed
    // once all are checked, leaves room for it.
    const std::uint32_t room = xcb_generate_id(c);
    const xcb_void_cookie_t room_made = xcb_create_pixmap_checked(
        c, static_cast<std::uint8_t>(depth_), room, window, static_cast<std::uint16_t>(width_),
        static_cast<std::uint16_t>(height_));
    // Every pixmap is made now, not in the middle of a block: each made one is held until all
    // are, so that the pool has the next one made.
    ++attachment_;
    std::vector<xcb_void_cookie_t> made;
    while (const auto choice = pool_.For_Drawing()) {
        if (!choice->Make) break;
        pixmaps_.push_back(xcb_generate_id(c));
        made.push_back(xcb_create_pixmap_checked(
            c, static_cast<std::uint8_t>(depth_), pixmaps_.back(), window,
            static_cast<std::uint16_t>(width_), static_cast<std::uint16_t>(height_)));
        pool_.Reserve(choice->Slot);
    }
    for (std::size_t slot = 0; slot < pixmaps_.size(); ++slot) pool_.Release(slot);
    // A server short of memory refuses window-sized pixmaps (33 MB each at 3840x2160, in video
    // memory on a real display): a frame presented from one would never be shown. One round
    // trip, once a window: the window is shown the other way if any is refused, the room for
    // Qt's image among them.
    std::uint8_t code = 0;
    const auto refused = [&](xcb_void_cookie_t cookie) {
        xcb_generic_error_t* error = xcb_request_check(c, cookie);
        if (!error) return false;
        code = error->error_code;
        std::free(error);
        return true;
    };
    const bool no_room = refused(room_made);
    if (!no_room) xcb_free_pixmap(c, room);
    std::size_t refused_pixmaps = 0;
    for (std::size_t k = 0; k < made.size(); ++k)
        if (refused(made[k])) {
            ++refused_pixmaps;
            pixmaps_[k] = 0;  // not the server's: not freed
        }
    if (no_room || refused_pixmaps) {
        std::erase(pixmaps_, 0u);
        const std::string size = std::to_string(width_) + "x" + std::to_string(height_);
        refused_ = Refusal{
            window, width_, height_,
            no_room ? "the X server refused a pixmap of the window's size (" + size +
                          "), which Qt needs for its own image of the window: " + Error_Named(code)
                    : "the X server refused " + std::to_string(refused_pixmaps) + " of the " +
                          std::to_string(made.size()) + " pixmaps of the window's size (" + size +
                          ") beside Qt's own image of the window: " + Error_Named(code)};
        Detach("the X server refused the window's pixmaps");
        // Freed before Qt asks for its image on its own connection, which the server may serve
        // first.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        why_not = refused_->Why;
        return false;
    }
    // The current refresh, and where the line is not known, the refreshes after it: frames
    // wait for their moment and go to the next refresh until their reports have drawn it.
    schedule_.Start();
    xcb_flush(c);
    Read_Events();
    return true;
}

void X_Present::Follow_Window() {
    xcb_connection_t* c = connection_;
    event_id_ = xcb_generate_id(c);
    xcb_present_select_input(
        c, event_id_, window_,
        XCB_PRESENT_EVENT_MASK_COMPLETE_NOTIFY | XCB_PRESENT_EVENT_MASK_IDLE_NOTIFY);
    // The window's keys, as they reach Qt's connection: their presses only; and its changes
    // (another client's selection of them leaves Qt's alone). Its Present events are not put in
    // a queue of their own: read from one queue with the changes, they keep the server's order.
    const std::uint32_t events = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, window_, XCB_CW_EVENT_MASK, &events);
    newest_key_.reset();
}

int X_Present::File_Descriptor() const {
    return xcb_get_file_descriptor(connection_);
}

bool X_Present::Broken() const {
    return xcb_connection_has_error(connection_) != 0;
}

void X_Present::Read_Events() {
    // The server's errors come here, the window's Present events, key presses and changes, in
    // the order the server sent them: no other event is asked for on this connection.
    while (xcb_generic_event_t* e = xcb_poll_for_event(connection_)) {
        const std::uint8_t type = e->response_type & 0x7f;
        if (e->response_type == 0) {
            const auto* error = reinterpret_cast<const xcb_generic_error_t*>(e);
            Refused(error->full_sequence, error->error_code);
        } else if (type == XCB_KEY_PRESS) {
            newest_key_ =
                Key_Seen{reinterpret_cast<const xcb_key_press_event_t*>(e)->time, clock_.Now_Us()};
        } else if (type == XCB_GE_GENERIC) {
            Read_Present_Event(e);
        } else if (window_ && Window_Changed_By(e) == window_) {
            unread_.push_back({.How = std::nullopt, .Window_Changed = true});
        }
        std::free(e);
    }
    // The errors for requests sent before an event read came before that event: they have been
    // read now, and those requests are forgotten.
    while (answered_ && !requests_.empty() && Sent_Before(requests_.front().Sequence, *answered_))
        requests_.pop_front();
}

void X_Present::Read_Present_Event(const void* xcb_event) {
    const auto* e = static_cast<const xcb_generic_event_t*>(xcb_event);
    const auto* present = reinterpret_cast<const xcb_present_generic_event_t*>(e);
    // Another extension's, or the Present events of a window let go of, still on their way.
    if (present->extension != present_opcode_ || !window_ || present->event != event_id_) return;
    const auto* done = reinterpret_cast<const xcb_present_complete_notify_event_t*>(e);
    if (!answered_ || Sent_Before(*answered_, done->full_sequence)) answered_ = done->full_sequence;
    if (done->event_type == XCB_PRESENT_COMPLETE_NOTIFY) {
        const auto ust = static_cast<std::int64_t>(done->ust);
        if (done->kind == XCB_PRESENT_COMPLETE_KIND_NOTIFY_MSC) {
            unread_.push_back({done->serial, done->msc, ust, std::nullopt});
        } else {
            const Present_Mode how =
                done->mode == XCB_PRESENT_COMPLETE_MODE_SKIP   ? Present_Mode::Skip
                : done->mode == XCB_PRESENT_COMPLETE_MODE_FLIP ? Present_Mode::Flip
                                                               : Present_Mode::Copy;
            if (how == Present_Mode::Flip) flips_ = true;
            unread_.push_back({done->serial, done->msc, ust, how});
        }
    } else if (done->event_type == XCB_PRESENT_IDLE_NOTIFY) {
        const auto* idle = reinterpret_cast<const xcb_present_idle_notify_event_t*>(e);
        for (std::size_t slot = 0; slot < pixmaps_.size(); ++slot)
            if (pixmaps_[slot] == idle->pixmap) pool_.Idle(slot, idle->serial);
    }
}

std::vector<Present_Report> X_Present::Process() {
    for (const auto& [frame, slot] : failed_) pool_.Release(slot);
    failed_.clear();
    std::erase_if(again_, [this](std::uint64_t frame) { return !frames_.contains(frame); });
    Read_Events();
    if (Broken()) {
        schedule_.Fail_All("the connection to the X server broke");
    } else {
        // Each report goes in before the schedule acts on what it says. A round trip of the
        // schedule's (the window's map state) may leave events in the connection's queue, where
        // the file descriptor no longer shows them: they are read again.
        for (int round = 0; round < 8; ++round) {
            Hand_Over();
            schedule_.Step();
            xcb_flush(connection_);
            Read_Events();
            if (unread_.empty()) break;
        }
    }
    std::vector<Present_Report> reports = schedule_.Take_Frame_Reports();
    for (const Present_Report& r : reports)
        if (const auto frame = frames_.find(r.Frame); frame != frames_.end()) {
            if (r.Failed)
                failed_[r.Frame] = frame->second;  // still held: it may go on the window
            else
                pool_.Release(frame->second);
            frames_.erase(frame);
        }
    return reports;
}

Failed_Way X_Present::Way_To_Show(std::uint64_t frame) const {
    const bool later_pending = std::any_of(frames_.begin(), frames_.end(), [&](const auto& f) {
        return f.first > frame && !again_.contains(f.first);
    });
    return Way_To_Show_Failed({.Server_Copies = Copies(),
                               .Pixmap_Kept = failed_.contains(frame) && window_ && !Broken(),
                               .Presented_Again = again_.contains(frame),
                               .Later_Frame_Pending = later_pending});
}

std::optional<std::uint64_t> X_Present::Present_Failed(std::uint64_t frame, std::int64_t due_us) {
    const auto failed = failed_.find(frame);
    if (failed == failed_.end() || !window_ || Broken() || Refusing()) return std::nullopt;
    Read_Events();
    const std::uint64_t number = schedule_.Add(due_us, std::nullopt);
    again_.insert(number);
    // Where the server still has the pixmap (its flip held up), it is copied into a free one on
    // the server first (Slot_To_Send_From): pixmap to pixmap, never onto the window.
    return Hold_And_Send_Due(number, failed->second);
}

bool X_Present::Put_On_Window(std::uint64_t frame) {
    const auto failed = failed_.find(frame);
    if (failed == failed_.end() || !window_ || Broken()) return false;
    pool_.Window_Drawn_On(Copies());
    const xcb_void_cookie_t copied = xcb_copy_area_checked(
        connection_, pixmaps_.at(failed->second), window_, gc_, 0, 0, 0, 0,
        static_cast<std::uint16_t>(width_), static_cast<std::uint16_t>(height_));
    // The check is a round trip: the copy is done once it returns, and every report the server
    // sent before it (a completion of this frame's among them) has come.
    xcb_generic_error_t* error = xcb_request_check(connection_, copied);
    const bool done = error == nullptr;
    std::free(error);
    Read_Events();
    Hand_Over();
    return done;
}

void X_Present::Hand_Over() {
    while (!unread_.empty()) {
        const Report r = unread_.front();
        unread_.pop_front();
        if (r.Window_Changed)
            schedule_.Window_Changed();
        else if (r.How)
            schedule_.Completed(r.Serial, r.Msc, r.Ust_Us, *r.How);
        else
            schedule_.Reported(r.Msc, r.Ust_Us, r.Serial == Count_Serial);
    }
}

std::optional<std::int64_t> X_Present::Next_Deadline_Us() const {
    if (!unread_.empty() || Broken()) return clock_.Now_Us();
    return schedule_.Next_Deadline_Us();
}

void X_Present::Record(std::uint32_t sequence, For what, std::size_t slot, std::uint64_t frame) {
    requests_.push_back({sequence, what, slot, frame});
    if (requests_.size() > Most_Requests_Kept) requests_.pop_front();
}

void X_Present::Refused(std::uint32_t sequence, std::uint8_t code) {
    const auto request = std::find_if(requests_.begin(), requests_.end(),
                                      [&](const Request& r) { return r.Sequence == sequence; });
    // A request of no frame's: a notice of a refresh asked for, a window let go of.
    if (request == requests_.end()) return;
    switch (request->What) {
        case For::Count:
            // The count will not come: the frames waiting for it would wait for the silence.
            schedule_.Fail_All("the X server refused to report its count");
            break;
        case For::Frame:
            schedule_.Fail_Showing(request->Frame, "the X server refused to present it");
            break;
        case For::Drawing:
            // What the pixmap holds is not known: every frame presented from it is failed.
            pool_.Set_Drawing(request->Slot, 0);
            for (const auto& [frame, slot] : frames_)
                if (slot == request->Slot)
                    schedule_.Fail_Showing(frame, "the X server refused to draw it");
            break;
    }
    if (window_)
        refused_ =
            Refusal{window_, width_, height_,
                    "the X server refused a request for the window's frames: " + Error_Named(code)};
}

bool X_Present::Refusing() const {
    return refused_ && refused_->Window == window_ && refused_->Width == width_ &&
           refused_->Height == height_;
}

void X_Present::Ask_Count() {
    const xcb_void_cookie_t asked =
        xcb_present_notify_msc(connection_, window_, Count_Serial, 0, 0, 0);
    Record(asked.sequence, For::Count, 0);
    xcb_flush(connection_);
}

void X_Present::Ask_Refreshes(std::uint64_t msc, Reach reach) {
    for (int k = 1; k <= Refreshes_Asked; ++k)
        xcb_present_notify_msc(connection_, window_, Notice_Serial + static_cast<std::uint32_t>(k),
                               msc + static_cast<std::uint64_t>(k), 0, 0);
    // Refreshes further off, read as they come, measure the period over seconds rather than
    // over the few refreshes at the start.
    if (reach == Reach::Seconds_Ahead)
        for (std::uint64_t k : {30u, 60u, 120u, 240u, 480u})
            xcb_present_notify_msc(connection_, window_, Notice_Serial + 100, msc + k, 0, 0);
    xcb_flush(connection_);
}

void X_Present::Withdraw(std::uint64_t msc) {
    // A pixmap of one pixel, placed off the window, shows nothing: the server skips the frame
    // queued for the same refresh in its favour (a presentation with an update region would not
    // take its place).
    serial_ = (serial_ + 1) % Notice_Serial;
    xcb_present_pixmap(connection_, window_, nothing_, serial_, 0, 0, -1, -1, 0, 0, 0,
                       XCB_PRESENT_OPTION_NONE, msc, 1, 0, 0, nullptr);
    xcb_flush(connection_);
}

std::optional<bool> X_Present::Viewable() {
    Xcb_Reply attributes(xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, window_), nullptr));
    if (!attributes) return std::nullopt;
    return attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

std::uint32_t X_Present::Send_Pixmap(std::uint64_t frame, std::size_t slot, std::uint64_t msc,
                                     Late late) {
    serial_ = (serial_ + 1) % Notice_Serial;
    // Divisor 1: a request that reaches the server once its refresh has begun goes to the next
    // refresh, never on the screen at once (before its moment). Asynchronous: the server keeps
    // a refresh that has begun as the target, so it still skips a frame queued for it, and
    // shows this one at once.
    const std::uint32_t options =
        late == Late::At_Once ? XCB_PRESENT_OPTION_ASYNC : XCB_PRESENT_OPTION_NONE;
    const xcb_void_cookie_t presented =
        xcb_present_pixmap(connection_, window_, pixmaps_.at(slot), serial_, 0, 0, 0, 0, 0, 0, 0,
                           options, msc, 1, 0, 0, nullptr);
    Record(presented.sequence, For::Frame, slot, frame);
    xcb_flush(connection_);
    ++sent_.Presents;
    pool_.Sent(slot, serial_);
    return serial_;
}

std::optional<std::size_t> X_Present::Slot_To_Send_From(std::uint64_t number) {
    const auto frame = frames_.find(number);
    if (frame == frames_.end()) return std::nullopt;
    const std::size_t slot = frame->second;
    if (!pool_.Busy(slot)) return slot;
    const std::optional<std::size_t> copy = Take_Pixmap();
    if (!copy) return std::nullopt;
    Copy(slot, *copy, QRect(0, 0, width_, height_));
    pool_.Set_Drawing(*copy, pool_.Drawing(slot));
    pool_.Reserve(*copy);
    pool_.Release(slot);
    frame->second = *copy;
    return *copy;
}

std::optional<std::uint32_t> X_Present::Send(std::uint64_t number, std::uint64_t msc, Late late) {
    const std::optional<std::size_t> slot = Slot_To_Send_From(number);
    if (!slot) return std::nullopt;
    return Send_Pixmap(number, *slot, msc, late);
}

std::optional<std::uint64_t> X_Present::Present(std::size_t slot, std::int64_t due_us,
                                                std::optional<std::int64_t> from_onset_us,
                                                std::string& why_not) {
    if (!window_ || slot >= pixmaps_.size()) {
        why_not = "the frame was drawn for another window";
        return std::nullopt;
    }
    if (Broken()) {
        why_not = "the connection to the X server broke";
        return std::nullopt;
    }
    Read_Events();
    if (Refusing()) {
        why_not = refused_->Why;
        return std::nullopt;
    }
    const std::uint64_t number = schedule_.Add(due_us, from_onset_us);
    return Hold_And_Send_Due(number, slot);
}

std::optional<std::uint64_t> X_Present::Replace_Pending(std::size_t slot) {
    if (!window_ || slot >= pixmaps_.size() || Broken() || Refusing() || !schedule_.Pending())
        return std::nullopt;
    Read_Events();
    const std::optional<std::uint64_t> number = schedule_.Replace_Newest();
    if (!number) return std::nullopt;
    return Hold_And_Send_Due(*number, slot);
}

std::uint64_t X_Present::Hold_And_Send_Due(std::uint64_t number, std::size_t slot) {
    frames_[number] = slot;
    pool_.Reserve(slot);
    Read_Events();
    Hand_Over();
    schedule_.Step();
    xcb_flush(connection_);
    Read_Events();
    return number;
}

const char* X_Present::Mode_Name(Present_Mode mode) {
    switch (mode) {
        case Present_Mode::Copy:
            return "copy";
        case Present_Mode::Flip:
            return "flip";
        case Present_Mode::Skip:
            return "skip";
        case Present_Mode::None:
            break;
    }
    return "none";
}

}  // namespace kolt
