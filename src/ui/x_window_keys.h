// The keys of a window as an X connection of the program's own sees them, ahead of Qt's handling
// of them: each press and release, with the server's time and whether the key types a
// character, goes through the program's key rule (Keys_On_Their_Way), so that a frame is dropped
// only for a key the screen will take.
#pragma once

#include <cstdint>

#include "model/key_rule.h"

struct xcb_connection_t;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace kolt {

class Tick_Clock;

class X_Window_Keys {
  public:
    X_Window_Keys(xcb_connection_t* connection, Tick_Clock& clock);
    ~X_Window_Keys();
    X_Window_Keys(const X_Window_Keys&) = delete;
    X_Window_Keys& operator=(const X_Window_Keys&) = delete;

    // Asks for the window's key presses and releases. Every client that asks gets them: Qt's own
    // handling of them is untouched.
    void Follow(std::uint32_t window);
    // Takes an event read on the connection; false when it is no key event.
    bool Take(const void* event);
    // A key that counts came before `due_us`, after `since_us` and shortly before `due_us`.
    bool Before(std::int64_t due_us, std::int64_t since_us) const {
        return keys_.Before(due_us, since_us);
    }

  private:
    // Whether the key types a character with the modifiers and group of the event's state.
    bool Has_Text(std::uint8_t code, std::uint16_t state);

    xcb_connection_t* connection_;
    Tick_Clock& clock_;
    // The server's keyboard map, as Qt reads it; none where the server has no XKB, and then
    // every key counts as one that types.
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
    Keys_On_Their_Way keys_;
};

}  // namespace kolt
