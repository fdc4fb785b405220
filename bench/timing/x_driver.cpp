/*
 * Drives a program through an X server with XTEST clicks and keys and requests to the window
 * manager, and records when the results appear. Connect must come first, since it opens the
 * display and selects the first events. Drain stamps and queues incoming events, either for
 * Pump_Until or after a reply awaited through Round_Trip. Pump_Until passes them to Dispatch,
 * which updates the driver's records and calls the report handler. A new full-screen window seen
 * there becomes the watched one, on which the focus, window manager and rootless image calls act.
 */
#include "x_driver.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xpresent.h>
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "processes.h"

namespace kolt::timing_bench {
namespace {

// Returning lets the bench go on after a failed request, where Xlib's default handler would exit;
// a call on a window that has just vanished then reports failure to its caller.
int On_X_Error(Display*, XErrorEvent* error) {
    std::fprintf(stderr, "bench_timing: X error %d (request %d)\n", error->error_code,
                 error->request_code);
    return 0;
}

// Xlib ends the process if this returns, so the children are stopped here first; _Exit runs no
// destructors, which would use the dead connection.
int On_X_Connection_Lost(Display*) {
    std::fprintf(stderr, "bench_timing: the connection to the X server was lost\n");
    Stop_All_Children();
    std::_Exit(2);
}

// 1500.25 ms becomes 1 second and 500,250,000 ns; splitting off whole seconds keeps the
// nanoseconds below a second, as the system calls require.
timespec Timespec_Of(double ms) {
    const double whole = std::floor(ms / 1000.0);
    return {static_cast<time_t>(whole), static_cast<long>((ms - whole * 1000.0) * 1e6)};
}

void Sleep_Ms(double ms) {
    const timespec pause = Timespec_Of(ms);
    nanosleep(&pause, nullptr);
}

}  // namespace

double Now_Ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

X_Driver::~X_Driver() {
    if (trace_) std::fclose(trace_);
    if (!display_) return;
    if (damage_) XDamageDestroy(display_, damage_);
    XCloseDisplay(display_);
}

// An empty string means success, otherwise it says why the server cannot be used. Opening is
// retried every 50 ms until the deadline passes or server_running reports that the server has
// ended.
std::string X_Driver::Connect(const std::string& display_name, double deadline_ms,
                              const std::function<bool()>& server_running) {
    while (!(display_ = XOpenDisplay(display_name.c_str()))) {
        if (!server_running()) return "the X server ended before it accepted a connection";
        if (Now_Ms() > deadline_ms) return "no X server answered on " + display_name;
        Sleep_Ms(50);
    }
    // A connection although the bench's own server has ended means that another one holds this
    // display name.
    if (!server_running()) return "another X server answers on " + display_name;
    // Set before the probe of the root window below, whose XGetImage can fail with an X error on a
    // rootless server.
    XSetErrorHandler(On_X_Error);
    XSetIOErrorHandler(On_X_Connection_Lost);
    root_ = DefaultRootWindow(display_);
    const int screen = DefaultScreen(display_);
    screen_ = {0, 0, DisplayWidth(display_, screen), DisplayHeight(display_, screen)};
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display_, &event_base, &error_base, &major, &minor))
        return "the X server has no XTEST extension";
    if (!XDamageQueryExtension(display_, &damage_event_base_, &error_base))
        return "the X server has no DAMAGE extension";
    XDamageQueryVersion(display_, &major, &minor);
    // The root window's damage takes in every window drawn on it; raw rectangles come as
    // the server draws them, one report a drawing.
    damage_ = XDamageCreate(display_, root_, XDamageReportRawRectangles);
    // A rootless server (Xwayland under a Wayland compositor) keeps no pixels, and reports no
    // drawing, on its root window: the program's full-screen windows are watched for both.
    if (XImage* pixel = XGetImage(display_, root_, 0, 0, 1, 1, AllPlanes, ZPixmap))
        XDestroyImage(pixel);
    else
        rootless_ = true;
    // Substructure events on the root report the mapping, unmapping and configuring of its
    // top-level windows, from which Dispatch learns of new screens and alerts.
    XSelectInput(display_, root_, SubstructureNotifyMask);
    // A server without Present still serves a program that presents no frames through it.
    int present_event_base = 0;
    if (XPresentQueryExtension(display_, &present_opcode_, &present_event_base, &error_base) &&
        XPresentQueryVersion(display_, &major, &minor)) {
        XPresentSelectInput(display_, root_, PresentCompleteNotifyMask);
    } else {
        // The query may have filled in the opcode before the version check failed; zero switches
        // Present off in Drain, Watch and Probe_Refreshes.
        present_opcode_ = 0;
    }
    XSync(display_, False);
    return {};
}

// Moves what Xlib has already read into events_, all with one stamp. QueuedAlready reads nothing
// from the connection, so a caller that wants newer events reads first.
void X_Driver::Drain(double received_ms) {
    while (XEventsQueued(display_, QueuedAlready) > 0) {
        Queued queued{{}, received_ms, std::nullopt};
        XNextEvent(display_, &queued.Event);
        XGenericEventCookie& cookie = queued.Event.xcookie;
        // A Present event's data must be fetched before the next event is taken and freed after
        // use, so the needed fields are copied into Completed here and Dispatch needs no cookie.
        if (present_opcode_ && cookie.type == GenericEvent && cookie.extension == present_opcode_ &&
            XGetEventData(display_, &cookie)) {
            if (cookie.evtype == PresentCompleteNotify) {
                const auto* done = static_cast<const XPresentCompleteNotifyEvent*>(cookie.data);
                queued.Completed = Completion{done->window,
                                              done->kind == PresentCompleteKindPixmap,
                                              done->mode == PresentCompleteModeSkip,
                                              {done->msc, static_cast<std::int64_t>(done->ust)}};
            }
            XFreeEventData(display_, &cookie);
        }
        events_.push_back(queued);
    }
}

// Events that arrive while the bench waits for a reply are stamped with the moment it began
// to wait: the earliest they can have come. Where the server was stopped and let run again
// meanwhile, they are stamped with the moment it ran again: a drawing done as it ran again must
// not seem to come before the stop. One done before the stop is then stamped late; a frame shown
// then through Present keeps its refresh's own time.
template <typename Request>
auto X_Driver::Round_Trip(Request request) {
    const double before = Now_Ms();
    auto result = request();
    double earliest = before;
    if (stops_)
        if (const auto continued = stops_->Continued_Within(before, Now_Ms()))
            earliest = *continued;
    // Waiting for a reply may make Xlib read events off the socket as well; left in Xlib's own
    // queue they would not wake the ppoll in Pump_Until.
    Drain(earliest);
    return result;
}

void X_Driver::Trace_To(const std::string& path) {
    trace_ = std::fopen(path.c_str(), "w");
}

// Reads the setting back after switching repeat on, so the text tells what the server holds.
// Without an answer on the rate, only on or off is given.
std::string X_Driver::Key_Repeat_On() {
    XAutoRepeatOn(display_);
    unsigned delay_ms = 0, interval_ms = 0;
    const bool known = Round_Trip(
        [&] { return XkbGetAutoRepeatRate(display_, XkbUseCoreKbd, &delay_ms, &interval_ms); });
    XKeyboardState state{};
    XGetKeyboardControl(display_, &state);
    if (!known) return state.global_auto_repeat ? "on" : "off";
    return std::string(state.global_auto_repeat ? "on" : "off") + ", first repeat after " +
           std::to_string(delay_ms) + " ms, then every " + std::to_string(interval_ms) + " ms";
}

bool X_Driver::Window_Manager_Running() {
    const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const bool named = Round_Trip([&] {
        return XGetWindowProperty(display_, root_, check, 0, 1, False, XA_WINDOW, &type, &format,
                                  &items, &after, &data) == Success;
    });
    if (data) XFree(data);
    return named && items == 1;
}

// Under a window manager that reparents, the top-level window is a frame, while requests and
// titles belong to the client inside, marked by WM_STATE. Where neither the window, its children
// nor its grandchildren are marked, the window itself is returned.
Window X_Driver::Client_Of(Window window) {
    const Atom wm_state = XInternAtom(display_, "WM_STATE", False);
    const auto has_state = [&](Window w) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        // A length of zero fetches no data: the type alone tells whether the property exists.
        Round_Trip([&] {
            return XGetWindowProperty(display_, w, wm_state, 0, 0, False, AnyPropertyType, &type,
                                      &format, &items, &after, &data);
        });
        if (data) XFree(data);
        return type != None;
    };
    // Breadth first: a frame holds the client a level or two down.
    std::vector<Window> level{window};
    for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
        std::vector<Window> next;
        for (const Window w : level) {
            if (has_state(w)) return w;
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (Round_Trip(
                    [&] { return XQueryTree(display_, w, &root, &parent, &children, &count); })) {
                next.insert(next.end(), children, children + count);
                if (children) XFree(children);
            }
        }
        level = std::move(next);
    }
    return window;
}

bool X_Driver::Focus_On_Watched() {
    Window focus = 0;
    int revert = 0;
    Round_Trip([&] { return XGetInputFocus(display_, &focus, &revert); });
    // With PointerRoot the keys go to the window under the pointer; that counts as focus without a
    // check of where the pointer is.
    if (focus == PointerRoot) return true;
    // Up from the focus to the root: the watched window or one inside it.
    for (int depth = 0; depth < 8 && focus != None && focus != root_; ++depth) {
        if (focus == watched_) return true;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!Round_Trip(
                [&] { return XQueryTree(display_, focus, &root, &parent, &children, &count); }))
            return false;
        if (children) XFree(children);
        focus = parent;
    }
    return false;
}

// The message goes to the root under the masks a window manager listens with, its data padded with
// zeros to the five longs it carries. The time returned is taken after the atom lookup, which may
// wait on the server, and just before sending.
double X_Driver::Ask_Window_Manager(Window window, const char* message, std::vector<long> data) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, message, False);
    event.xclient.format = 32;
    data.resize(5);
    for (std::size_t i = 0; i < data.size(); ++i) event.xclient.data.l[i] = data[i];
    const double sent = Now_Ms();
    XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display_);
    if (trace_) std::fprintf(trace_, "%.3f %s %ld\n", sent, message, data[0]);
    return sent;
}

double X_Driver::Ask_To_Iconify() {
    return Ask_Window_Manager(Client_Of(watched_), "WM_CHANGE_STATE", {IconicState});
}

double X_Driver::Ask_To_Switch_Desktop(long desktop) {
    return Ask_Window_Manager(root_, "_NET_CURRENT_DESKTOP", {desktop, CurrentTime});
}

// The source 2 says a pager or taskbar asks: the user's own request, which a window manager
// does not second-guess.
double X_Driver::Ask_To_Move_To_Desktop(long desktop) {
    return Ask_Window_Manager(Client_Of(watched_), "_NET_WM_DESKTOP", {desktop, 2});
}

void X_Driver::Ask_To_Activate() {
    Ask_Window_Manager(Client_Of(watched_), "_NET_ACTIVE_WINDOW", {2, CurrentTime});
}

double X_Driver::Ask_To_Raise() {
    const double sent = Now_Ms();
    XRaiseWindow(display_, Client_Of(watched_));
    XFlush(display_);
    if (trace_) std::fprintf(trace_, "%.3f raise\n", sent);
    return sent;
}

// Where the window is, on the root window, and its size; none where it cannot be asked.
std::optional<Pixel_Rect> X_Driver::Place_Of(Window window) {
    XWindowAttributes attributes{};
    int x = 0, y = 0;
    Window child = 0;
    if (!Round_Trip([&] { return XGetWindowAttributes(display_, window, &attributes); }) ||
        !Round_Trip(
            [&] { return XTranslateCoordinates(display_, window, root_, 0, 0, &x, &y, &child); }))
        return std::nullopt;
    return Pixel_Rect{x, y, attributes.width, attributes.height};
}

// North-west gravity, x, y, width and height given, from a pager (source 2).
double X_Driver::Ask_To_Move_Resize_In_Place() {
    const Window client = Client_Of(watched_);
    const Pixel_Rect place = Place_Of(client).value_or(screen_);
    // Bits 0 to 7 hold the gravity, bits 8 to 11 say which of x, y, width and height are given,
    // and the source starts at bit 12: together 0x2F01. The window is asked to take the place it
    // already has.
    constexpr long North_West = 1, All_Four = 0xF << 8, From_Pager = 2 << 12;
    return Ask_Window_Manager(
        client, "_NET_MOVERESIZE_WINDOW",
        {North_West | All_Four | From_Pager, place.X, place.Y, place.Width, place.Height});
}

// Tells the client its present place on the root window again without moving anything. XSendEvent
// marks the event as sent, which Dispatch records as synthetic.
double X_Driver::Send_Configure_Notify() {
    const Window client = Client_Of(watched_);
    const Pixel_Rect place = Place_Of(client).value_or(screen_);
    XEvent event{};
    event.xconfigure.type = ConfigureNotify;
    event.xconfigure.event = client;
    event.xconfigure.window = client;
    event.xconfigure.x = place.X;
    event.xconfigure.y = place.Y;
    event.xconfigure.width = place.Width;
    event.xconfigure.height = place.Height;
    event.xconfigure.border_width = 0;
    event.xconfigure.above = None;
    event.xconfigure.override_redirect = False;
    const double sent = Now_Ms();
    XSendEvent(display_, client, False, StructureNotifyMask, &event);
    XFlush(display_);
    if (trace_) std::fprintf(trace_, "%.3f synthetic ConfigureNotify\n", sent);
    return sent;
}

// Each call flips a one-pixel black window in the bottom right corner, at 1919,1079 on a 1920 x
// 1080 screen, between mapped and unmapped. Override-redirect keeps the window manager from
// placing it, and it is too small for Dispatch to take for a screen.
double X_Driver::Cover_Corner() {
    if (!corner_) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = BlackPixel(display_, DefaultScreen(display_));
        corner_ = XCreateWindow(display_, root_, screen_.Width - 1, screen_.Height - 1, 1, 1, 0,
                                CopyFromParent, InputOutput, CopyFromParent,
                                CWOverrideRedirect | CWBackPixel, &attributes);
    }
    const double sent = Now_Ms();
    if (corner_mapped_)
        XUnmapWindow(display_, corner_);
    else
        XMapRaised(display_, corner_);
    corner_mapped_ = !corner_mapped_;
    XFlush(display_);
    if (trace_) std::fprintf(trace_, "%.3f corner %s\n", sent, corner_mapped_ ? "covered" : "bare");
    return sent;
}

// Asks for one 32-bit CARDINAL; a missing property, another type or an empty one gives no value,
// and the callers supply their own default.
std::optional<long> X_Driver::Cardinal(Window window, const char* property) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom name = XInternAtom(display_, property, False);
    Round_Trip([&] {
        return XGetWindowProperty(display_, window, name, 0, 1, False, XA_CARDINAL, &type, &format,
                                  &items, &after, &data);
    });
    // Where long has 64 bits, the mask clears the upper half, so 0xFFFFFFFF reads as 4294967295
    // and not as -1.
    std::optional<long> value;
    // Xlib hands 32-bit items over as longs.
    if (data && format == 32 && items == 1) value = *reinterpret_cast<long*>(data) & 0xFFFFFFFF;
    if (data) XFree(data);
    return value;
}

// Without the property there is taken to be a single desktop, which Current_Desktop likewise takes
// to be number 0.
long X_Driver::Desktops() {
    return Cardinal(root_, "_NET_NUMBER_OF_DESKTOPS").value_or(1);
}

long X_Driver::Current_Desktop() {
    return Cardinal(root_, "_NET_CURRENT_DESKTOP").value_or(0);
}

// A window without the property counts as being on all desktops, so
// Watched_Viewable_On_Current_Desktop does not fail for want of one.
long X_Driver::Desktop_Of_Watched() {
    return Cardinal(Client_Of(watched_), "_NET_WM_DESKTOP").value_or(All_Desktops);
}

bool X_Driver::Watched_Viewable_On_Current_Desktop() {
    XWindowAttributes attributes{};
    const Window client = Client_Of(watched_);
    if (!Round_Trip([&] { return XGetWindowAttributes(display_, client, &attributes); }) ||
        attributes.map_state != IsViewable)
        return false;
    const long desktop = Desktop_Of_Watched();
    return desktop == All_Desktops || desktop == Current_Desktop();
}

// The stamp precedes the requests, so the click cannot take effect before it. Motion comes first
// because the button acts where the pointer is.
void X_Driver::Click(int x, int y) {
    sent_.push_back(Now_Ms());
    if (trace_) std::fprintf(trace_, "%.3f click at %d,%d\n", sent_.back(), x, y);
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XFlush(display_);
}

// Takes a keysym name such as Return and works the key that carries it, without any modifier. A
// press is noted for Note_Key_Press to pair with the server's event; a release is only sent.
// Server_Time_Of looks a press up by the time returned here.
double X_Driver::Key(const char* key_name, bool press) {
    const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(key_name));
    const double sent = Now_Ms();
    if (trace_) std::fprintf(trace_, "%.3f key %s %s\n", sent, key_name, press ? "down" : "up");
    XTestFakeKeyEvent(display_, code, press ? True : False, CurrentTime);
    XFlush(display_);
    if (press) {
        presses_.push_back({code, sent, std::nullopt});
        sent_.push_back(sent);
    }
    return sent;
}

void X_Driver::Tap(const char* key_name) {
    Key(key_name, true);
    Key(key_name, false);
}

void X_Driver::Type(const std::string& text) {
    for (const char c : text) {
        const char name[2] = {c, '\0'};
        Tap(name);
    }
}

// Dispatches queued events until a handler returns true, which leaves later events queued for the
// next call, or until the time is up, which gives false. A time already past still serves the
// queue and reads the connection once.
bool X_Driver::Pump_Until(double until_ms, const Report_Handler& on_report) {
    bool read_late = false;
    for (;;) {
        while (!events_.empty()) {
            // Copied and popped before dispatch, because Dispatch can make round trips that append
            // to events_.
            Queued queued = events_.front();
            events_.pop_front();
            if (Dispatch(queued, on_report)) return true;
        }
        const double now = Now_Ms();
        if (now >= until_ms) {
            // What has reached the connection by now still counts, however late the bench
            // came to look.
            if (read_late) return false;
            read_late = true;
            XEventsQueued(display_, QueuedAfterReading);
            Drain(now);
            continue;
        }
        pollfd connection{ConnectionNumber(display_), POLLIN, 0};
        const timespec wait = Timespec_Of(until_ms - now);
        if (ppoll(&connection, 1, &wait, nullptr) > 0) {
            const double received = Now_Ms();
            XEventsQueued(display_, QueuedAfterReading);
            Drain(received);
        }
    }
}

// Tries _NET_WM_NAME first and WM_NAME if that is empty, fetching at most 256 longs, 1024 bytes;
// no name gives an empty string. The loop runs inside a single Round_Trip, so events arriving
// meanwhile share one stamp.
std::string X_Driver::Window_Name(Window window) {
    return Round_Trip([&] {
        std::string name;
        for (const char* property : {"_NET_WM_NAME", "WM_NAME"}) {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            const Atom atom = XInternAtom(display_, property, False);
            if (XGetWindowProperty(display_, window, atom, 0, 256, False, AnyPropertyType, &type,
                                   &format, &items, &after, &data) == Success &&
                data) {
                if (format == 8) name.assign(reinterpret_cast<const char*>(data), items);
                XFree(data);
            }
            if (!name.empty()) break;
        }
        return name;
    });
}

// The area is in screen coordinates. Reads the root window until that fails once, and from then on
// the watched window, with the area translated to it. Null means no pixels; otherwise the caller
// must destroy the image.
XImage* X_Driver::Get_Image(const Pixel_Rect& area) {
    const auto width = static_cast<unsigned>(area.Width);
    const auto height = static_cast<unsigned>(area.Height);
    if (!rootless_) {
        if (XImage* image = Round_Trip([&] {
                return XGetImage(display_, root_, area.X, area.Y, width, height, AllPlanes,
                                 ZPixmap);
            }))
            return image;
        rootless_ = true;
    }
    if (!watched_) return nullptr;
    return Round_Trip([&]() -> XImage* {
        int x = 0, y = 0;
        Window child = 0;
        if (!XTranslateCoordinates(display_, root_, watched_, area.X, area.Y, &x, &y, &child))
            return nullptr;
        return XGetImage(display_, watched_, x, y, width, height, AllPlanes, ZPixmap);
    });
}

// Makes the window the one later calls act on and selects its events. Dispatch calls this for each
// new full-screen window, so the latest one is watched.
void X_Driver::Watch(Window window) {
    watched_ = window;
    // At the screen's origin: its drawing's places are the screen's.
    if (rootless_) XDamageCreate(display_, window, XDamageReportRawRectangles);
    // The program may present on, and take keys through, the window itself or a window
    // inside it. Key presses may be selected by any number of clients.
    Round_Trip([&] {
        std::vector<Window> windows{window};
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display_, window, &root, &parent, &children, &count)) {
            windows.insert(windows.end(), children, children + count);
            if (children) XFree(children);
        }
        for (const Window w : windows) {
            // The window's own configures already come through the root, so only the windows
            // inside it need StructureNotifyMask.
            XSelectInput(
                display_, w,
                KeyPressMask | (watch_configures_ && w != window ? StructureNotifyMask : 0));
            if (present_opcode_) XPresentSelectInput(display_, w, PresentCompleteNotifyMask);
        }
        return XSync(display_, False);
    });
}

// The server's time is its monotonic clock in whole milliseconds, in 32 bits: taken back to
// the bench's clock by the moment it was received. A press is the latest one sent of its key
// not yet paired and not sent after the server's time (which the server truncated).
void X_Driver::Note_Key_Press(const XKeyEvent& press, double received_ms) {
    // The signed 32-bit difference survives the wrap of the server's time: with now at 4294967300
    // and a press time of 4294967290, the low words 4 and 4294967290 differ by -10, which gives
    // 4294967290 again.
    const auto now = static_cast<std::int64_t>(received_ms);
    const auto behind = static_cast<std::int32_t>(static_cast<std::uint32_t>(press.time) -
                                                  static_cast<std::uint32_t>(now));
    const double server_ms = static_cast<double>(now + behind);
    if (trace_)
        std::fprintf(trace_, "%.3f key press %u at server %.0f on window %lu\n", received_ms,
                     press.keycode, server_ms, press.window);
    // Searched from the latest press back. One sent at 100.6 may carry the truncated server time
    // 100 and passes, since 100.6 is below 101; one sent at 101.0 is too late for it.
    for (auto p = presses_.rbegin(); p != presses_.rend(); ++p) {
        if (p->Code != press.keycode || p->Server_Ms || p->Sent_Ms >= server_ms + 1) continue;
        p->Server_Ms = server_ms;
        return;
    }
    // A press with no sent one left to match is counted as a key repeat.
    ++repeats_seen_;
}

// Exact comparison works when the caller passes the very value Key returned. No value means that
// the press is unknown or its event has not been dispatched yet.
std::optional<double> X_Driver::Server_Time_Of(double sent_ms) const {
    for (const Sent_Press& p : presses_)
        if (p.Sent_Ms == sent_ms) return p.Server_Ms;
    return std::nullopt;
}

// Returns true only where the handler asks to stop. Map, unmap, key and configure events just
// change the driver's records.
bool X_Driver::Dispatch(Queued& queued, const Report_Handler& on_report) {
    const XEvent& event = queued.Event;
    const double received_ms = queued.Received_Ms;
    if (queued.Completed) {
        const Completion& done = *queued.Completed;
        // A completion that is no frame answers a wait set by Probe_Refreshes, which makes its
        // waits on the root window.
        if (!done.Frame) {
            if (done.On == root_) probed_.push_back(done.Refresh);
            return false;
        }
        if (trace_)
            std::fprintf(trace_, "%.3f presented msc %llu ust %.3f%s\n", received_ms,
                         static_cast<unsigned long long>(done.Refresh.Msc),
                         static_cast<double>(done.Refresh.Ust_Us) / 1000.0,
                         done.Skipped ? " skipped" : "");
        // A skipped frame was not shown, so it is counted but not reported.
        if (done.Skipped) {
            ++skipped_;
            return false;
        }
        presented_.push_back(done.Refresh);
        X_Report report;
        report.What = X_Report::Kind::Presented;
        report.Refresh = done.Refresh;
        report.Received_Ms = received_ms;
        return on_report && on_report(report);
    }
    // Raw rectangles keep coming without being subtracted from the damage, so nothing has to be
    // acknowledged here.
    if (event.type == damage_event_base_ + XDamageNotify) {
        const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
        X_Report drawn;
        drawn.Area = {notify.area.x, notify.area.y, notify.area.width, notify.area.height};
        drawn.Received_Ms = received_ms;
        if (trace_)
            std::fprintf(trace_, "%.3f drawn %d,%d %dx%d\n", received_ms, drawn.Area.X,
                         drawn.Area.Y, drawn.Area.Width, drawn.Area.Height);
        return on_report && on_report(drawn);
    }
    if (event.type == MapNotify) {
        const Window window = event.xmap.window;
        XWindowAttributes attributes{};
        if (!Round_Trip([&] { return XGetWindowAttributes(display_, window, &attributes); }))
            return false;
        // The title is checked before the size, so a large alert is not taken for a screen. A
        // known screen that maps again is only noted. A new window must cover the full width and
        // height: on a 1920 x 1080 screen, one 1919 wide is passed over.
        if (Window_Name(Client_Of(window)) == "Alert") {
            alert_open_ = true;
            alert_window_ = window;
        } else if (std::find(screens_.begin(), screens_.end(), window) != screens_.end()) {
            map_changes_.push_back({window, true, received_ms});
            if (trace_) std::fprintf(trace_, "%.3f mapped again %lu\n", received_ms, window);
        } else if (attributes.width >= screen_.Width && attributes.height >= screen_.Height) {
            screens_.push_back(window);
            ++screens_opened_;
            Watch(window);
        }
    }
    if (event.type == UnmapNotify && event.xunmap.window == alert_window_) alert_open_ = false;
    if (event.type == UnmapNotify &&
        std::find(screens_.begin(), screens_.end(), event.xunmap.window) != screens_.end()) {
        map_changes_.push_back({event.xunmap.window, false, received_ms});
        if (trace_) std::fprintf(trace_, "%.3f unmapped %lu\n", received_ms, event.xunmap.window);
    }
    if (event.type == KeyPress) Note_Key_Press(event.xkey, received_ms);
    // Of the events reported through the root only the watched window's count; those reported on
    // another window come from the selections made in Watch.
    if (event.type == ConfigureNotify && watch_configures_ && watched_ &&
        (event.xconfigure.window == watched_ || event.xconfigure.event != root_)) {
        configures_.push_back(
            {event.xconfigure.window, event.xconfigure.send_event != 0, received_ms});
        if (trace_)
            std::fprintf(trace_, "%.3f configure %lu%s\n", received_ms, event.xconfigure.window,
                         event.xconfigure.send_event ? " synthetic" : "");
    }
    return false;
}

// Counts columns from the first inked one to the last, gaps included: ink in columns 10 to 14 and
// 25 to 29 gives 20. Without ink or an image the result is 0.
int X_Driver::Ink_Width(const Pixel_Rect& area, Ink ink) {
    XImage* image = Get_Image(area);
    if (!image) return 0;
    // The top left pixel stands for the background, so for Ink::Any the ink must not reach that
    // corner.
    const unsigned long background = XGetPixel(image, 0, 0);
    const auto inked = [&](unsigned long pixel) {
        if (ink == Ink::Any) return pixel != background;
        // 0xC00000 passes with a red of 192; white fails, since its green and blue are not below
        // 90.
        return (pixel >> 16 & 0xFF) > 160 && (pixel >> 8 & 0xFF) < 90 && (pixel & 0xFF) < 90;
    };
    int first = -1, last = -1;
    for (int x = 0; x < area.Width; ++x) {
        for (int y = 0; y < area.Height; ++y) {
            if (!inked(XGetPixel(image, x, y))) continue;
            if (first < 0) first = x;
            last = x;
            break;
        }
    }
    XDestroyImage(image);
    return first < 0 ? 0 : last - first + 1;
}

// Averages each channel over a grid: an area of 40 by 20 gives 10 by 5, so 50 pixels. No image or
// an empty area gives a default Colour.
X_Driver::Colour X_Driver::Mean_Colour(const Pixel_Rect& area) {
    XImage* image = Get_Image(area);
    if (!image) return {};
    Colour sum;
    int n = 0;
    // Every fourth pixel each way is plenty for a mean.
    for (int y = 0; y < area.Height; y += 4)
        for (int x = 0; x < area.Width; x += 4) {
            const unsigned long pixel = XGetPixel(image, x, y);
            sum.Red += static_cast<double>(pixel >> 16 & 0xFF);
            sum.Green += static_cast<double>(pixel >> 8 & 0xFF);
            sum.Blue += static_cast<double>(pixel & 0xFF);
            ++n;
        }
    XDestroyImage(image);
    if (n == 0) return {};
    return {sum.Red / n, sum.Green / n, sum.Blue / n};
}

// The median of 101 round trips, with 50 on either side, so a few slow ones hardly shift it.
// Events are drained after the clock is read, outside the measured time.
double X_Driver::Round_Trip_Ms() {
    std::vector<double> trips;
    for (int i = 0; i < 101; ++i) {
        const double before = Now_Ms();
        XSync(display_, False);
        trips.push_back(Now_Ms() - before);
        Drain(before);
    }
    std::nth_element(trips.begin(), trips.begin() + 50, trips.end());
    return trips[50];
}

// Gives the counts and times of coming refreshes, fewer than asked if the timeout runs out and
// none without Present. Frames presented meanwhile are recorded but reach no handler.
std::vector<Refresh_Report> X_Driver::Probe_Refreshes(int count, double timeout_ms) {
    if (!present_opcode_) return {};
    probed_.clear();
    // A wait for a refresh that has passed ends at once, with the present refresh's count.
    XPresentNotifyMSC(display_, root_, 0, 0, 0, 0);
    XFlush(display_);
    const double deadline = Now_Ms() + timeout_ms;
    while (probed_.empty() && Now_Ms() < deadline) Pump_Until(Now_Ms() + 20, {});
    if (probed_.empty()) return {};
    const std::uint64_t now = probed_.front().Msc;
    probed_.clear();
    // With the present count at 1000 and three asked for, this sets waits for 1001, 1002 and 1003,
    // each answered by its own event. Both loops share one deadline.
    for (int i = 1; i <= count; ++i)
        XPresentNotifyMSC(display_, root_, static_cast<std::uint32_t>(i), now + i, 0, 0);
    XFlush(display_);
    while (static_cast<int>(probed_.size()) < count && Now_Ms() < deadline)
        Pump_Until(Now_Ms() + 20, {});
    return probed_;
}

// Writes the screen as a binary PPM, three bytes a pixel: 0x336699 becomes the bytes 33 66 99.
// False means there was no image or the file could not be opened.
bool X_Driver::Save_Screenshot(const std::string& path) {
    XImage* image = Get_Image(screen_);
    if (!image) return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file) {
        std::fprintf(file, "P6\n%d %d\n255\n", screen_.Width, screen_.Height);
        for (int y = 0; y < screen_.Height; ++y) {
            for (int x = 0; x < screen_.Width; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                const unsigned char rgb[3] = {static_cast<unsigned char>(pixel >> 16),
                                              static_cast<unsigned char>(pixel >> 8),
                                              static_cast<unsigned char>(pixel)};
                std::fwrite(rgb, 1, 3, file);
            }
        }
        std::fclose(file);
    }
    XDestroyImage(image);
    return file != nullptr;
}

}  // namespace kolt::timing_bench
