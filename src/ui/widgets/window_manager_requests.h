// What the program asks of an X11 window manager for a screen that holds the participant: to
// leave "show desktop", to keep the window on every desktop (or bring it to the one shown), to
// map (de-iconify) the window, make it full screen and above every other window, and give it the
// keys. Sent as a pager would send them, which window managers carry out without the checks they
// apply to a program's own requests. And what the X server tells of a window that Qt does not
// pass on, or passes on late.
#pragma once

#include <QAbstractNativeEventFilter>
#include <cstdint>
#include <functional>

class QWidget;
class QWindow;

namespace kolt {

// Does nothing where the program does not run on X11. With `follow`, a window kept on a desktop
// other than the one shown is first moved to the one shown: for a window manager that keeps every
// window on one desktop. Not asked of one that keeps windows on every desktop: openbox was seen
// to crash in runs where both requests went at once for a window that went away meanwhile; that
// they caused it was not shown.
void Ask_Window_Manager_To_Show(const QWindow& window, bool follow);
// Only the request to keep the window on every desktop, for a window just shown.
void Ask_Window_Manager_To_Keep_On_Every_Desktop(const QWindow& window);
// The window manager keeps the window on a desktop other than the one it shows (and so hides it,
// or moves it out of sight). False off X11 and where the window manager has no desktops.
bool On_Another_Desktop(const QWindow& window);
// The window manager keeps the window on every desktop.
bool On_Every_Desktop(const QWindow& window);

// Watches a view's window for what Qt does not tell, or tells late:
// - a change of the desktop shown, or of the window's desktop: a window manager hides a window
//   on a desktop other than the one shown, some without unmapping it;
// - the window's loss of the keyboard and its return, each as the X server reports it. Qt
//   reports a loss only once it has lasted 100 ms, so a key released during a shorter one (a grab
//   of the keyboard by another program, a window that takes the focus for a moment) would stay
//   down unseen.
// Watches nothing where the program does not run on X11.
class X_Window_Watch final : public QAbstractNativeEventFilter {
  public:
    struct Calls {
        std::function<void()> Desktop_Changed;
        std::function<void()> Keyboard_Lost;
        std::function<void()> Keyboard_Back;
    };
    // The view's window is the one it has whenever an event comes.
    X_Window_Watch(const QWidget& view, Calls calls);
    ~X_Window_Watch() override;
    X_Window_Watch(const X_Window_Watch&) = delete;
    X_Window_Watch& operator=(const X_Window_Watch&) = delete;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

  private:
    const QWidget& view_;
    Calls calls_;
    bool on_x11_ = false;
    std::uint32_t root_ = 0;
    std::uint32_t current_desktop_ = 0;
    std::uint32_t window_desktop_ = 0;
};

}  // namespace kolt
