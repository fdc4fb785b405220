#include "ui/checks/qt_layout_trial.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ui/checks/trial_process.h"
#include "ui/pictures/document_pictures.h"
#include "ui/pictures/picture_transfer.h"
#include "ui/widgets/bounded_document.h"
#include "ui/widgets/rich_text_box.h"

namespace kolt {
namespace {

// The instruction box's size on a window of 1024 by 768.
constexpr int Default_Width = 657;
constexpr int Default_Height = 729;

std::string Read_Standard_Input() {
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return text;
    }
}

// The trial hands a picture back on its standard output: a line with its own size, the
// picture at the size it is drawn (Picture_Message), then a line for each name the text gives it.
void Hand_Back(const QImage& image, QSize natural, const std::vector<QString>& names) {
    Say("image " + QByteArray::number(natural.width()) + " " +
        QByteArray::number(natural.height()) + "\n");
    Say(Picture_Message(image));
    for (const QString& name : names) Say("name " + name.toUtf8().toHex() + "\n");
}

// What a text's trial said, read back.
struct Trial_Said {
    std::optional<QString> Trying;  // the picture it was on when it ended
    std::optional<Picture_Refusal> Refused;
    std::uint64_t Refused_Bytes = 0;
    bool Slow = false;
    bool Done = false;
    bool Garbled = false;  // not what a trial says: no answer
    std::shared_ptr<Shown_Pictures> Pictures = std::make_shared<Shown_Pictures>();
};

// Only pictures within the text's budget, in the two formats a trial hands back, are taken.
Trial_Said Read_Said(const QByteArray& said) {
    Trial_Said r;
    std::shared_ptr<Shown_Picture> last;
    std::uint64_t taken = 0;
    qsizetype at = 0;
    while (at < said.size() && !r.Garbled) {
        const qsizetype end = said.indexOf('\n', at);
        if (end < 0) break;
        const QList<QByteArray> words = said.mid(at, end - at).split(' ');
        at = end + 1;
        const QByteArray& word = words.front();
        if (word == "try" && words.size() == 2) {
            r.Trying = QString::fromUtf8(QByteArray::fromHex(words[1]));
        } else if (word == "refused" && words.size() == 3) {
            const int kind = words[1].toInt();
            if (kind < 0 || kind > static_cast<int>(Picture_Refusal::Over_Budget)) r.Garbled = true;
            r.Refused = static_cast<Picture_Refusal>(kind);
            r.Refused_Bytes = words[2].toULongLong();
        } else if (word == "image" && words.size() == 3) {
            const QSize natural(words[1].toInt(), words[2].toInt());
            Received_Picture picture = Receive_Picture(
                said, at, Max_Document_Picture_Bytes - std::min(taken, Max_Document_Picture_Bytes));
            if (natural.isEmpty() || picture.Outcome != Received_Picture::State::Complete) {
                r.Garbled = true;
                break;
            }
            taken += static_cast<std::uint64_t>(picture.Image.sizeInBytes());
            at = picture.End;
            last = std::make_shared<Shown_Picture>(
                Shown_Picture{natural, QPixmap::fromImage(std::move(picture.Image))});
            r.Trying.reset();
        } else if (word == "name" && words.size() == 2 && last) {
            r.Pictures->Add(QString::fromUtf8(QByteArray::fromHex(words[1])), last);
        } else if (word == "slow" && words.size() == 1) {
            r.Slow = true;
        } else if (word == "done" && words.size() == 1) {
            r.Done = true;
        } else if (word != "ready" || words.size() != 1) {
            r.Garbled = true;
        }
    }
    return r;
}

// Why the picture cannot be shown, and what to do, as words that follow its name.
std::string Refusal_Words(Picture_Refusal refusal, std::uint64_t shown_bytes) {
    switch (refusal) {
        case Picture_Refusal::Unreadable:
            return "cannot be read: it is missing, no regular file, or larger than 80 MB. Please "
                   "check its name (a name without a folder is looked for in the working folder)";
        case Picture_Refusal::No_Picture:
            return "holds no picture KOLT can read. Please save it as PNG or JPEG";
        case Picture_Refusal::Broken:
            return "could not be decoded (the file may be damaged or cut short). Please save it "
                   "again as PNG or JPEG";
        case Picture_Refusal::Too_Large:
            return "takes more memory to decode than a picture may (128 MB: 5000 x 5000 pixels "
                   "at most). Please use a smaller picture";
        case Picture_Refusal::Over_Budget:
            return "would take " + std::to_string((shown_bytes + (1 << 20) - 1) >> 20) +
                   " MB as the box shows it, more than is left of the 128 MB the pictures of one "
                   "instruction file may take together. Please use smaller pictures, or show "
                   "them smaller";
    }
    return {};
}

Layout_Trial_Result Picture_Refused(const QString& picture, std::string why) {
    return {Layout_Trial_Outcome::Picture_Refused, std::move(why), picture.toStdString()};
}

}  // namespace

// Arguments (after the program's own name and the flag): the memory limit in bytes, the time
// limit in ms, 1 for HTML, the box's width and height, its font, and the device
// pixels of the screen's box for a pixel of a picture at 96 dots per inch; the text comes on
// the standard input. The text is shown in a box of the trial's own and laid out, as the
// screen's box will: what a box does beyond laying out (placing its cursor, its scroll bars)
// costs time too. Nothing is painted: painting shows only what fits in the box, and Qt paints
// large areas on threads of its own, which the memory limit could keep from starting. Then each
// picture the text names is decoded at the largest size the screen's box draws it
// (Note_Drawn_Sizes), each after a line "try" with its name, and handed back (Hand_Back); the
// first that cannot be shown ends the trial ("refused", its reason).
int Run_Layout_Trial(int argc, char** argv) {
    if (argc < 9) return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const std::size_t bytes = arguments.at(2).toULongLong();
    const bool rich = arguments.at(4) == "1";
    QFont font;
    font.fromString(arguments.at(7));
    const qreal pixels_per_pixel = std::clamp(arguments.at(8).toDouble(), 0.25, 8.0);
    Rich_Text_Box box(nullptr, Document_Pictures_Mode::On_Trial);
    box.setFont(font);
    box.resize(arguments.at(5).toInt(), arguments.at(6).toInt());
    // The fonts and the picture decoders are loaded before the clock starts: they are no cost
    // of the text.
    box.Show_Text("x", rich);
    box.document()->documentLayout()->documentSize();
    QImageReader::supportedImageFormats();
    const int text_ms = arguments.at(3).toInt();
    Limit_Trial(bytes, text_ms + Trial_Pictures_Ms);
    const std::string text = Read_Standard_Input();
    Say("ready\n");
    // The text's processor time: past it, the trial says "slow".
    Limit_Processor_Time(text_ms);
    box.Show_Text(text, rich);
    box.document()->documentLayout()->documentSize();
    Limit_Processor_Time(0);
    auto* document = static_cast<Bounded_Document*>(box.document());
    Trial_Pictures& pictures = *document->Trial();
    document->Note_Drawn_Sizes(pixels_per_pixel);
    rusage used{};
    getrusage(RUSAGE_SELF, &used);
    const auto processor_ms = [&used] {
        getrusage(RUSAGE_SELF, &used);
        return static_cast<int>((used.ru_utime.tv_sec + used.ru_stime.tv_sec) * 1000 +
                                (used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1000);
    };
    const int pictures_end_ms = processor_ms() + Trial_Pictures_Ms;
    for (const Trial_Pictures::Picture& picture : pictures.Pictures()) {
        Say("try " + picture.Names.front().toUtf8().toHex() + "\n");
        Limit_Processor_Time(
            std::max(1, std::min(Trial_Picture_Ms, pictures_end_ms - processor_ms())));
        const Picture_Decoding decoded = pictures.Decode(picture);
        Limit_Processor_Time(0);
        if (decoded.Refused) {
            Say("refused " + QByteArray::number(static_cast<int>(*decoded.Refused)) + " " +
                QByteArray::number(static_cast<qulonglong>(decoded.Shown_Bytes)) + "\n");
            _exit(0);
        }
        Hand_Back(decoded.Image, picture.Natural, picture.Names);
    }
    Say("done\n");
    _exit(0);  // what the box holds is not worth freeing
}

Layout_Trial_Result Qt_Layout_Trial::Try(const std::string& text, bool rich) {
    QSize size(Default_Width, Default_Height);
    QFont font = QGuiApplication::font();
    if (view_)
        if (auto* box = view_->findChild<Rich_Text_Box*>()) {
            size = box->size();
            font = box->font();
        }
    // The program's box draws a picture's pixel at this many device pixels (its dots per inch
    // over 96, times its device pixel ratio): what the trial decodes pictures for.
    qreal pixels_per_pixel = 1.0;
    if (view_)
        if (auto* box = view_->findChild<Rich_Text_Box*>())
            pixels_per_pixel = box->viewport()->logicalDpiY() / 96.0 * box->devicePixelRatioF();
    const Trial_Run run = Run_Trial(
        Layout_Trial_Flag,
        {QString::number(limit_bytes_ + Max_Document_Picture_Bytes + Layout_Trial_Decoder_Bytes),
         QString::number(limit_ms_), rich ? "1" : "0", QString::number(size.width()),
         QString::number(size.height()), font.toString(), QString::number(pixels_per_pixel)},
        QByteArray::fromStdString(text), limit_ms_ * Layout_Trial_Clock_Factor, true,
        Trial_Picture_Clock_Ms);
    if (!run.Failure.isEmpty()) return {Layout_Trial_Outcome::Failed, run.Failure.toStdString()};
    const Trial_Said said = Read_Said(run.Said);
    // The picture it was on is what to mend, whatever stopped the trial.
    if (said.Trying) {
        if (said.Refused)
            return Picture_Refused(*said.Trying, Refusal_Words(*said.Refused, said.Refused_Bytes));
        if (run.Stopped || run.Out_Of_Time || said.Slow)
            return Picture_Refused(*said.Trying,
                                   "takes too long to decode. Please use a smaller picture");
        if (run.Out_Of_Memory)
            return Picture_Refused(*said.Trying,
                                   "needs more memory to decode than KOLT allows. "
                                   "Please use a smaller picture");
        return Picture_Refused(*said.Trying,
                               "could not be decoded: its checking process stopped on it. Please "
                               "use a smaller picture, or save it again as PNG or JPEG");
    }
    if (run.Stopped || run.Out_Of_Time || said.Slow) return {Layout_Trial_Outcome::Too_Slow, {}};
    if (run.Out_Of_Memory) return {Layout_Trial_Outcome::Too_Much_Memory, {}};
    // A crash is no answer.
    if (!run.Answered || !said.Done || said.Garbled)
        return {Layout_Trial_Outcome::Failed, "its checking process ended without an answer"};
    // The box shows only what the trial handed back.
    return {Layout_Trial_Outcome::Fits, {}, {}, said.Pictures};
}

}  // namespace kolt
