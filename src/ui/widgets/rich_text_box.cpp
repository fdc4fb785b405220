#include "ui/widgets/rich_text_box.h"

#include "ui/widgets/bounded_document.h"

namespace kolt {

Rich_Text_Box::Rich_Text_Box(QWidget* parent, Document_Pictures_Mode pictures)
    : QTextEdit(parent), pictures_(pictures) {
    setDocument(new Bounded_Document(this, pictures_));
    // What is pasted or dropped in is taken as plain text, as the screen keeps it: pasted HTML
    // would reach Qt's layout without the checks a loaded file passes.
    setAcceptRichText(false);
}

void Rich_Text_Box::Show_Text(const std::string& text, bool rich,
                              std::shared_ptr<const Shown_Pictures> pictures) {
    // A text loaded again after its pictures changed has new pictures.
    if (shown_ == text && shown_rich_ == rich && pictures == shown_pictures_) return;
    // The text is read into a document of its own, which then takes the place of the box's
    // last one: nothing lays it out before the box takes it, so it costs one layout, at the
    // box's width. The wrapping is chosen before the box lays the text out, since the box lays
    // its text out again whenever the wrapping changes.
    Bounded_Document* next =
        Instruction_Document(QString::fromStdString(text), rich, font(), pictures_, this);
    next->Show_Pictures(pictures);
    document()->clear();
    setWordWrapMode(next->defaultTextOption().wrapMode());
    // A box that finds only after a layout that its text needs the scroll bar lays the text out
    // once more at the narrower width, which doubles the cost of a long paragraph. A text too
    // long to fit in any box gets the bar before its layout: one layout, in the check as here.
    setVerticalScrollBarPolicy(next->characterCount() > Surely_Scrolling_Characters
                                   ? Qt::ScrollBarAlwaysOn
                                   : Qt::ScrollBarAsNeeded);
    // Qt's box deletes only a document it made itself: the last one, with its pictures, is
    // deleted here, else every text the box showed would stay in memory.
    QTextDocument* last = document();
    setDocument(next);
    if (last != next && last->parent() == this) delete last;
    shown_ = text;
    shown_rich_ = rich;
    shown_pictures_ = std::move(pictures);
}

void Rich_Text_Box::Typed(std::string text) {
    shown_ = std::move(text);
}

}  // namespace kolt
