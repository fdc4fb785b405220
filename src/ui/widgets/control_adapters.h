// What each kind of control is on the screen: the Qt widget made for it, with its events led to
// the screen, and how the control's state is mirrored into that widget after every event. One
// small adapter a kind keeps its making and its mirroring side by side.
#pragma once

#include <QFont>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <string>

#include "model/screen.h"
#include "ui/pictures/stimulus_pictures.h"

namespace kolt {

// What an adapter reaches of the view its widgets lie in.
class Control_View {
  public:
    // The control was clicked: the screen handles it and the view mirrors what changed.
    virtual void Clicked(const std::string& name) = 0;
    // Its text was edited; `mirror` mirrors what changed into the view afterwards.
    virtual void Edited(const std::string& name, const std::string& text, bool mirror) = 0;
    // The view is mirroring the screen: a widget's change now comes from the screen, not
    // from the researcher.
    virtual bool Mirroring() const = 0;
    // The control's font at the view's present scale.
    virtual QFont Font_Of(const Control& control) const = 0;
    // The pictures read ahead for the picture boxes.
    virtual Stimulus_Pictures& Pictures_Ahead() = 0;

  protected:
    ~Control_View() = default;
};

class Control_Adapter {
  public:
    virtual ~Control_Adapter() = default;
    // The widget for the control, its events wired to the view.
    virtual QWidget* Make(const Control& control, QWidget* parent, Control_View& view) const = 0;
    // Mirrors the control's kind-specific state (text, checks, pictures, style) into it.
    virtual void Mirror(const Control& control, QWidget* widget, Control_View& view) const = 0;
    // A caption that Mirror fits to its room, in a font of its own, rather than the control's.
    virtual bool Fits_Caption(const Control& control) const {
        (void)control;
        return false;
    }
};

// The adapter of the control's kind.
const Control_Adapter& Adapter_For(Control_Kind kind);

QString Css_Colour(std::int32_t rgb);

// Disabled captions in dark grey on the grey face of the controls: the style's own light grey
// cannot be read there.
inline constexpr std::int32_t Disabled_Text = 0x808080;

}  // namespace kolt
