#include "ui/widgets/bounded_document.h"

#include <QAbstractTextDocumentLayout>
#include <QPaintDevice>
#include <QPainter>
#include <QPixmap>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextOption>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "platform/text_files.h"
#include "ui/pictures/pictures.h"

namespace kolt {
namespace {

// What the layout's dots per inch make of a picture's size, as Qt's handler reckons it.
qreal Layout_Scale(QTextDocument* document) {
    const QPaintDevice* device = document->documentLayout()->paintDevice();
    return device ? qreal(device->logicalDpiY()) / 96.0 : 1.0;
}

}  // namespace

Picture_Handler::Picture_Handler(Bounded_Document* document)
    : QObject(document), document_(document) {}

QSizeF Picture_Handler::intrinsicSize(QTextDocument*, int, const QTextFormat& format) {
    const QTextImageFormat picture = format.toImageFormat();
    return Drawn_Size(picture, document_->Natural_Size(picture.name()), Layout_Scale(document_));
}

void Picture_Handler::drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int,
                                 const QTextFormat& format) {
    if (const Shown_Picture* shown = document_->Shown(format.toImageFormat().name()))
        painter->drawPixmap(rect, shown->Pixels, QRectF(shown->Pixels.rect()));
}

Bounded_Document::Bounded_Document(QObject* parent, Document_Pictures_Mode pictures)
    : QTextDocument(parent) {
    if (pictures == Document_Pictures_Mode::In_Check) in_check_.emplace();
    documentLayout()->registerHandler(QTextFormat::ImageObject, new Picture_Handler(this));
}

QSize Bounded_Document::Natural_Size(const QString& name) {
    QSize natural;
    if (in_check_)
        natural = in_check_->Natural_Size(name);
    else if (const Shown_Picture* shown = Shown(name))
        natural = shown->Natural;
    // A picture that is not known takes a dot, as an empty picture did.
    return natural.isEmpty() ? QSize(1, 1) : natural;
}

const Shown_Picture* Bounded_Document::Shown(const QString& name) const {
    return shown_ ? shown_->Find(name) : nullptr;
}

void Bounded_Document::Note_Drawn_Sizes(qreal pixels_per_pixel) {
    if (!in_check_) return;
    for (QTextBlock block = begin(); block.isValid(); block = block.next())
        for (auto part = block.begin(); !part.atEnd(); ++part) {
            const QTextCharFormat format = part.fragment().charFormat();
            if (!format.isImageFormat()) continue;
            const QTextImageFormat picture = format.toImageFormat();
            const QSizeF drawn =
                Drawn_Size(picture, Natural_Size(picture.name()), pixels_per_pixel);
            in_check_->Drawn_At(picture.name(), QSize(static_cast<int>(std::ceil(drawn.width())),
                                                      static_cast<int>(std::ceil(drawn.height()))));
        }
}

// What the text names besides its pictures (a style sheet) is read only from a regular file
// within a bound, never from a device or a pipe, which could give bytes without end or never
// answer; or from a data: address that the text holds itself. A picture Qt itself asks for (a
// table's background) shows nothing: Qt's image handler would read the file itself, unbounded.
QVariant Bounded_Document::loadResource(int type, const QUrl& name) {
    QVariant resource;
    if (type == QTextDocument::ImageResource) {
        QPixmap nothing(1, 1);
        nothing.fill(Qt::transparent);
        resource = nothing;
    } else if (Is_Data(name)) {
        resource = Data_Bytes(name);
    } else {
        const QString path = Local_Path(name);
        resource = path.isEmpty() ? QByteArray() : Bounded_File_Bytes(path, Max_Text_File_Bytes);
    }
    addResource(type, name, resource);  // read once, however often it is laid out
    return resource;
}

int Longest_Unbroken_Stretch(const QString& text) {
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    int longest = 0;
    int last = 0;
    for (qsizetype at = breaks.toNextBoundary(); at >= 0; at = breaks.toNextBoundary()) {
        longest = std::max(longest, static_cast<int>(at) - last);
        last = static_cast<int>(at);
    }
    return std::max(longest, static_cast<int>(text.size()) - last);
}

QTextOption::WrapMode Instruction_Wrap(const QString& plain) {
    return Longest_Unbroken_Stretch(plain) > Max_Unbroken_Stretch
               ? QTextOption::WrapAnywhere
               : QTextOption::WrapAtWordBoundaryOrAnywhere;
}

Bounded_Document* Instruction_Document(const QString& text, bool rich, const QFont& font,
                                       Document_Pictures_Mode pictures, QObject* parent) {
    auto* document = new Bounded_Document(parent, pictures);
    document->setDefaultFont(font);
    if (rich)
        document->setHtml(text);
    else
        document->setPlainText(text);
    QTextOption option = document->defaultTextOption();
    option.setWrapMode(Instruction_Wrap(rich ? document->toPlainText() : text));
    document->setDefaultTextOption(option);
    return document;
}

}  // namespace kolt
