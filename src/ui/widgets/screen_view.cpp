#include "ui/widgets/screen_view.h"

#include <xcb/xcb.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kolt {
namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The key codes of the keys down now, as the X server has them; none off X11.
std::optional<std::vector<std::uint32_t>> X_Keys_Down() {
    if (QGuiApplication::platformName() != "xcb") return std::nullopt;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return std::nullopt;
    xcb_query_keymap_reply_t* keymap =
        xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr);
    if (!keymap) return std::nullopt;
    std::vector<std::uint32_t> codes;
    for (std::uint32_t code = 0; code < 256; ++code)
        if (keymap->keys[code / 8] & (1u << (code % 8))) codes.push_back(code);
    std::free(keymap);
    return codes;
}

}  // namespace

Key_Event To_Key_Event(const QKeyEvent& event) {
    Key_Event key;
    // The character typed, a control character included (Enter, Escape, Control with a
    // letter): Control with 'd' types no 'd'. A key that types none gives its key code.
    const QString text = event.text();
    key.Key = text.isEmpty() ? event.key() : text.at(0).unicode();
    key.Has_Text = !text.isEmpty();
    key.Auto_Repeat = event.isAutoRepeat();
    // 0 is no time. On X11 it is the server's millisecond time, which runs on the monotonic clock.
    if (event.timestamp() != 0) key.Time_Ms = static_cast<std::uint32_t>(event.timestamp());
    key.Code = event.nativeScanCode();
    return key;
}

Screen_View::Screen_View(Screen& screen, Stimulus_Pictures* pictures, Key_Rule* keys)
    : screen_(screen),
      keys_(keys ? *keys : own_keys_),
      layout_(new QWidget(this)),
      pictures_(pictures ? pictures : &own_pictures_) {
    setObjectName(Q(screen.Name()));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette p = palette();
    if (screen.Background() >= 0)
        p.setColor(QPalette::Window, QColor(Css_Colour(screen.Background())));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(Css_Colour(Disabled_Text)));
    setPalette(p);
    layout_->setFocusPolicy(Qt::NoFocus);
    // Frames first, so the controls they hold have their parent.
    for (const auto& c : screen_.Controls())
        if (c.Kind == Control_Kind::Frame) widgets_[c.Name] = Make_Widget(c);
    for (const auto& c : screen_.Controls())
        if (c.Kind != Control_Kind::Frame) widgets_[c.Name] = Make_Widget(c);
    // A screen with a key sink takes every key at the window: no child may take the focus,
    // not even a button that the screen enables.
    const auto& controls = screen_.Controls();
    if (std::any_of(controls.begin(), controls.end(),
                    [](const Control& c) { return c.Takes_Keys; }))
        for (auto& [name, widget] : widgets_) widget->setFocusPolicy(Qt::NoFocus);
    resize(1024, 768);
    Sync();
    // A long handler (the sequence set-up) shows its progress: the view mirrors the screen and
    // lets paint events run, at most every 15 ms so that frequent reports cost little. Input
    // stays queued until the handler ends, so no other button runs in the middle of it. The
    // screen may outlive this view, hence the guarded pointer.
    QPointer<Screen_View> self(this);
    auto since_repaint = std::make_shared<QElapsedTimer>();
    screen_.On_Process_Events([self, since_repaint] {
        if (!self) return;
        if (since_repaint->isValid() && since_repaint->elapsed() < 15) return;
        self->Sync();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        since_repaint->start();
    });
    gate_ = new Present_Gate(this);
    gate_->setGeometry(rect());
    gate_->raise();
    // What Qt does not tell, or tells late: a change of desktops, and a short loss of the keyboard.
    watch_ = std::make_unique<X_Window_Watch>(
        *this, X_Window_Watch::Calls{.Desktop_Changed = [this] { Desktop_Changed(); },
                                     .Keyboard_Lost = [this] { keys_.Keyboard_Lost(); },
                                     .Keyboard_Back = [this] { Keys_Back(); }});
}

void Screen_View::Paint_Now(const std::function<void()>& hold) {
    Sync();
    gate_->Arm(hold);
    // Paints what changed, and hands it to the display server, now rather than from the event
    // loop.
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(this, &request);
    gate_->Arm({});
}

double Screen_View::Scale() const {
    return std::min(static_cast<double>(width()) / Screen_Width_Twips,
                    static_cast<double>(height()) / Screen_Height_Twips);
}

void Screen_View::Place_Layout() {
    const double s = Scale();
    const int w = static_cast<int>(std::lround(Screen_Width_Twips * s));
    const int h = static_cast<int>(std::lround(Screen_Height_Twips * s));
    layout_->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

QWidget* Screen_View::Widget_Of(const std::string& name) const {
    const auto it = widgets_.find(name);
    return it == widgets_.end() ? nullptr : it->second;
}

QWidget* Screen_View::Parent_For(const Control& control) {
    if (!control.Container.empty())
        if (QWidget* w = Widget_Of(control.Container)) return w;
    return layout_;
}

QWidget* Screen_View::Make_Widget(const Control& c) {
    QWidget* w = Adapter_For(c.Kind).Make(c, Parent_For(c), *this);
    w->setObjectName(Q(c.Name));
    return w;
}

QFont Screen_View::Font_Of(const Control& c) const {
    QFont font(Q(c.Text_Font.Family));
    // 20 twips a point; the scale gives pixels a twip. Rounded down: a text never takes more
    // room than the layout's scale gives it, where a larger size could wrap onto a line that
    // its label has no height for.
    font.setPixelSize(
        std::max(6, static_cast<int>(std::floor(c.Text_Font.Points * 20.0 * Scale()))));
    font.setBold(c.Text_Font.Bold);
    font.setItalic(c.Text_Font.Italic);
    return font;
}

void Screen_View::Place(const Control& c, QWidget* w) {
    const double s = Scale();
    w->setGeometry(static_cast<int>(std::lround(c.Place.Left * s)),
                   static_cast<int>(std::lround(c.Place.Top * s)),
                   std::max(1, static_cast<int>(std::lround(c.Place.Width * s))),
                   std::max(1, static_cast<int>(std::lround(c.Place.Height * s))));
    // A caption that does not wrap by itself takes its font from Show_Caption.
    if (!Adapter_For(c.Kind).Fits_Caption(c)) w->setFont(Font_Of(c));
}

void Screen_View::Sync_Control(const Control& c, QWidget* w) {
    // A control mirrored as it stands, at this scale, is left alone: setting a label's text or
    // indent again repaints it, and a held key's repeats would repaint the view's labels at
    // every repeat, a 3840x2160 view's for milliseconds each.
    const double scale = Scale();
    if (scale != mirrored_scale_) {
        mirrored_.clear();
        mirrored_scale_ = scale;
    }
    const auto [was, fresh] = mirrored_.try_emplace(w, c);
    if (!fresh) {
        if (was->second == c) return;
        was->second = c;
    }
    Place(c, w);
    w->setVisible(c.Visible);
    w->setEnabled(c.Enabled);
    Adapter_For(c.Kind).Mirror(c, w, *this);
}

void Screen_View::Mirror(const Screen_State& state, const std::vector<std::size_t>& which) {
    syncing_ = true;
    for (const std::size_t k : which)
        if (QWidget* w = Widget_Of(state.Controls.at(k).Name)) Sync_Control(state.Controls[k], w);
    syncing_ = false;
}

QRect Screen_View::Area_Of(const Control& c) const {
    const double s = Scale();
    const QRect placed(static_cast<int>(std::lround(c.Place.Left * s)),
                       static_cast<int>(std::lround(c.Place.Top * s)),
                       std::max(1, static_cast<int>(std::lround(c.Place.Width * s))),
                       std::max(1, static_cast<int>(std::lround(c.Place.Height * s))));
    const QWidget* container = c.Container.empty() ? nullptr : Widget_Of(c.Container);
    const QWidget* parent = container ? container : layout_;
    return placed.translated(parent->mapTo(this, QPoint(0, 0))) &
           QRect(parent->mapTo(this, QPoint(0, 0)), parent->size());
}

void Screen_View::Clicked(const std::string& name) {
    // The widget changed itself (a box checked): mirrored again, whatever the screen makes of it.
    Forget_Mirrored(name);
    screen_.Click(name);
    After_Event();
}

void Screen_View::Edited(const std::string& name, const std::string& text, bool mirror) {
    Forget_Mirrored(name);
    screen_.Edit_Text(name, text);
    if (mirror) After_Event();
}

void Screen_View::Forget_Mirrored(const std::string& name) {
    if (QWidget* w = Widget_Of(name)) mirrored_.erase(w);
}

void Screen_View::Sync() {
    syncing_ = true;
    Place_Layout();
    for (const auto& c : screen_.Controls())
        if (QWidget* w = Widget_Of(c.Name)) Sync_Control(c, w);
    syncing_ = false;
    if (!holding_ && screen_.Holds_Participant()) Hold_Participant();
}

void Screen_View::Hold_Participant() {
    holding_ = true;
    // Above every other window. Told to the window directly: a widget given new window flags
    // hides its window, and the participant's screen must not go away for a moment.
    const Qt::WindowFlags flags = windowFlags() | Qt::WindowStaysOnTopHint;
    overrideWindowFlags(flags);
    if (QWindow* window = windowHandle()) {
        window->setFlags(flags);
        window->installEventFilter(this);
    }
    if (!isVisible()) return;
    Keep_On_Every_Desktop_Soon();
    // A screen shown before it held the participant.
    if (holding_call_) QTimer::singleShot(0, this, holding_call_);
}

void Screen_View::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Every view counts its window's exposures; one that holds the participant also answers
    // its loss.
    if (windowHandle()) windowHandle()->installEventFilter(this);
    if (holding_ && windowHandle()) Keep_On_Every_Desktop_Soon();
}

void Screen_View::Keep_On_Every_Desktop_Soon() {
    // Once the window is mapped: the window manager takes requests only for the windows it
    // manages.
    QTimer::singleShot(0, this, [this] {
        if (isVisible() && windowHandle())
            Ask_Window_Manager_To_Keep_On_Every_Desktop(*windowHandle());
    });
}

void Screen_View::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Keys released while another window has the keyboard are released unseen: the key rule
    // learns which of the keys held then are down still when the keyboard comes back.
    if (event->type() == QEvent::ActivationChange && isVisible()) {
        if (!isActiveWindow())
            keys_.Keyboard_Lost();
        else
            Keys_Back();
    }
    if (holding_ && event->type() == QEvent::WindowStateChange && isMinimized()) Show_Again_Soon();
}

void Screen_View::Desktop_Changed() {
    if (!holding_) return;
    if (!every_desktop_seen_ && windowHandle() && On_Every_Desktop(*windowHandle()))
        every_desktop_seen_ = true;
    Show_Again_Soon();
}

void Screen_View::Keys_Back() {
    if (const auto down = X_Keys_Down()) keys_.Keyboard_Back(*down);
}

// The window manager unmapped the window (iconified it, or hid it to show the desktop): the
// window loses its exposure without being hidden by the program.
bool Screen_View::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed())
        ++exposures_;
    if (holding_ && watched == windowHandle() && event->type() == QEvent::Expose &&
        !windowHandle()->isExposed())
        Show_Again_Soon();
    return QWidget::eventFilter(watched, event);
}

void Screen_View::Show_Again_Soon() {
    if (showing_again_) return;
    showing_again_ = true;
    // Not inside the window system's event: the window's state is settled once it is handled.
    QTimer::singleShot(0, this, [this] {
        showing_again_ = false;
        Show_Again();
    });
}

void Screen_View::Show_Again() {
    // A view the program hid (the next screen took its place) stays hidden.
    if (!isVisible() || !windowHandle()) return;
    if (!isMinimized() && windowHandle()->isExposed() && !On_Another_Desktop(*windowHandle())) {
        Keep_On_Every_Desktop_Again();
        return;
    }
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowFullScreen);
    Ask_Window_Manager_To_Show(*windowHandle(), !every_desktop_seen_);
    raise();
    activateWindow();
}

void Screen_View::Keep_On_Every_Desktop_Again() {
    // Shown, but not on every desktop: a window manager drops that when the window is moved to
    // the desktop shown, and the next switch of desktops would hide the window. Asked again once
    // each time it is dropped, so that a window manager that does not keep windows on every
    // desktop, and answers the request with a change of the window's desktop, is not asked over
    // and over.
    if (On_Every_Desktop(*windowHandle())) {
        every_desktop_asked_again_ = false;
        return;
    }
    if (std::exchange(every_desktop_asked_again_, true)) return;
    Ask_Window_Manager_To_Keep_On_Every_Desktop(*windowHandle());
}

void Screen_View::After_Event() {
    Sync();
}

void Screen_View::Show_Full_Screen() {
    // Without a window manager a full-screen request does not resize the window.
    if (QScreen* screen = QGuiApplication::primaryScreen()) setGeometry(screen->geometry());
    showFullScreen();
    raise();
    activateWindow();
    setFocus();
}

void Screen_View::keyPressEvent(QKeyEvent* event) {
    // A modifier, Caps Lock, an arrow or a function key alone types no character: the screen
    // never sees its press. A held key's repeats reach it marked as such.
    Hand_Key_Press(screen_, keys_, To_Key_Event(*event));
    After_Event();
}

void Screen_View::keyReleaseEvent(QKeyEvent* event) {
    Hand_Key_Release(screen_, keys_, To_Key_Event(*event));
    After_Event();
}

void Screen_View::closeEvent(QCloseEvent* event) {
    if (screen_.Close_Requested())
        event->accept();
    else
        event->ignore();
}

void Screen_View::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (gate_) gate_->setGeometry(rect());
    Sync();
}

}  // namespace kolt
