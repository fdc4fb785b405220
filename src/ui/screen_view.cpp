#include "ui/screen_view.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QTextEdit>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>

#include "ui/pictures.h"
#include "ui/rich_text_box.h"
#include "ui/stimulus_pictures.h"

namespace kolt {
namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

QString Css_Colour(std::int32_t rgb) {
    return QString("#%1").arg(static_cast<unsigned>(rgb) & 0xFFFFFFu, 6, 16, QChar('0'));
}

// Disabled captions in dark grey, as the classic desktop draws them on its grey face: the
// style's own light grey cannot be read there.
constexpr std::int32_t Disabled_Text = 0x808080;

Qt::Alignment Alignment(Text_Align align) {
    switch (align) {
        case Text_Align::Centre:
            return Qt::AlignHCenter | Qt::AlignVCenter;
        case Text_Align::Right:
            return Qt::AlignRight | Qt::AlignVCenter;
        case Text_Align::Left:
            break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

// The width of a line as it is drawn, whole pixels taken up.
int Drawn_Width(const QFontMetrics& metrics, const QString& line) {
    return metrics.size(Qt::TextSingleLine, line).width();
}

// A caption broken between words into lines as wide as its room.
QStringList Lines(const QString& text, const QFontMetrics& metrics, int width) {
    QStringList lines;
    QString line;
    for (const QString& word : text.split(' ', Qt::SkipEmptyParts)) {
        const QString longer = line.isEmpty() ? word : line + ' ' + word;
        if (!line.isEmpty() && Drawn_Width(metrics, longer) > width) {
            lines << line;
            line = word;
        } else {
            line = longer;
        }
    }
    lines << line;
    return lines;
}

struct Fitted_Caption {
    QString Text;
    QFont Font;
};

// Buttons, option buttons and check boxes draw their caption as given, on one line: a caption
// wider than its room is broken into the lines that the room's height holds (a room of no
// height holds one), and where even that does not show it whole, it takes the largest smaller
// font that does.
Fitted_Caption Fit_Caption(const QString& text, QFont font, QSize room) {
    constexpr int Smallest_Pixels = 6;
    for (;;) {
        const QFontMetrics metrics(font);
        const QStringList lines = Lines(text, metrics, room.width());
        const auto wider = [&](const QString& line) {
            return Drawn_Width(metrics, line) > room.width();
        };
        const int height =
            static_cast<int>(lines.size() - 1) * metrics.lineSpacing() + metrics.height();
        const bool whole = std::none_of(lines.begin(), lines.end(), wider) &&
                           (lines.size() == 1 || height <= room.height());
        if (whole || font.pixelSize() <= Smallest_Pixels) return {lines.join('\n'), font};
        font.setPixelSize(font.pixelSize() - 1);
    }
}

}  // namespace

Key_Event To_Key_Event(const QKeyEvent& event) {
    Key_Event key;
    // The character typed, a control character included (Enter, Escape, Control with a
    // letter): Control with 'd' types no 'd'. A key that types none gives its key code.
    const QString text = event.text();
    key.Key = text.isEmpty() ? event.key() : text.at(0).unicode();
    key.Auto_Repeat = event.isAutoRepeat();
    // 0 is no time. On X11 it is the server's millisecond time, which runs on the monotonic clock.
    if (event.timestamp() != 0) key.Time_Ms = static_cast<std::uint32_t>(event.timestamp());
    return key;
}

Screen_View::Screen_View(Screen& screen, QWidget* parent)
    : QWidget(parent), screen_(screen), layout_(new QWidget(this)) {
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
    QWidget* parent = Parent_For(c);
    QWidget* w = nullptr;
    const std::string name = c.Name;
    switch (c.Kind) {
        case Control_Kind::Label: {
            auto* label = new QLabel(parent);
            w = label;
            break;
        }
        case Control_Kind::Text_Box:
        case Control_Kind::Password_Box: {
            auto* edit = new QLineEdit(parent);
            if (c.Kind == Control_Kind::Password_Box) edit->setEchoMode(QLineEdit::Password);
            connect(edit, &QLineEdit::textEdited, this, [this, name](const QString& text) {
                screen_.Edit_Text(name, text.toStdString());
                After_Event();
            });
            w = edit;
            break;
        }
        case Control_Kind::Button:
        case Control_Kind::Picture_Button: {
            auto* button = new QPushButton(parent);
            if (c.Kind == Control_Kind::Picture_Button) button->setFlat(true);
            connect(button, &QPushButton::clicked, this, [this, name] {
                screen_.Click(name);
                After_Event();
            });
            w = button;
            break;
        }
        case Control_Kind::Option_Button: {
            auto* radio = new QRadioButton(parent);
            radio->setAutoExclusive(false);  // the screen keeps the groups
            connect(radio, &QRadioButton::clicked, this, [this, name] {
                screen_.Click(name);
                After_Event();
            });
            w = radio;
            break;
        }
        case Control_Kind::Check_Box: {
            auto* check = new QCheckBox(parent);
            connect(check, &QCheckBox::clicked, this, [this, name] {
                screen_.Click(name);
                After_Event();
            });
            w = check;
            break;
        }
        case Control_Kind::Combo_Box: {
            auto* combo = new QComboBox(parent);
            combo->setEditable(true);
            combo->setInsertPolicy(QComboBox::NoInsert);
            connect(combo, &QComboBox::currentTextChanged, this, [this, name](const QString& text) {
                if (syncing_) return;
                screen_.Edit_Text(name, text.toStdString());
                After_Event();
            });
            w = combo;
            break;
        }
        case Control_Kind::Frame: {
            w = new QGroupBox(parent);
            break;
        }
        case Control_Kind::Picture_Box:
        case Control_Kind::Shape: {
            auto* label = new QLabel(parent);
            label->setScaledContents(c.Stretch);
            w = label;
            break;
        }
        case Control_Kind::Rich_Text_Box: {
            auto* text = new Rich_Text_Box(parent);
            connect(text, &QTextEdit::textChanged, this, [this, name, text] {
                if (syncing_) return;
                const std::string now = text->toPlainText().toStdString();
                text->Typed(now);
                screen_.Edit_Text(name, now);
            });
            w = text;
            break;
        }
        case Control_Kind::Progress_Bar: {
            w = new QProgressBar(parent);
            break;
        }
    }
    w->setObjectName(Q(c.Name));
    // Keys of the participant's screens reach the screen, never a focused child.
    if (c.Kind == Control_Kind::Label || c.Kind == Control_Kind::Picture_Box ||
        c.Kind == Control_Kind::Shape || c.Kind == Control_Kind::Frame ||
        c.Kind == Control_Kind::Progress_Bar)
        w->setFocusPolicy(Qt::NoFocus);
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
    const bool fitted = c.Kind == Control_Kind::Button || c.Kind == Control_Kind::Picture_Button ||
                        c.Kind == Control_Kind::Option_Button ||
                        c.Kind == Control_Kind::Check_Box ||
                        (c.Kind == Control_Kind::Label && !c.Word_Wrap);
    if (!fitted) w->setFont(Font_Of(c));
}

void Screen_View::Show_Caption(const Control& c, QWidget* w, QSize room) {
    const QFont font = Font_Of(c);
    const QString text = Q(c.Text);
    // Fitting measures text: only when the caption, its font or its room changed.
    const QString fitted_for = text + '\n' + font.toString() + '\n' +
                               QString::number(room.width()) + 'x' + QString::number(room.height());
    if (w->property("kolt_fitted_for").toString() == fitted_for) return;
    w->setProperty("kolt_fitted_for", fitted_for);
    const Fitted_Caption fitted = Fit_Caption(text, font, room);
    w->setFont(fitted.Font);
    if (auto* button = qobject_cast<QAbstractButton*>(w)) button->setText(fitted.Text);
}

void Screen_View::Show_Caption(const Control& c, QAbstractButton* button, QStyle::SubElement room) {
    QStyleOptionButton option;
    option.initFrom(button);
    Show_Caption(c, button, button->style()->subElementRect(room, &option, button).size());
}

void Screen_View::Sync_Control(const Control& c, QWidget* w) {
    Place(c, w);
    w->setVisible(c.Visible);
    w->setEnabled(c.Enabled);
    QString style;
    if (c.Fore_Colour >= 0) style += "color:" + Css_Colour(c.Fore_Colour) + ";";
    if (c.Back_Colour >= 0) style += "background-color:" + Css_Colour(c.Back_Colour) + ";";
    if (c.Bordered) style += "border:1px solid black;";
    if (c.Kind == Control_Kind::Password_Box) style += "lineedit-password-character:42;";  // '*'
    // A button drawn in its own colour has a flat face of that colour in a raised bevel. (A
    // style sheet takes no disabled colours from the palette.)
    if (c.Kind == Control_Kind::Button && c.Back_Colour >= 0)
        style = "QPushButton{" + style + "border:2px outset " + Css_Colour(c.Back_Colour) +
                ";}QPushButton:pressed{border-style:inset;}QPushButton:disabled{color:" +
                Css_Colour(Disabled_Text) + ";}";

    if (w->styleSheet() != style && c.Kind != Control_Kind::Frame) w->setStyleSheet(style);
    const QString text = Q(c.Text);
    switch (c.Kind) {
        case Control_Kind::Label: {
            auto* label = static_cast<QLabel*>(w);
            // A label that does not wrap shows its line whole, in a smaller font if need be.
            if (!c.Word_Wrap) Show_Caption(c, label, {label->contentsRect().width(), 0});
            label->setText(text);
            label->setWordWrap(c.Word_Wrap);
            label->setIndent(0);  // a bordered label would indent its text by half an 'x'

            // A label's text starts at its top, as a caption does.
            label->setAlignment((Alignment(c.Align) & Qt::AlignHorizontal_Mask) | Qt::AlignTop);
            break;
        }
        case Control_Kind::Text_Box:
        case Control_Kind::Password_Box: {
            auto* edit = static_cast<QLineEdit*>(w);
            // The limit bounds typing only: a longer text the program puts in (Load File) is
            // shown whole, as the screen holds it.
            const int length = static_cast<int>(text.size());
            edit->setMaxLength(c.Max_Length > 0 ? std::max(c.Max_Length, length) : 32767);
            edit->setAlignment(Alignment(c.Align));
            if (edit->text() != text) edit->setText(text);
            break;
        }
        case Control_Kind::Button:
        case Control_Kind::Picture_Button: {
            auto* button = static_cast<QPushButton*>(w);
            Show_Caption(c, button, QStyle::SE_PushButtonContents);
            if (c.Kind == Control_Kind::Picture_Button && !c.Picture_Path.empty()) {
                const QString path = Q(c.Picture_Path);
                if (button->property("kolt_picture").toString() != path) {
                    button->setProperty("kolt_picture", path);
                    button->setProperty("kolt_pixmap", Bounded_Picture(path));
                }
                // The picture is stretched to the button as it grows.
                const QPixmap picture = button->property("kolt_pixmap").value<QPixmap>();
                if (!picture.isNull())
                    button->setIcon(QIcon(picture.scaled(button->size(), Qt::IgnoreAspectRatio,
                                                         Qt::SmoothTransformation)));
                button->setIconSize(button->size());
            }
            break;
        }
        case Control_Kind::Option_Button: {
            auto* radio = static_cast<QRadioButton*>(w);
            Show_Caption(c, radio, QStyle::SE_RadioButtonContents);
            radio->setChecked(c.Checked);
            break;
        }
        case Control_Kind::Check_Box: {
            auto* check = static_cast<QCheckBox*>(w);
            Show_Caption(c, check, QStyle::SE_CheckBoxContents);
            check->setChecked(c.Checked);
            break;
        }
        case Control_Kind::Combo_Box: {
            auto* combo = static_cast<QComboBox*>(w);
            if (combo->count() != static_cast<int>(c.Items.size())) {
                combo->clear();
                for (const auto& item : c.Items) combo->addItem(Q(item));
            }
            if (combo->currentText() != text) combo->setCurrentText(text);
            break;
        }
        case Control_Kind::Frame: {
            auto* frame = static_cast<QGroupBox*>(w);
            frame->setTitle(text);
            // Selected by name: a plain style sheet would reach every control inside the frame.
            QString frame_style;
            if (c.Back_Colour >= 0 || !c.Bordered) {
                const QString id = "QGroupBox#" + Q(c.Name);
                const QString back =
                    c.Back_Colour >= 0 ? "background-color:" + Css_Colour(c.Back_Colour) + ";" : "";
                frame_style = id + "{" + back +
                              (c.Bordered ? "border:1px solid #808080;" : "border:none;") +
                              (text.isEmpty() ? "" : "padding-top:1.2em;") + "}" + id +
                              "::title{subcontrol-origin:padding;subcontrol-position:top "
                              "left;left:6px;top:2px;" +
                              back + "}";
            }
            if (frame->styleSheet() != frame_style) frame->setStyleSheet(frame_style);
            break;
        }
        case Control_Kind::Picture_Box:
        case Control_Kind::Shape: {
            auto* label = static_cast<QLabel*>(w);
            label->setScaledContents(c.Stretch);
            const QString path = Q(c.Picture_Path);
            // Pictures named ahead were read when the screen was shown: a timed frame never
            // waits for one. Sized for the box, they are read again if the box changes size.
            std::optional<QPixmap> ahead;
            QString shown = path;
            if (!c.Pictures_Ahead.empty()) {
                const QSize size = c.Stretch ? label->contentsRect().size() : QSize();
                Stimulus_Pictures& pictures = pictures_[c.Name];
                pictures.Read_Ahead(c.Pictures_Ahead, size);
                ahead = pictures.Find(path);
                if (ahead) shown += QString("@%1x%2").arg(size.width()).arg(size.height());
            }
            if (label->property("kolt_picture").toString() != shown) {
                label->setProperty("kolt_picture", shown);
                // A missing or broken file shows nothing.
                label->setPixmap(ahead ? *ahead : Bounded_Picture(path));
            }
            if (!c.Text.empty() || c.Kind == Control_Kind::Picture_Box) {
                label->setText(text);
                label->setAlignment(Alignment(c.Align));
            }
            break;
        }
        case Control_Kind::Rich_Text_Box: {
            static_cast<Rich_Text_Box*>(w)->Show_Text(c.Text, c.Rich_Text);
            break;
        }
        case Control_Kind::Progress_Bar: {
            auto* bar = static_cast<QProgressBar*>(w);
            bar->setRange(0, c.Maximum);
            bar->setValue(c.Value);
            bar->setTextVisible(false);
            break;
        }
    }
}

void Screen_View::Sync() {
    syncing_ = true;
    Place_Layout();
    for (const auto& c : screen_.Controls())
        if (QWidget* w = Widget_Of(c.Name)) Sync_Control(c, w);
    syncing_ = false;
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
    // A key press is a key that types a character. A modifier, Caps Lock, an arrow or a
    // function key alone types none: on a block screen it must not count as a response.
    if (!event->text().isEmpty()) screen_.Key_Press(To_Key_Event(*event));
    After_Event();
}

void Screen_View::keyReleaseEvent(QKeyEvent* event) {
    screen_.Key_Release(To_Key_Event(*event));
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

Present_Gate::Present_Gate(QWidget* view) : QWidget(view) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void Present_Gate::paintEvent(QPaintEvent* event) {
    (void)event;
    if (hold_) std::exchange(hold_, {})();
}

}  // namespace kolt
