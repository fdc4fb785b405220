// The document that shows an instruction text: the glue between Qt's text document and the
// text's pictures (ui/pictures/document_pictures.h). What the text names besides its pictures
// (a style sheet) is read only from a regular file within a size bound, and a text that Qt could
// not lay out quickly is wrapped anywhere. Its pictures are drawn by a handler of its own, never
// read by Qt: in its check the document's pictures are read for their sizes and decoded at the size
// they are drawn; in the box, the images its check handed back are drawn, at the same size as
// Qt's own handler would draw the file (and Qt never looks for "name@2x.png" beside a file on a
// screen of two device pixels a pixel). The box shows this document, and the layout check lays
// out the same one, so that what the check measured is what the box will cost.
#pragma once

#include <QFont>
#include <QObject>
#include <QString>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextObjectInterface>
#include <QTextOption>
#include <memory>
#include <optional>

#include "ui/pictures/document_pictures.h"

namespace kolt {

// How the document gets the pictures the text names: in its check (it reads them itself, for their
// sizes and then to decode them), or shown (the images its check handed back).
enum class Document_Pictures_Mode { Shown, In_Check };

class Bounded_Document;

// Sizes and draws the document's pictures in place of Qt's handler.
class Picture_Handler final : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
  public:
    explicit Picture_Handler(Bounded_Document* document);
    QSizeF intrinsicSize(QTextDocument* document, int position, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int position,
                    const QTextFormat& format) override;

  private:
    Bounded_Document* document_;
};

class Bounded_Document final : public QTextDocument {
  public:
    explicit Bounded_Document(QObject* parent,
                              Document_Pictures_Mode pictures = Document_Pictures_Mode::Shown);
    // Shown: the images the text's check handed back (none: every picture an empty place).
    void Show_Pictures(std::shared_ptr<const Shown_Pictures> pictures) {
        shown_ = std::move(pictures);
    }
    // In its check: the pictures as read; else none.
    Instruction_Pictures* Pictures_In_Check() { return in_check_ ? &*in_check_ : nullptr; }
    // Notes for the check the size, in device pixels at `pixels_per_pixel`, at which the box
    // will draw every picture the text names.
    void Note_Drawn_Sizes(qreal pixels_per_pixel);

    // A picture's own size (1 by 1 when it is not known), and what the box draws.
    QSize Natural_Size(const QString& name);
    const Shown_Picture* Shown(const QString& name) const;

  protected:
    QVariant loadResource(int type, const QUrl& name) override;

  private:
    std::shared_ptr<const Shown_Pictures> shown_;
    std::optional<Instruction_Pictures> in_check_;
};

// The instruction text as a document of its own, read as HTML or as plain text with the box's
// font, its wrapping chosen; nothing lays it out yet. Shown, its pictures are those its check
// handed back.
Bounded_Document* Instruction_Document(const QString& text, bool rich, const QFont& font,
                                       Document_Pictures_Mode pictures, QObject* parent);

// Qt's layout of a paragraph is slow for a stretch without a place to break the line: its time
// grows with the square of the stretch's length. A text with a longer stretch is wrapped
// anywhere, as such a stretch would be.
inline constexpr int Max_Unbroken_Stretch = 200;

// The length of the text's longest stretch between two places where a line may break.
int Longest_Unbroken_Stretch(const QString& text);

// How a text that shows as this plain text is wrapped.
QTextOption::WrapMode Instruction_Wrap(const QString& plain);

}  // namespace kolt
