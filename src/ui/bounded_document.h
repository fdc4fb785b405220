// The document that shows an instruction text. What the text names (pictures, style sheets) is
// read only from regular files within a size bound, each picture once and all of them within
// one budget, and a text that Qt could not lay out quickly is wrapped anywhere. The box shows
// this document, and the trial layout lays out the same one, so that what the trial measured
// is what the box will cost.
#pragma once

#include <QFont>
#include <QObject>
#include <QString>
#include <QTextDocument>
#include <QTextOption>

#include "ui/document_pictures.h"

namespace kolt {

// How the document decodes the pictures the text names: on trial (the trial layout decodes
// them all within its bounds and says which bytes it decoded), or only those a trial accepted.
enum class Document_Pictures_Mode { Accepted, On_Trial };

class Bounded_Document final : public QTextDocument {
  public:
    explicit Bounded_Document(QObject* parent,
                              Document_Pictures_Mode pictures = Document_Pictures_Mode::Accepted)
        : QTextDocument(parent), pictures_(pictures == Document_Pictures_Mode::On_Trial) {}
    const Document_Pictures& Pictures() const { return pictures_; }

  protected:
    QVariant loadResource(int type, const QUrl& name) override;

  private:
    QPixmap Picture(const QUrl& name);
    QByteArray Data(const QUrl& name);

    Document_Pictures pictures_;
};

// The instruction text as a document of its own, read as HTML or as plain text with the box's
// font, its wrapping chosen; nothing lays it out yet.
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
