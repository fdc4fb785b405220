// A screen of the program as the core sees it: its controls, by the names they have on the
// screen, with their places and state, and the events the screen reacts to. A view (the Qt
// layer) draws the controls, mirrors their state after every event and hands every event to
// the screen; every rule lives here, none in the view.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kolt {

class Text_Pictures;  // platform/layout_check.h

// Places are in twips: a screen is 15360 by 11520, 15 twips a pixel at 1024 by 768.
inline constexpr int Screen_Width_Twips = 15360;
inline constexpr int Screen_Height_Twips = 11520;

struct Twips_Rect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool operator==(const Twips_Rect&) const = default;
};

enum class Control_Kind {
    Label,
    Text_Box,
    Password_Box,  // shows every typed character as an asterisk
    Button,
    Picture_Button,
    Option_Button,  // grouped by the frame that holds it
    Check_Box,
    Combo_Box,  // an editable drop-down list
    Frame,
    Picture_Box,  // shows a picture; may take key presses when it is the screen's key sink
    Shape,        // a filled rectangle
    Rich_Text_Box,
    Progress_Bar,
};

enum class Text_Align { Left, Centre, Right };

struct Font {
    std::string Family = "Arial";
    double Points = 8.25;
    bool Bold = false;
    bool Italic = false;
    bool operator==(const Font&) const = default;
};

// Colours are 0xRRGGBB; a negative value leaves the view's default.
struct Control {
    std::string Name;
    Control_Kind Kind = Control_Kind::Label;
    std::string Container;  // the frame that holds it (places are then relative to it)
    Twips_Rect Place;
    std::string Text;  // caption or contents
    bool Visible = true;
    bool Enabled = true;
    bool Checked = false;            // check box checked, option button selected
    int Max_Length = 0;              // text boxes; 0 = no limit
    std::vector<std::string> Items;  // drop-down lists
    Font Text_Font;
    Text_Align Align = Text_Align::Left;
    bool Bordered = false;  // a frame without it draws no frame line
    bool Word_Wrap = true;
    std::int32_t Fore_Colour = -1;
    std::int32_t Back_Colour = -1;
    std::string Picture_Path;  // pictures; empty shows nothing
    // Pictures the control may show later: a view reads and decodes them as it shows the
    // screen, so that a timed frame never waits for a file.
    std::vector<std::string> Pictures_Ahead;
    bool Stretch = false;
    int Value = 0;  // progress bar
    int Maximum = 0;
    bool Rich_Text = false;   // rich-text box: Text is HTML rather than plain
    bool Takes_Keys = false;  // the screen's key sink
    // Rich-text box: the pictures its text names, as the text's trial decoded them.
    std::shared_ptr<const Text_Pictures> Decoded_Pictures;
    bool operator==(const Control&) const = default;
};

// What a screen shows: its controls as they stand. A display keys the frames it draws ahead by
// it (Display::Draw_Ahead).
struct Screen_State {
    std::deque<Control> Controls;
    bool operator==(const Screen_State&) const = default;
};

// The colours the screens share, as 0xRRGGBB.
namespace Colour {
inline constexpr std::int32_t Black = 0x000000;
inline constexpr std::int32_t White = 0xFFFFFF;
inline constexpr std::int32_t Dark_Blue = 0x000080;  // the front screens' background
inline constexpr std::int32_t Light_Blue = 0xC0C0FF;
inline constexpr std::int32_t Red = 0xFF0000;
}  // namespace Colour

// A control with its name, kind, place and caption; the rest as a new control has it.
Control Make_Control(std::string name, Control_Kind kind, Twips_Rect place, std::string text = {},
                     std::string container = {});

// Key_Press comes only for a key that types a character; Key_Release for every key. Both come
// through Key_Rule (key_rule.h), which marks the presses of a held key.
struct Key_Event {
    int Key = 0;  // the character typed ('d', 'K', ' ') or a key code
    // A repeat of a key held down: never a response. The input system's own mark, which may
    // miss some, until Key_Rule has judged the press.
    bool Auto_Repeat = false;
    // When the input system took the key, by its own clock, if it gives one: whole
    // milliseconds, only their low 32 bits. It is the key's time only where that clock is the
    // tick clock; the screen that times the key checks it against the moment of delivery.
    std::optional<std::uint32_t> Time_Ms = std::nullopt;
    // The physical key, the same for its press and its release (on X11 the key code); 0 where
    // the input system gives none, and then the key is told by `Key`.
    std::uint32_t Code = 0;
    bool Has_Text = true;  // the key types a character (Escape, Enter, Tab and Backspace do)
};

class Screen {
  public:
    virtual ~Screen() = default;

    const std::string& Name() const { return name_; }
    std::deque<Control>& Controls() { return controls_; }
    const std::deque<Control>& Controls() const { return controls_; }
    Screen_State Snapshot() const { return {controls_}; }
    Control& operator[](const std::string& name);
    const Control& operator[](const std::string& name) const;
    bool Has(const std::string& name) const;
    std::int32_t Background() const { return background_; }

    // Events from the view.
    virtual void Load() {}
    virtual void Click(const std::string& name) { (void)name; }
    virtual void Edit_Text(const std::string& name, const std::string& text);
    virtual void Key_Press(const Key_Event& key) { (void)key; }
    virtual void Key_Release(const Key_Event& key) { (void)key; }
    // The screen holds the participant, who must not reach the desktop from it: it refuses to
    // close, and its window shows itself again, full screen and on top, whatever the window
    // system does to it. The unlock code is the way out.
    virtual bool Holds_Participant() const { return false; }
    // The window system asks to close the screen; false refuses.
    virtual bool Close_Requested() { return !Holds_Participant(); }

    // Set by the view: shows the controls' present state in the middle of a long handler
    // (mirrors and repaints, delivering no input). Without a view nothing happens.
    void On_Process_Events(std::function<void()> hook) { process_events_ = std::move(hook); }

  protected:
    Screen(std::string name, std::int32_t background)
        : name_(std::move(name)), background_(background) {}
    Control& Add(Control control);
    // A long handler calls this where the researcher should see its progress.
    void Process_Events() {
        if (process_events_) process_events_();
    }

  private:
    std::string name_;
    std::int32_t background_;
    std::deque<Control> controls_;
    std::function<void()> process_events_;
};

}  // namespace kolt
