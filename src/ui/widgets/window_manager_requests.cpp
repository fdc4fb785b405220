/*
 * Asks an X11 window manager to bring a window into view and keep it on every desktop, reads back
 * which desktop the window is on, and turns raw X events into calls to a view. The functions
 * called from outside start from Qt's own connection and do nothing, or answer false, where there
 * is none. Requests are queued in the order they are written and pushed out by a final flush,
 * while atom and property lookups wait for the server's reply. The watch works apart from these,
 * as an application-wide event filter installed by its constructor and removed by its destructor.
 */
#include "ui/widgets/window_manager_requests.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>

namespace kolt {
namespace {

// A window on every desktop, as window managers write it and take it in requests.
constexpr std::uint32_t All_Desktops = 0xFFFFFFFF;
constexpr std::uint32_t Add = 1;
constexpr std::uint32_t From_Pager = 2;

struct X_Server {
    xcb_connection_t* connection;
    xcb_window_t root;
};

// Qt's own connection to the X server; none off X11.
std::optional<X_Server> Qt_X_Server() {
    if (QGuiApplication::platformName() != "xcb") return std::nullopt;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return std::nullopt;
    return X_Server{connection, xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root};
}

// A name the server does not know yet is created (the 0 turns off "only if it exists"), so
// XCB_ATOM_NONE comes back only when the request itself fails. Each call waits for a reply.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The first item of a property of 32-bit cardinals; none where the window has no such property.
std::optional<std::uint32_t> Cardinal(xcb_connection_t* connection, xcb_window_t window,
                                      xcb_atom_t property) {
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_CARDINAL, 0, 1),
            nullptr),
        &std::free);
    // An absent property comes with format 0, and one of another type comes without a value, so
    // both are checked before four bytes are read.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
}

// A request to the window manager: a client message to the root window.
void Send(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
          std::initializer_list<std::uint32_t> data) {
    // Zeroed first, so those of the five items that a caller leaves out go as 0; more than five
    // would not fit.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    int i = 0;
    for (const std::uint32_t d : data) message.data.data32[i++] = d;
    // Window managers select substructure redirection on the root window, so this mask is what
    // makes the message reach them.
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
}

// The desktop shown, and the window's own desktop, where the window manager has desktops.
struct Desktops {
    std::optional<std::uint32_t> Shown;
    std::optional<std::uint32_t> Own;
    // With desktop 2 shown, a window on 0 is away; one on 2 or on All_Desktops is not, nor is one
    // where either property could not be read.
    bool Away() const { return Shown && Own && *Own != All_Desktops && *Own != *Shown; }
    bool Every() const { return Own == All_Desktops; }
};

Desktops Desktops_Of(const X_Server& x, xcb_window_t window) {
    return {Cardinal(x.connection, x.root, Atom(x.connection, "_NET_CURRENT_DESKTOP")),
            Cardinal(x.connection, window, Atom(x.connection, "_NET_WM_DESKTOP"))};
}

void Keep_On_Every_Desktop(const X_Server& x, xcb_window_t window, bool follow) {
    xcb_connection_t* c = x.connection;
    const xcb_atom_t wm_desktop = Atom(c, "_NET_WM_DESKTOP");
    // Asked first, so that a window manager that does keep windows on every desktop ends with it
    // there.
    if (follow) {
        const Desktops desktops = Desktops_Of(x, window);
        if (desktops.Away()) Send(c, x.root, window, wm_desktop, {*desktops.Shown, From_Pager});
    }
    Send(c, x.root, window, wm_desktop, {All_Desktops, From_Pager});
    // The sticky state asks for the same in a second way; the 0 says that no second state goes
    // with it.
    Send(c, x.root, window, Atom(c, "_NET_WM_STATE"),
         {Add, Atom(c, "_NET_WM_STATE_STICKY"), 0, From_Pager});
}

}  // namespace

void Ask_Window_Manager_To_Show(const QWindow& shown, bool follow) {
    const auto x = Qt_X_Server();
    if (!x) return;
    xcb_connection_t* connection = x->connection;
    const xcb_window_t root = x->root;
    const auto window = static_cast<xcb_window_t>(shown.winId());
    // This concerns the desktop as a whole, so the message names the root window; 0 leaves "show
    // desktop".
    Send(connection, root, root, Atom(connection, "_NET_SHOWING_DESKTOP"), {0});
    Keep_On_Every_Desktop(*x, window, follow);
    // Mapping an iconified window de-iconifies it.
    xcb_map_window(connection, window);
    Send(connection, root, window, Atom(connection, "_NET_WM_STATE"),
         {Add, Atom(connection, "_NET_WM_STATE_FULLSCREEN"),
          Atom(connection, "_NET_WM_STATE_ABOVE"), From_Pager});
    Send(connection, root, window, Atom(connection, "_NET_ACTIVE_WINDOW"),
         {From_Pager, XCB_CURRENT_TIME, 0});
    // Without the flush, requests queued since the last awaited reply could stay in the client's
    // buffer.
    xcb_flush(connection);
}

void Ask_Window_Manager_To_Keep_On_Every_Desktop(const QWindow& shown) {
    const auto x = Qt_X_Server();
    if (!x) return;
    Keep_On_Every_Desktop(*x, static_cast<xcb_window_t>(shown.winId()), false);
    xcb_flush(x->connection);
}

bool On_Another_Desktop(const QWindow& window) {
    const auto x = Qt_X_Server();
    return x && Desktops_Of(*x, static_cast<xcb_window_t>(window.winId())).Away();
}

bool On_Every_Desktop(const QWindow& window) {
    const auto x = Qt_X_Server();
    return x && Desktops_Of(*x, static_cast<xcb_window_t>(window.winId())).Every();
}

X_Window_Watch::X_Window_Watch(const QWidget& view, Calls calls)
    : view_(view), calls_(std::move(calls)) {
    const auto x = Qt_X_Server();
    if (!x) return;
    on_x11_ = true;
    root_ = x->root;
    // Looked up once here, since the filter compares them against property events as they come.
    current_desktop_ = Atom(x->connection, "_NET_CURRENT_DESKTOP");
    window_desktop_ = Atom(x->connection, "_NET_WM_DESKTOP");
    // The root window's property changes, added to the events Qt selects there.
    const std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(x->connection,
                                        xcb_get_window_attributes(x->connection, root_), nullptr),
        &std::free);
    // your_event_mask is this connection's own selection on the root, and setting a mask replaces
    // it whole, so the bits Qt already has are carried over.
    if (attributes && !(attributes->your_event_mask & XCB_EVENT_MASK_PROPERTY_CHANGE)) {
        const std::uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(x->connection, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(x->connection);
    }
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X_Window_Watch::~X_Window_Watch() {
    // The application object may be gone before the watch is.
    if (on_x11_ && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool X_Window_Watch::nativeEventFilter(const QByteArray& type, void* message, qintptr* result) {
    (void)result;
    if (!on_x11_ || type != "xcb_generic_event_t") return false;
    const QWindow* window = view_.windowHandle();
    // winId() would create a native window where there is none yet, so the handle is tested first.
    if (!window || !window->handle()) return false;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const auto run = [](const std::function<void()>& call) {
        if (call) call();
    };
    // The top bit marks an event that a client sent by request; without it 0x8A becomes 10,
    // XCB_FOCUS_OUT.
    switch (event->response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY: {
            const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if ((p->window == root_ && p->atom == current_desktop_) ||
                (p->window == id && p->atom == window_desktop_))
                run(calls_.Desktop_Changed);
            break;
        }
        case XCB_FOCUS_OUT:
        case XCB_FOCUS_IN: {
            // A focus-out event has the same layout, so one cast serves both. The event's mode is
            // not tested, so a keyboard grab by another program counts as a loss too.
            const auto* f = reinterpret_cast<const xcb_focus_in_event_t*>(event);
            // The pointer's focus, and the focus moving within the window, are no loss of the
            // keyboard (Qt ignores them as well).
            if (f->event != id || f->detail == XCB_NOTIFY_DETAIL_POINTER ||
                f->detail == XCB_NOTIFY_DETAIL_INFERIOR)
                break;
            run((event->response_type & 0x7f) == XCB_FOCUS_OUT ? calls_.Keyboard_Lost
                                                               : calls_.Keyboard_Back);
            break;
        }
        default:
            break;
    }
    // False lets Qt handle the event as usual, after the calls above have run.
    return false;
}

}  // namespace kolt
