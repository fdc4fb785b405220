/*
 * Turns raw key events from an X connection into entries for the key rule, each marked with
 * whether it types a character. The constructor builds the keyboard state that Take consults
 * through Has_Text, and Follow must select a window's key events before the server sends them
 * here.
 */
#include "ui/x_window_keys.h"

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include "model/block_clock.h"
#include "platform/clocks.h"

namespace kolt {

X_Window_Keys::X_Window_Keys(xcb_connection_t* connection, Tick_Clock& clock)
    : connection_(connection), clock_(clock) {
    // Any early return leaves state_ null, so Has_Text then answers true.
    if (!xkb_x11_setup_xkb_extension(
            connection_, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
        return;
    const std::int32_t device = xkb_x11_get_core_keyboard_device_id(connection_);
    if (device < 0) return;
    context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!context_) return;
    keymap_ =
        xkb_x11_keymap_new_from_device(context_, connection_, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap_) state_ = xkb_state_new(keymap_);
}

X_Window_Keys::~X_Window_Keys() {
    if (state_) xkb_state_unref(state_);
    if (keymap_) xkb_keymap_unref(keymap_);
    if (context_) xkb_context_unref(context_);
}

void X_Window_Keys::Follow(std::uint32_t window) {
    const std::uint32_t keys = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
    // This replaces the connection's earlier event mask on the window; other clients keep theirs.
    xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &keys);
}

bool X_Window_Keys::Has_Text(std::uint8_t code, std::uint16_t state) {
    // For example, state 0x2001 gives modifiers 0x01 and group 1.
    if (!state_) return true;
    // The core modifiers are the keymap's first eight; the group is in bits 13 and 14.
    xkb_state_update_mask(state_, state & 0xFFu, 0, 0, 0, 0, (state >> 13) & 3u);
    // Without a buffer the call returns the UTF-8 length needed: 1 for "a", 0 for Shift.
    return xkb_state_key_get_utf8(state_, code, nullptr, 0) > 0;
}

bool X_Window_Keys::Take(const void* event) {
    const auto* e = static_cast<const xcb_key_press_event_t*>(event);
    // The top bit marks events sent by another client, so 0x82 still reads as 2.
    const std::uint8_t type = e->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
    Key_Event key;
    key.Code = e->detail;
    key.Time_Ms = e->time;
    key.Has_Text = Has_Text(e->detail, e->state);
    if (type == XCB_KEY_RELEASE) {
        keys_.Release(key);
        return true;
    }
    // Read at once: a time that is not plausibly on the tick clock is taken as now.
    const std::int64_t now_us = clock_.Now_Us();
    // The fallback is cut to whole milliseconds, like the server's times: 1234567 becomes 1234000.
    keys_.Press(key, Key_Time_Us(now_us, e->time).value_or(now_us / 1000 * 1000));
    return true;
}

}  // namespace kolt
