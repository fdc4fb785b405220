#include "ui/bounded_document.h"

#include <QPixmap>
#include <QTextBoundaryFinder>
#include <QTextOption>
#include <QUrl>
#include <algorithm>

#include "platform/text_files.h"
#include "ui/pictures.h"

namespace kolt {
namespace {

bool Is_Data(const QUrl& name) {
    return name.scheme().compare("data", Qt::CaseInsensitive) == 0;
}

// A name without a folder lies in the working folder, as the instruction file does. Nothing is
// fetched from the network.
QString Local_Path(const QUrl& name) {
    if (!name.isLocalFile() && !name.scheme().isEmpty()) return {};
    return name.isLocalFile() ? name.toLocalFile() : name.path();
}

}  // namespace

// What the text names is read only from a regular file within a bound, never from a device or
// a pipe, which could give bytes without end or never answer; or from a data: address that the
// text holds itself.
QVariant Bounded_Document::loadResource(int type, const QUrl& name) {
    QVariant resource;
    if (type == QTextDocument::ImageResource) {
        QPixmap shown = Picture(name);
        // A picture that cannot be shown shows nothing. It is never left without a picture:
        // Qt's image handler would then read the named file itself, unbounded.
        if (shown.isNull()) {
            shown = QPixmap(1, 1);
            shown.fill(Qt::transparent);
        }
        resource = shown;
    } else if (Is_Data(name)) {
        resource = Data(name);
    } else {
        const QString path = Local_Path(name);
        resource = path.isEmpty() ? QByteArray() : Bounded_File_Bytes(path, Max_Text_File_Bytes);
    }
    addResource(type, name, resource);  // read once, however often it is laid out
    return resource;
}

QPixmap Bounded_Document::Picture(const QUrl& name) {
    if (Is_Data(name)) return pictures_.Bytes(Data(name));
    const QString path = Local_Path(name);
    return path.isEmpty() ? QPixmap() : pictures_.File(path);
}

QByteArray Bounded_Document::Data(const QUrl& name) {
    return QTextDocument::loadResource(QTextDocument::UserResource, name).toByteArray();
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
