#include "ui/rich_text_box.h"

#include "ui/bounded_document.h"

namespace kolt {

Rich_Text_Box::Rich_Text_Box(QWidget* parent) : QTextEdit(parent) {
    setDocument(new Bounded_Document(this));
    // What is pasted or dropped in is taken as plain text, as the screen keeps it: pasted HTML
    // would reach Qt's layout without the checks a loaded file passes.
    setAcceptRichText(false);
}

void Rich_Text_Box::Show_Text(const std::string& text, bool rich) {
    if (shown_ == text && shown_rich_ == rich) return;
    // The wrapping is chosen before the box lays the text out, since the box lays its text out
    // again whenever the wrapping changes. What HTML shows is known once it is read: it is
    // read into a document of its own, which then takes the place of the box's last one.
    // Nothing lays it out before the box takes it: a large text costs one layout, at the box's
    // width.
    const QString content = QString::fromStdString(text);
    Bounded_Document* next =
        rich ? Instruction_Document(content, true, font(), Document_Pictures_Mode::Decoded, this)
             : nullptr;
    document()->clear();
    setWordWrapMode(next ? next->defaultTextOption().wrapMode() : Instruction_Wrap(content));
    if (next)
        setDocument(next);  // the box deletes its last document, its own child
    else
        setPlainText(content);
    shown_ = text;
    shown_rich_ = rich;
}

}  // namespace kolt
