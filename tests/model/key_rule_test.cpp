// Which key events count: a press of a key that types a character and is no repeat of a key
// held down, told from the events themselves as an X server sends them.
#include "model/key_rule.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace kolt {
namespace {

constexpr std::uint32_t D = 40, K = 45, Shift = 50;  // X key codes

struct Stroke {
    bool press;
    std::uint32_t code;
    std::optional<std::uint32_t> ms;
    bool qt_repeat = false;
};
Stroke Down(std::uint32_t code, std::optional<std::uint32_t> ms, bool qt_repeat = false) {
    return {true, code, ms, qt_repeat};
}
Stroke Up(std::uint32_t code, std::optional<std::uint32_t> ms) {
    return {false, code, ms};
}

TEST(Key_Rule, APressCountsOnlyWithTextAndWhenNoRepeat) {
    struct Case {
        const char* what;
        std::vector<Stroke> strokes;
        std::vector<bool> counted;  // one for each press
    } cases[] = {
        {"taps of one key", {Down(D, 100), Up(D, 180), Down(D, 300), Up(D, 390)}, {true, true}},
        {"a modifier types nothing", {Down(Shift, 100), Up(Shift, 150)}, {false}},
        {"a letter with Shift held", {Down(Shift, 100), Down(D, 200), Up(D, 260)}, {false, true}},
        {"held, repeated as presses alone",
         {Down(D, 100), Down(D, 760), Down(D, 800), Up(D, 820), Down(D, 1200)},
         {true, false, false, true}},
        {"held, repeated as a release and a press in one millisecond",
         {Down(D, 100), Up(D, 760), Down(D, 760), Up(D, 800), Down(D, 800), Up(D, 810),
          Down(D, 811)},
         {true, false, false, true}},
        {"a release of a key that was up, then a press in its millisecond",
         {Up(D, 100), Down(D, 100)},
         {true}},
        {"a repeat that the toolkit marks", {Down(D, 100, true)}, {false}},
        {"a repeat that the toolkit missed",
         {Down(D, 100), Up(D, 760), Down(D, 760)},
         {true, false}},
        {"another key while one is held",
         {Down(D, 100), Down(K, 300), Down(K, 960), Up(K, 1000), Down(D, 1100)},
         {true, true, false, false}},
        {"a held key's release was lost", {Down(D, 100), Down(D, 100 + 2600)}, {true, true}},
        {"times that wrap",
         {Down(D, 0xFFFF'FFF0u), Up(D, 5), Down(D, 5), Down(D, 2600)},
         {true, false, true}},
        {"without times a press of a key down is a repeat",
         {Down(D, {}), Down(D, {}), Up(D, {}), Down(D, {})},
         {true, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Key_Rule rule;
        std::vector<bool> counted;
        for (const Stroke& s : c.strokes) {
            Key_Event key{s.code == Shift ? 0x01000020 : 'd', s.qt_repeat, s.ms, s.code};
            key.Has_Text = s.code != Shift;
            if (!s.press) {
                rule.Release(key);
                continue;
            }
            const bool counts = rule.Press(key);
            EXPECT_EQ(key.Auto_Repeat, key.Has_Text && !counts);
            counted.push_back(counts);
        }
        EXPECT_EQ(counted, c.counted);
    }
}

// A key held while the window loses and regains the keyboard answers once, however the X server
// repeats it and however long the keyboard was away; one released meanwhile counts when pressed
// again. Without a report of the keys down on its return, the keys held stay held as they were.
TEST(Key_Rule, AKeyHeldWhileTheKeyboardWasAway) {
    struct Step {
        char what;  // 'p' press, 'r' release, 'l' keyboard lost, 'b' keyboard back
        std::uint32_t ms = 0;
        std::vector<std::uint32_t> down{};  // for 'b': the keys down then
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<bool> counted;  // one for each press
    } cases[] = {
        {"held, repeated as presses alone, 5 s away",
         {{'p', 100}, {'l'}, {'b', 0, {D}}, {'p', 5100}, {'p', 5140}},
         {true, false, false}},
        {"held, repeated as a release and a press, 5 s away",
         {{'p', 100}, {'l'}, {'b', 0, {D}}, {'r', 5100}, {'p', 5100}, {'r', 5140}, {'p', 5140}},
         {true, false, false}},
        {"held through, then released and pressed again",
         {{'p', 100}, {'l'}, {'b', 0, {D}}, {'p', 5100}, {'r', 5200}, {'p', 5400}},
         {true, false, true}},
        {"released while away and pressed again, repeated as presses alone",
         {{'p', 100}, {'l'}, {'b', 0, {K}}, {'p', 1000}, {'p', 1660}},
         {true, true, false}},
        {"released while away and pressed again, repeated as a release and a press",
         {{'p', 100}, {'l'}, {'b', 0, {}}, {'p', 1000}, {'r', 1660}, {'p', 1660}},
         {true, true, false}},
        {"no report, repeated as presses alone", {{'p', 100}, {'l'}, {'p', 1000}}, {true, false}},
        {"no report, repeated as a release and a press, 5 s away",
         {{'p', 100}, {'l'}, {'r', 5100}, {'p', 5100}},
         {true, false}},
        {"no report, pressed past the longest gap: its release was lost",
         {{'p', 100}, {'l'}, {'p', 2700}},
         {true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Key_Rule rule;
        std::vector<bool> counted;
        for (const Step& s : c.steps) {
            Key_Event key{'d', false, s.ms, D};
            if (s.what == 'p') counted.push_back(rule.Press(key));
            if (s.what == 'r') rule.Release(key);
            if (s.what == 'l') rule.Keyboard_Lost();
            if (s.what == 'b') rule.Keyboard_Back(s.down);
        }
        EXPECT_EQ(counted, c.counted);
    }
}

// Without a physical key (a toolkit that gives none), keys are told apart by their characters;
// a report of the keys down, which names physical keys, leaves them as they were.
TEST(Key_Rule, KeysWithoutCodes) {
    Key_Rule rule;
    Key_Event d{'d'}, k{'k'};
    EXPECT_TRUE(rule.Press(d));
    EXPECT_TRUE(rule.Press(k));
    d.Auto_Repeat = false;
    EXPECT_FALSE(rule.Press(d));
    rule.Keyboard_Lost();
    rule.Keyboard_Back({});
    d.Auto_Repeat = false;
    EXPECT_FALSE(rule.Press(d));
    rule.Release(d);
    d.Auto_Repeat = false;
    EXPECT_TRUE(rule.Press(d));
}

}  // namespace
}  // namespace kolt
