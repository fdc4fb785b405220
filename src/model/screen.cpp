/*
 * Keeps a screen's controls in the order they were added and finds them by comparing names from
 * the front, so the first of two equal names wins.
 */
#include "model/screen.h"

#include <stdexcept>

namespace kolt {

Control Make_Control(std::string name, Control_Kind kind, Twips_Rect place, std::string text,
                     std::string container) {
    Control c;
    c.Name = std::move(name);
    c.Kind = kind;
    c.Place = place;
    c.Text = std::move(text);
    c.Container = std::move(container);
    return c;
}

Control& Screen::operator[](const std::string& name) {
    for (auto& c : controls_)
        if (c.Name == name) return c;
    throw std::out_of_range("no control named " + name + " on " + name_);
}

const Control& Screen::operator[](const std::string& name) const {
    // Shares the other lookup, which changes nothing, and hands the control out as const.
    return const_cast<Screen&>(*this)[name];
}

bool Screen::Has(const std::string& name) const {
    for (const auto& c : controls_)
        if (c.Name == name) return true;
    return false;
}

void Screen::Edit_Text(const std::string& name, const std::string& text) {
    Control& c = (*this)[name];
    c.Text = text;
}

Control& Screen::Add(Control control) {
    controls_.push_back(std::move(control));
    // A deque keeps this reference valid when more controls are added behind it.
    return controls_.back();
}

}  // namespace kolt
