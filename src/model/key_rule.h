// Which of the input system's key events count as a participant's keys. A screen takes a key
// only when it types a character and is no repeat of a key held down; the display drops a frame
// for a key on its way only by the same rule. A held key repeats as an X server sends it: as
// presses with no release between them (its detectable auto-repeat), or as a release and a
// press with the same time (its usual way). A toolkit's own repeat mark is taken as well, but
// it misses some of those pairs, so it is never relied on alone.
#pragma once

#include <cstdint>
#include <deque>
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
    // The window lost the keyboard: the keys down now may be released where it cannot see.
    void Forget_Held();

  private:
    struct Key_State {
        std::uint64_t Id = 0;
        bool Down = false;
        std::optional<std::uint32_t> Last_Ms;  // the time of its last press or release
    };
    Key_State& State_Of(const Key_Event& key);
    std::vector<Key_State> keys_;
};

// Hands a key event to a screen by the rule: a press only when it types a character, marked as
// the rule judged it; every release.
void Hand_Key_Press(Screen& screen, Key_Rule& rule, Key_Event key);
void Hand_Key_Release(Screen& screen, Key_Rule& rule, const Key_Event& key);

// A key that came this long before a frame's moment may still be on its way to its handler.
inline constexpr std::int64_t Key_On_Its_Way_Us = 250'000;

// The keys as the input system sends them, seen before the program has handled them: a frame
// that such a key will answer before the frame could be seen is not shown
// (Key_Before_Due::Drop). Only a key that counts does that.
class Keys_On_Their_Way {
  public:
    // A press whose time, on the tick clock, is the millisecond from `at_us`.
    void Press(Key_Event key, std::int64_t at_us);
    void Release(const Key_Event& key) { rule_.Release(key); }
    // A key that counts came before `due_us`, after `since_us` (the last frame shown) and
    // within Key_On_Its_Way_Us before `due_us`.
    bool Before(std::int64_t due_us, std::int64_t since_us) const;

  private:
    Key_Rule rule_;
    std::deque<std::int64_t> counted_us_;  // the last keys that count
};

}  // namespace kolt
