#include "ui/rich_text_box.h"

#include <QImage>
#include <QPixmap>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QUrl>
#include <algorithm>

#include "platform/text_files.h"
#include "ui/document_pictures.h"
#include "ui/pictures.h"

namespace kolt {
namespace {

// What the text names is read only from a regular file within a bound, never from a device or
// a pipe, which could give bytes without end or never answer; or from a data: address that the
// text holds itself. Nothing is fetched from the network.
class Bounded_Document final : public QTextDocument {
  public:
    using QTextDocument::QTextDocument;

  protected:
    QVariant loadResource(int type, const QUrl& name) override {
        QVariant resource;
        if (type == QTextDocument::ImageResource) {
            QPixmap shown = Picture(name);
            // A picture that cannot be shown shows nothing. It is never left without a
            // picture: Qt's image handler would then read the named file itself, unbounded.
            if (shown.isNull()) {
                shown = QPixmap(1, 1);
                shown.fill(Qt::transparent);
            }
            resource = shown;
        } else {
            resource = Bounded_Resource(name, Max_Text_File_Bytes);
        }
        addResource(type, name, resource);  // read once, however often it is laid out
        return resource;
    }

  private:
    QPixmap Picture(const QUrl& name) {
        if (Is_Data(name)) return pictures_.Bytes(Data(name));
        const QString path = Local_Path(name);
        return path.isEmpty() ? QPixmap() : pictures_.File(path);
    }
    QByteArray Bounded_Resource(const QUrl& name, std::size_t max_bytes) {
        if (Is_Data(name)) return Data(name);
        const QString path = Local_Path(name);
        return path.isEmpty() ? QByteArray() : Bounded_File_Bytes(path, max_bytes);
    }
    static bool Is_Data(const QUrl& name) {
        return name.scheme().compare("data", Qt::CaseInsensitive) == 0;
    }
    QByteArray Data(const QUrl& name) {
        return QTextDocument::loadResource(QTextDocument::UserResource, name).toByteArray();
    }
    // A name without a folder lies in the working folder, as the instruction file does. Nothing
    // is fetched from the network.
    static QString Local_Path(const QUrl& name) {
        if (!name.isLocalFile() && !name.scheme().isEmpty()) return {};
        return name.isLocalFile() ? name.toLocalFile() : name.path();
    }

    Document_Pictures pictures_;
};

}  // namespace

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
    const QString content = QString::fromStdString(text);
    Bounded_Document* next = nullptr;
    if (rich) {
        next = new Bounded_Document(this);
        // Nothing lays it out before the box takes it: a large text costs one layout, at the
        // box's width.
        next->setDefaultFont(font());
        next->setHtml(content);
    }
    const QTextOption::WrapMode wrap =
        Longest_Unbroken_Stretch(next ? next->toPlainText() : content) > Max_Unbroken_Stretch
            ? QTextOption::WrapAnywhere
            : QTextOption::WrapAtWordBoundaryOrAnywhere;
    document()->clear();
    setWordWrapMode(wrap);
    if (next) {
        QTextOption option = next->defaultTextOption();
        option.setWrapMode(wrap);
        next->setDefaultTextOption(option);
        setDocument(next);  // the box deletes its last document, its own child
    } else {
        setPlainText(content);
    }
    shown_ = text;
    shown_rich_ = rich;
}

}  // namespace kolt
