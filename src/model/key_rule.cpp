#include "model/key_rule.h"

#include <algorithm>
#include <utility>

namespace kolt {
namespace {

// Keys told by their character (no physical key given) apart from physical keys.
constexpr std::uint64_t By_Character = std::uint64_t{1} << 32;

}  // namespace

Key_Rule::Key_State Key_Rule::Forgotten(std::uint64_t id) {
    Key_State state;
    state.Id = id;
    return state;
}

Key_Rule::Key_State& Key_Rule::State_Of(const Key_Event& key) {
    const std::uint64_t id =
        key.Code != 0 ? key.Code : By_Character | static_cast<std::uint32_t>(key.Key);
    const auto known =
        std::find_if(keys_.begin(), keys_.end(), [id](const Key_State& k) { return k.Id == id; });
    if (known != keys_.end()) return *known;
    keys_.push_back(Forgotten(id));
    return keys_.back();
}

bool Key_Rule::Press(Key_Event& key) {
    Key_State& state = State_Of(key);
    const bool both_timed = key.Time_Ms && state.Last_Ms;
    bool repeat = key.Auto_Repeat;
    if (state.Down)
        // Pressed again without a release: a repeat, unless so long after the key's last event
        // that its release must have been lost.
        repeat = repeat || state.Held_Through_Keyboard_Change || !both_timed ||
                 *key.Time_Ms - *state.Last_Ms <= Longest_Repeat_Gap_Ms;
    else
        // Released from down and pressed in the same millisecond: no finger does that, a
        // repeat does.
        repeat =
            repeat || (state.Released_From_Down && both_timed && *key.Time_Ms == *state.Last_Ms);
    state.Down = true;
    state.Released_From_Down = false;
    state.Held_Through_Keyboard_Change = false;
    state.Last_Ms = key.Time_Ms;
    key.Auto_Repeat = repeat;
    return key.Has_Text && !repeat;
}

void Key_Rule::Release(const Key_Event& key) {
    Key_State& state = State_Of(key);
    state.Released_From_Down = state.Down;
    state.Down = false;
    state.Held_Through_Keyboard_Change = false;
    state.Last_Ms = key.Time_Ms;
}

void Key_Rule::Keyboard_Lost() {
    for (Key_State& state : keys_) state.Held_When_Keyboard_Went = state.Down;
}

void Key_Rule::Keyboard_Back(const std::vector<std::uint32_t>& codes_down) {
    for (Key_State& state : keys_) {
        const bool held = std::exchange(state.Held_When_Keyboard_Went, false);
        // A key known by its character alone cannot be found in the report.
        if (!held || !state.Down || (state.Id & By_Character) != 0) continue;
        if (std::find(codes_down.begin(), codes_down.end(), state.Id) != codes_down.end())
            state.Held_Through_Keyboard_Change = true;
        else
            state = Forgotten(state.Id);
    }
}

void Hand_Key_Press(Screen& screen, Key_Rule& rule, Key_Event key) {
    rule.Press(key);
    if (key.Has_Text) screen.Key_Press(key);
}

void Hand_Key_Release(Screen& screen, Key_Rule& rule, const Key_Event& key) {
    rule.Release(key);
    screen.Key_Release(key);
}

}  // namespace kolt
