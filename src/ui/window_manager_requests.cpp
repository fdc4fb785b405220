/*
 * Brings a window to the front under X11 by a run of requests on Qt's own connection: leave "show
 * desktop", map the window, make it full screen and above the others, then activate it. Nothing
 * waits to learn whether the window manager complied; only the atom lookups wait for a reply. Off
 * X11 it returns at once.
 */
#include "ui/window_manager_requests.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>

namespace kolt {
namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    // The reply belongs to the caller, so it is held for std::free; a null one, from a failed
    // request, gives XCB_ATOM_NONE.
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// A request to the window manager: a client message to the root window.
void Send(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
          std::initializer_list<std::uint32_t> data) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    int i = 0;
    // data32 has five items, so a caller passes at most five; those left out stay 0.
    for (const std::uint32_t d : data) message.data.data32[i++] = d;
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
}

}  // namespace

void Ask_Window_Manager_To_Show(const QWindow& shown) {
    if (QGuiApplication::platformName() != "xcb") return;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const auto window = static_cast<xcb_window_t>(shown.winId());
    constexpr std::uint32_t Add = 1;
    constexpr std::uint32_t From_Pager = 2;
    Send(connection, root, root, Atom(connection, "_NET_SHOWING_DESKTOP"), {0});
    // Mapping an iconified window de-iconifies it.
    xcb_map_window(connection, window);
    // Both states go in one message, which has room for two after the action.
    Send(connection, root, window, Atom(connection, "_NET_WM_STATE"),
         {Add, Atom(connection, "_NET_WM_STATE_FULLSCREEN"),
          Atom(connection, "_NET_WM_STATE_ABOVE"), From_Pager});
    Send(connection, root, window, Atom(connection, "_NET_ACTIVE_WINDOW"),
         {From_Pager, XCB_CURRENT_TIME, 0});
    xcb_flush(connection);
}

}  // namespace kolt
