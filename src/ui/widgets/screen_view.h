// One view for every screen of the core: it builds a widget for each control (with the
// control's name as its objectName), places it by its twips scaled to the window, mirrors
// the control's state after every event, and hands every event to the screen. The screen's
// 4:3 layout is scaled whole into the window and centred; its own background fills the rest.
#pragma once

#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/key_rule.h"
#include "model/screen.h"
#include "ui/pictures/stimulus_pictures.h"
#include "ui/widgets/control_adapters.h"
#include "ui/widgets/present_gate.h"
#include "ui/widgets/window_manager_requests.h"

namespace kolt {

class Screen_View final : public QWidget, private Control_View {
    Q_OBJECT
  public:
    // Stimulus pictures are read ahead into `pictures`, which may outlive the view and serve
    // the next ones; without it the view keeps its own. Keys go to the screen through `keys`
    // (one rule for every screen of a run, so that a key held across a change of screens stays
    // held), or through a rule of the view's own.
    explicit Screen_View(Screen& screen, Stimulus_Pictures* pictures = nullptr,
                         Key_Rule* keys = nullptr);

    // Mirrors the screen's controls into the widgets.
    void Sync();
    Screen& Model() { return screen_; }
    QWidget* Widget_Of(const std::string& name) const;
    // Shows the view full screen, borderless, sized to the screen even without a window manager.
    void Show_Full_Screen();
    // Mirrors the controls at `which` (places in `state`, a state of this view's screen) into
    // their widgets, as Sync does the screen's own; nothing is painted.
    void Mirror(const Screen_State& state, const std::vector<std::size_t>& which);
    // Where the control, as it stands in a state of the screen, lies in the view: the area its
    // widget is placed in and clipped to.
    QRect Area_Of(const Control& control) const;
    // How often the window was exposed (shown again after the window system hid it).
    int Exposures() const { return exposures_; }
    // Mirrors the screen's controls and paints what changed at once, handing the frame to the
    // display server; `hold` runs once it is drawn, before it is handed over.
    void Paint_Now(const std::function<void()>& hold);
    // Called (from the event loop) when a screen shown without holding the participant comes to
    // hold it: the instruction screen once prepared for the participant.
    void On_Holding_Participant(std::function<void()> call) { holding_call_ = std::move(call); }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* Make_Widget(const Control& control);
    void Place(const Control& control, QWidget* widget);
    void Sync_Control(const Control& control, QWidget* widget);
    QWidget* Parent_For(const Control& control);
    // What the controls' adapters reach of the view.
    void Clicked(const std::string& name) override;
    void Edited(const std::string& name, const std::string& text, bool mirror) override;
    bool Mirroring() const override { return syncing_; }
    QFont Font_Of(const Control& control) const override;
    Stimulus_Pictures& Pictures_Ahead() override { return *pictures_; }
    // Pixels a twip: the layout fits the window whole.
    double Scale() const;
    void Place_Layout();
    void After_Event();

    Screen& screen_;
    Key_Rule own_keys_;
    Key_Rule& keys_;
    // The layout's area of the window, parent of every control outside a frame. It clips what
    // lies beyond the layout (a title flying in), so the margins show the background alone.
    QWidget* layout_;
    std::map<std::string, QWidget*> widgets_;
    // What each widget was last made to show, and at which scale.
    std::map<const QWidget*, Control> mirrored_;
    double mirrored_scale_ = 0;
    void Forget_Mirrored(const std::string& name);
    bool syncing_ = false;
    Present_Gate* gate_ = nullptr;
    // Once the screen holds the participant, the window is kept on top and on every desktop,
    // and shown again whenever the window manager iconifies, hides or unmaps it ("show
    // desktop"), or keeps it on a desktop other than the one shown; on every desktop is asked
    // for again whenever the window manager drops it (a move to the desktop shown).
    void Hold_Participant();
    void Keep_On_Every_Desktop_Soon();
    void Show_Again_Soon();
    void Show_Again();
    void Keep_On_Every_Desktop_Again();
    bool every_desktop_asked_again_ = false;
    // The keyboard is back: the keys down now, as the X server has them, go to the key rule.
    void Keys_Back();
    bool holding_ = false;
    std::function<void()> holding_call_;
    bool showing_again_ = false;
    int exposures_ = 0;
    // The window manager has kept the window on every desktop when asked: it is never moved to
    // the desktop shown instead.
    bool every_desktop_seen_ = false;
    void Desktop_Changed();
    // The pictures read ahead: the view's own, or those it was given.
    Stimulus_Pictures own_pictures_;
    Stimulus_Pictures* pictures_;
    std::unique_ptr<X_Window_Watch> watch_;
};

// The key the core sees for a Qt key event: the typed character, else the Qt key code; the
// physical key (on X11 the key code), its time and Qt's repeat mark.
Key_Event To_Key_Event(const QKeyEvent& event);

}  // namespace kolt
