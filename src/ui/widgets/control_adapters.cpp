#include "ui/widgets/control_adapters.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>
#include <memory>
#include <optional>

#include "ui/pictures/pictures.h"
#include "ui/widgets/rich_text_box.h"

namespace kolt {
namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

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

// Shows a caption whole in its room.
void Show_Caption(const Control& c, QWidget* w, QSize room, const Control_View& view) {
    const QFont font = view.Font_Of(c);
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

// A button's caption, in the room its style gives it.
void Show_Caption(const Control& c, QAbstractButton* button, QStyle::SubElement room,
                  const Control_View& view) {
    QStyleOptionButton option;
    option.initFrom(button);
    Show_Caption(c, button, button->style()->subElementRect(room, &option, button).size(), view);
}

QString Plain_Style(const Control& c) {
    QString style;
    if (c.Fore_Colour >= 0) style += "color:" + Css_Colour(c.Fore_Colour) + ";";
    if (c.Back_Colour >= 0) style += "background-color:" + Css_Colour(c.Back_Colour) + ";";
    if (c.Bordered) style += "border:1px solid black;";
    return style;
}

void Set_Style(QWidget* w, const QString& style) {
    if (w->styleSheet() != style) w->setStyleSheet(style);
}

void Lead_Clicks(QAbstractButton* button, const Control& c, Control_View& view) {
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [&view, name = c.Name] { view.Clicked(name); });
}

// Keys of the participant's screens reach the screen, never a focused child.
template <typename W>
W* Without_Focus(W* w) {
    w->setFocusPolicy(Qt::NoFocus);
    return w;
}

class Label_Adapter final : public Control_Adapter {
  public:
    QWidget* Make(const Control&, QWidget* parent, Control_View&) const override {
        return Without_Focus(new QLabel(parent));
    }
    void Mirror(const Control& c, QWidget* w, Control_View& view) const override {
        Set_Style(w, Plain_Style(c));
        auto* label = static_cast<QLabel*>(w);
        // A label that does not wrap shows its line whole, in a smaller font if need be.
        if (!c.Word_Wrap) Show_Caption(c, label, {label->contentsRect().width(), 0}, view);
        label->setText(Q(c.Text));
        label->setWordWrap(c.Word_Wrap);
        label->setIndent(0);  // a bordered label would indent its text by half an 'x'
        // A label's text starts at its top, as a caption does.
        label->setAlignment((Alignment(c.Align) & Qt::AlignHorizontal_Mask) | Qt::AlignTop);
    }
    bool Fits_Caption(const Control& c) const override { return !c.Word_Wrap; }
};

class Text_Box_Adapter final : public Control_Adapter {
  public:
    QWidget* Make(const Control& c, QWidget* parent, Control_View& view) const override {
        auto* edit = new QLineEdit(parent);
        if (c.Kind == Control_Kind::Password_Box) edit->setEchoMode(QLineEdit::Password);
        QObject::connect(edit, &QLineEdit::textEdited, edit,
                         [&view, name = c.Name](const QString& text) {
                             view.Edited(name, text.toStdString(), true);
                         });
        return edit;
    }
    void Mirror(const Control& c, QWidget* w, Control_View&) const override {
        QString style = Plain_Style(c);
        if (c.Kind == Control_Kind::Password_Box) style += "lineedit-password-character:42;";
        Set_Style(w, style);
        auto* edit = static_cast<QLineEdit*>(w);
        const QString text = Q(c.Text);
        // The limit bounds typing only: a longer text the program puts in (Load File) is
        // shown whole, as the screen holds it.
        const int length = static_cast<int>(text.size());
        edit->setMaxLength(c.Max_Length > 0 ? std::max(c.Max_Length, length) : 32767);
        edit->setAlignment(Alignment(c.Align));
        if (edit->text() != text) edit->setText(text);
    }
};

class Button_Adapter : public Control_Adapter {
  public:
    QWidget* Make(const Control& c, QWidget* parent, Control_View& view) const override {
        auto* button = new QPushButton(parent);
        Lead_Clicks(button, c, view);
        return button;
    }
    void Mirror(const Control& c, QWidget* w, Control_View& view) const override {
        QString style = Plain_Style(c);
        // A button drawn in its own colour has a flat face of that colour in a raised bevel.
        // (A style sheet takes no disabled colours from the palette.)
        if (c.Back_Colour >= 0)
            style = "QPushButton{" + style + "border:2px outset " + Css_Colour(c.Back_Colour) +
                    ";}QPushButton:pressed{border-style:inset;}QPushButton:disabled{color:" +
                    Css_Colour(Disabled_Text) + ";}";
        Set_Style(w, style);
        Show_Caption(c, static_cast<QPushButton*>(w), QStyle::SE_PushButtonContents, view);
    }
    bool Fits_Caption(const Control&) const override { return true; }
};

// A flat button that shows a picture stretched to its size as it grows.
class Picture_Button_Adapter final : public Button_Adapter {
  public:
    QWidget* Make(const Control& c, QWidget* parent, Control_View& view) const override {
        auto* button = static_cast<QPushButton*>(Button_Adapter::Make(c, parent, view));
        button->setFlat(true);
        return button;
    }
    void Mirror(const Control& c, QWidget* w, Control_View& view) const override {
        Set_Style(w, Plain_Style(c));
        auto* button = static_cast<QPushButton*>(w);
        Show_Caption(c, button, QStyle::SE_PushButtonContents, view);
        if (c.Picture_Path.empty()) return;
        const QString path = Q(c.Picture_Path);
        if (button->property("kolt_picture").toString() != path) {
            button->setProperty("kolt_picture", path);
            button->setProperty("kolt_pixmap", Bounded_Picture(path));
            button->setProperty("kolt_icon_size", QSize());
        }
        // Scaling a large picture smoothly takes long: it is scaled once for each size the
        // button takes, not at every mirroring (the start screen mirrors 64 times a second).
        if (button->property("kolt_icon_size").toSize() == button->size()) return;
        button->setProperty("kolt_icon_size", button->size());
        const QPixmap picture = button->property("kolt_pixmap").value<QPixmap>();
        if (!picture.isNull())
            button->setIcon(QIcon(
                picture.scaled(button->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
        button->setIconSize(button->size());
    }
};

// An option button or a check box: a caption beside a mark that shows the control's check.
template <typename Box, QStyle::SubElement Room>
class Checkable_Adapter final : public Control_Adapter {
  public:
    QWidget* Make(const Control& c, QWidget* parent, Control_View& view) const override {
        auto* box = new Box(parent);
        box->setAutoExclusive(false);  // the screen keeps the groups of option buttons
        Lead_Clicks(box, c, view);
        return box;
    }
    void Mirror(const Control& c, QWidget* w, Control_View& view) const override {
        Set_Style(w, Plain_Style(c));
        auto* box = static_cast<Box*>(w);
        Show_Caption(c, box, Room, view);
        box->setChecked(c.Checked);
    }
    bool Fits_Caption(const Control&) const override { return true; }
};

class Combo_Box_Adapter final : public Control_Adapter {
  public:
    QWidget* Make(const Control& c, QWidget* parent, Control_View& view) const override {
        auto* combo = new QComboBox(parent);
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        QObject::connect(combo, &QComboBox::currentTextChanged, combo,
                         [&view, name = c.Name](const QString& text) {
                             if (!view.Mirroring()) view.Edited(name, text.toStdString(), true);
                         });
        return combo;
    }
    void Mirror(const Control& c, QWidget* w, Control_View&) const override {
        Set_Style(w, Plain_Style(c));
        auto* combo = static_cast<QComboBox*>(w);
        if (combo->count() != static_cast<int>(c.Items.size())) {
            combo->clear();
            for (const auto& item : c.Items) combo->addItem(Q(item));
        }
        const QString text = Q(c.Text);
        if (combo->currentText() != text) combo->setCurrentText(text);
    }
};

class Frame_Adapter final : public Control_Adapter {
  public:
    QWidget* Make(const Control&, QWidget* parent, Control_View&) const override {
        return Without_Focus(new QGroupBox(parent));
    }
    void Mirror(const Control& c, QWidget* w, Control_View&) const override {
        auto* frame = static_cast<QGroupBox*>(w);
        const QString text = Q(c.Text);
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
        Set_Style(frame, frame_style);
    }
};

// A picture box or a shape: a label that shows a picture, and a picture box its text.
class Picture_Box_Adapter final : public Control_Adapter {
  public:
    QWidget* Make(const Control& c, QWidget* parent, Control_View&) const override {
        auto* label = new QLabel(parent);
        label->setScaledContents(c.Stretch);
        return Without_Focus(label);
    }
    void Mirror(const Control& c, QWidget* w, Control_View& view) const override {
        Set_Style(w, Plain_Style(c));
        auto* label = static_cast<QLabel*>(w);
        label->setScaledContents(c.Stretch);
        const QString path = Q(c.Picture_Path);
        // Pictures named ahead were read when the screen was shown: a timed frame never waits
        // for one. Sized for the box, they are read again if the box changes size.
        std::optional<QPixmap> ahead;
        QString shown = path;
        if (!c.Pictures_Ahead.empty()) {
            const QSize size = c.Stretch ? label->contentsRect().size() : QSize();
            Stimulus_Pictures& pictures = view.Pictures_Ahead();
            pictures.Read_Ahead(c.Pictures_Ahead, size);
            ahead = pictures.Find(path, size);
            if (ahead) shown += QString("@%1x%2").arg(size.width()).arg(size.height());
        }
        if (label->property("kolt_picture").toString() != shown) {
            label->setProperty("kolt_picture", shown);
            // A missing or broken file shows nothing.
            label->setPixmap(ahead ? *ahead : Bounded_Picture(path));
        }
        if (!c.Text.empty() || c.Kind == Control_Kind::Picture_Box) {
            label->setText(Q(c.Text));
            label->setAlignment(Alignment(c.Align));
        }
    }
};

class Rich_Text_Box_Adapter final : public Control_Adapter {
  public:
    QWidget* Make(const Control& c, QWidget* parent, Control_View& view) const override {
        auto* text = new Rich_Text_Box(parent);
        QObject::connect(text, &QTextEdit::textChanged, text, [&view, name = c.Name, text] {
            if (view.Mirroring()) return;
            const std::string now = text->toPlainText().toStdString();
            text->Typed(now);
            view.Edited(name, now, false);
        });
        return text;
    }
    void Mirror(const Control& c, QWidget* w, Control_View&) const override {
        Set_Style(w, Plain_Style(c));
        static_cast<Rich_Text_Box*>(w)->Show_Text(
            c.Text, c.Rich_Text,
            std::dynamic_pointer_cast<const Shown_Pictures>(c.Decoded_Pictures));
    }
};

class Progress_Bar_Adapter final : public Control_Adapter {
  public:
    QWidget* Make(const Control&, QWidget* parent, Control_View&) const override {
        return Without_Focus(new QProgressBar(parent));
    }
    void Mirror(const Control& c, QWidget* w, Control_View&) const override {
        Set_Style(w, Plain_Style(c));
        auto* bar = static_cast<QProgressBar*>(w);
        bar->setRange(0, c.Maximum);
        bar->setValue(c.Value);
        bar->setTextVisible(false);
    }
};

}  // namespace

QString Css_Colour(std::int32_t rgb) {
    return QString("#%1").arg(static_cast<unsigned>(rgb) & 0xFFFFFFu, 6, 16, QChar('0'));
}

const Control_Adapter& Adapter_For(Control_Kind kind) {
    static const Label_Adapter label;
    static const Text_Box_Adapter text_box;
    static const Button_Adapter button;
    static const Picture_Button_Adapter picture_button;
    static const Checkable_Adapter<QRadioButton, QStyle::SE_RadioButtonContents> option_button;
    static const Checkable_Adapter<QCheckBox, QStyle::SE_CheckBoxContents> check_box;
    static const Combo_Box_Adapter combo_box;
    static const Frame_Adapter frame;
    static const Picture_Box_Adapter picture_box;
    static const Rich_Text_Box_Adapter rich_text_box;
    static const Progress_Bar_Adapter progress_bar;
    switch (kind) {
        case Control_Kind::Label:
            return label;
        case Control_Kind::Text_Box:
        case Control_Kind::Password_Box:
            return text_box;
        case Control_Kind::Button:
            return button;
        case Control_Kind::Picture_Button:
            return picture_button;
        case Control_Kind::Option_Button:
            return option_button;
        case Control_Kind::Check_Box:
            return check_box;
        case Control_Kind::Combo_Box:
            return combo_box;
        case Control_Kind::Frame:
            return frame;
        case Control_Kind::Picture_Box:
        case Control_Kind::Shape:
            return picture_box;
        case Control_Kind::Rich_Text_Box:
            return rich_text_box;
        case Control_Kind::Progress_Bar:
            break;
    }
    return progress_bar;
}

}  // namespace kolt
