// One view for every screen of the core: it builds a widget for each control (with the
// control's name as its objectName), places it by its twips scaled to the window, mirrors
// the control's state after every event, and hands every event to the screen. The screen's
// 4:3 layout is scaled whole into the window and centred; its own background fills the rest.
#pragma once

#include <QAbstractButton>
#include <QStyle>
#include <QWidget>
#include <functional>
#include <map>
#include <string>

#include "model/screen.h"
#include "ui/stimulus_pictures.h"

namespace kolt {

// A transparent child that lies above every other control of a view. Qt paints it last, just
// before it hands the painted frame to the display server: a frame due later waits here,
// drawn, so that it reaches the server at its moment.
class Present_Gate final : public QWidget {
  public:
    explicit Present_Gate(QWidget* view);
    // The next paint runs `hold` once.
    void Arm(std::function<void()> hold) { hold_ = std::move(hold); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::function<void()> hold_;
};

class Screen_View final : public QWidget {
    Q_OBJECT
  public:
    explicit Screen_View(Screen& screen, QWidget* parent = nullptr);

    // Mirrors the screen's controls into the widgets.
    void Sync();
    Screen& Model() { return screen_; }
    QWidget* Widget_Of(const std::string& name) const;
    // Shows the view full screen, borderless, sized to the screen even without a window manager.
    void Show_Full_Screen();
    // Mirrors the screen's controls and paints what changed at once, handing the frame to the
    // display server; `hold` runs once it is drawn, before it is handed over.
    void Paint_Now(const std::function<void()>& hold);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QWidget* Make_Widget(const Control& control);
    void Place(const Control& control, QWidget* widget);
    void Sync_Control(const Control& control, QWidget* widget);
    QWidget* Parent_For(const Control& control);
    QFont Font_Of(const Control& control) const;
    // Shows a caption whole in its room: buttons in the room their style gives it.
    void Show_Caption(const Control& control, QWidget* widget, QSize room);
    void Show_Caption(const Control& control, QAbstractButton* button, QStyle::SubElement room);
    // Pixels a twip: the layout fits the window whole.
    double Scale() const;
    void Place_Layout();
    void After_Event();

    Screen& screen_;
    // The layout's area of the window, parent of every control outside a frame. It clips what
    // lies beyond the layout (a title flying in), so the margins show the background alone.
    QWidget* layout_;
    std::map<std::string, QWidget*> widgets_;
    bool syncing_ = false;
    Present_Gate* gate_ = nullptr;
    // The pictures read ahead, by the name of the box that shows them.
    std::map<std::string, Stimulus_Pictures> pictures_;
};

// The key the core sees for a Qt key event: the typed character, else the Qt key code.
Key_Event To_Key_Event(const QKeyEvent& event);

}  // namespace kolt
