// Which of the input system's key events count as a participant's keys. A screen takes a key
// only when it types a character and is no repeat of a key held down. A held key repeats as an
// X server sends it: as presses with no release between them (its detectable auto-repeat), or as
// a release of the key and a press with the same time (its usual way). A toolkit's own repeat
// mark is taken as well, but it misses some of those pairs, so it is never relied on alone.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "model/screen.h"

namespace kolt {

// A press of a key that is down this long after its last event is no repeat: its release was
// lost (the window lost the keyboard meanwhile). A held key repeats far more often: an X
// server's usual first repeat comes after 660 ms, the longest desktops offer after 2 s.
inline constexpr std::uint32_t Longest_Repeat_Gap_Ms = 2500;

class Key_Rule {
  public:
    // Judges a press: marks it Auto_Repeat when it repeats a key held down, and returns whether
    // it counts (it types a character and is no repeat).
    bool Press(Key_Event& key);
    void Release(const Key_Event& key);
    // The window lost the keyboard: its keys may be released, and pressed, where it cannot see
    // them. The keys down now are kept as held when it went.
    void Keyboard_Lost();
    // The window has the keyboard again, and the input system reports the physical keys down
    // now (`Key_Event::Code`, on X11 the key codes): a key held when the keyboard went and down
    // still was held all along, so its next press is a repeat however long ago its last event
    // was; a key no longer down was released unseen and is forgotten, so its next press counts.
    // Where no report comes (no X11, or keys without a physical code), the keys held stay held
    // as they were: a press again within Longest_Repeat_Gap_Ms of a held key's last event is
    // taken as a repeat. A held key answering twice would be a response the participant never
    // gave; a key released unseen and pressed again that soon is pressed once more.
    void Keyboard_Back(const std::vector<std::uint32_t>& codes_down);

  private:
    struct Key_State {
        std::uint64_t Id = 0;
        bool Down = false;
        // Its last event released it while it was down: a press with that time repeats it.
        bool Released_From_Down = false;
        bool Held_When_Keyboard_Went = false;
        // Held while the window lost and regained the keyboard: its next press is a repeat.
        bool Held_Through_Keyboard_Change = false;
        std::optional<std::uint32_t> Last_Ms;  // the time of its last press or release
    };
    // A key of which nothing is known.
    static Key_State Forgotten(std::uint64_t id);
    Key_State& State_Of(const Key_Event& key);
    std::vector<Key_State> keys_;
};

// Hands a key event to a screen by the rule: a press only when it types a character, marked as
// the rule judged it; every release.
void Hand_Key_Press(Screen& screen, Key_Rule& rule, Key_Event key);
void Hand_Key_Release(Screen& screen, Key_Rule& rule, const Key_Event& key);

}  // namespace kolt
