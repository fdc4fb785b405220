#include "ui/checks/qt_layout_check.h"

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
#include <vector>

#include "ui/checks/check_process.h"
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

// The processor time the process has taken.
int Processor_Ms() {
    rusage used{};
    getrusage(RUSAGE_SELF, &used);
    return static_cast<int>((used.ru_utime.tv_sec + used.ru_stime.tv_sec) * 1000 +
                            (used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1000);
}

// The check hands a picture back on its standard output: a line with its own size, the
// picture at the size it is drawn (Picture_Message), then a line for each name the text gives it.
void Hand_Back(QImage image, QSize natural, const std::vector<QString>& names) {
    Say("image " + QByteArray::number(natural.width()) + " " +
        QByteArray::number(natural.height()) + "\n");
    Say(Picture_Message(std::move(image)));
    for (const QString& name : names) Say("name " + name.toUtf8().toHex() + "\n");
}

// What a text's check says is its pictures' pixels, within their budget, and words: each a name
// the text holds (in hex, at most twice: the picture tried and its names), or a few for a picture
// the text names (each takes five of its characters at least, "<img>"), or one of its few other
// words.
qsizetype Longest_Line(const std::string& text) {
    return 2 * static_cast<qsizetype>(text.size()) + 64;
}
std::uint64_t Most_Words(const std::string& text) {
    return 32 * static_cast<std::uint64_t>(text.size()) + 4096;
}
std::uint64_t Most_Said(const std::string& text) {
    return Instruction_Pictures_Bytes + Most_Words(text);
}

// What a text's check says, read as it comes, each byte once: a line is counted as it is taken,
// and a picture's pixels are taken only within the size its own line declared and what is left of
// the text's budget, in the two formats a check hands back.
struct Check_Answer {
    std::optional<QString> Trying;  // the picture it was decoding when it ended
    std::optional<Picture_Refusal> Refused;
    std::uint64_t Refused_Bytes = 0;
    Picture_Kind Refused_Kind = Picture_Kind::Other;
    bool Slow = false;
    std::optional<int> Together;  // its pictures together ran out of time: how many it names
    bool Done = false;
    bool Handing_Back = false;  // it has begun to hand its pictures back
    bool Last_Taken = false;    // its last answer came ("done", or why it stopped)
    std::shared_ptr<Shown_Pictures> Pictures;
    std::shared_ptr<Shown_Picture> Last;
    std::optional<Picture_Receiver> Receiving;  // the picture whose pixels are coming
    QSize Receiving_Natural;
    std::uint64_t Taken = 0;            // the pictures' pixels
    std::uint64_t Words = 0;            // the lines, and the pictures' heads
    int Picture_Ms = Picture_Check_Ms;  // each picture's own processor time in the check

    void Read(Check_Process& check, const std::string& text);

  private:
    // Takes one line; false when it is no answer.
    bool Take_Line(const QList<QByteArray>& words);
    // Takes what has come of the picture's message; false when it is no picture within its bounds.
    bool Take_Pixels(const QByteArray& said, qsizetype& at);
};

bool Check_Answer::Take_Line(const QList<QByteArray>& words) {
    const QByteArray& word = words.front();
    if (word == "try" && words.size() == 2) {
        Trying = QString::fromUtf8(QByteArray::fromHex(words[1]));
    } else if (word == "refused" && words.size() == 4) {
        const int kind = words[1].toInt();
        if (kind < 0 || kind > static_cast<int>(Picture_Refusal::Too_Long_A_Side)) return false;
        const int way = words[3].toInt();
        if (way < 0 || way >= static_cast<int>(std::size(Picture_Kind_Bounds))) return false;
        Refused = static_cast<Picture_Refusal>(kind);
        Refused_Bytes = words[2].toULongLong();
        Refused_Kind = static_cast<Picture_Kind>(way);
        Last_Taken = true;
    } else if (word == "image" && words.size() == 3) {
        // Its pixels follow: no larger than its own size, within what is left of the budget.
        Receiving_Natural = QSize(words[1].toInt(), words[2].toInt());
        if (Receiving_Natural.isEmpty()) return false;
        Receiving.emplace(Receiving_Natural,
                          Instruction_Pictures_Bytes - std::min(Taken, Instruction_Pictures_Bytes));
        Handing_Back = true;
        Trying.reset();
    } else if (word == "name" && words.size() == 2 && Last) {
        Pictures->Add(QString::fromUtf8(QByteArray::fromHex(words[1])), Last);
    } else if (word == "slow" && words.size() == 1) {
        Slow = Last_Taken = true;
    } else if (word == "together" && words.size() == 2) {
        Together = words[1].toInt();
        Last_Taken = true;
    } else if (word == "done" && words.size() == 1) {
        Done = Last_Taken = true;
    } else {
        return false;
    }
    return true;
}

bool Check_Answer::Take_Pixels(const QByteArray& said, qsizetype& at) {
    at = Receiving->Take(said, at);
    if (Receiving->Outcome() == Picture_Receiver::State::Invalid) return false;
    if (Receiving->Outcome() == Picture_Receiver::State::Complete) {
        Words += static_cast<std::uint64_t>(Receiving->Head_Bytes());
        QImage image = Receiving->Picture();
        Taken += static_cast<std::uint64_t>(image.sizeInBytes());
        Last = std::make_shared<Shown_Picture>(
            Shown_Picture{Receiving_Natural, QPixmap::fromImage(std::move(image))});
        if (!Pictures) Pictures = std::make_shared<Shown_Pictures>();
        Receiving.reset();
    }
    return true;
}

void Check_Answer::Read(Check_Process& check, const std::string& text) {
    QByteArray& said = check.Run().Said;
    qsizetype at = 0;
    const char* no_answer = nullptr;  // what it said that is no answer
    bool waiting = false;             // for the rest of a picture's pixels
    while (!no_answer && !waiting && !Last_Taken && at < said.size()) {
        if (Receiving) {
            if (!Take_Pixels(said, at)) no_answer = Said_No_Picture;
            waiting = !no_answer && Receiving;
        } else {
            const qsizetype end = Line_End(check, at, Longest_Line(text));
            if (end < 0) break;
            const QList<QByteArray> words = said.mid(at, end - at).split(' ');
            Words += static_cast<std::uint64_t>(end - at + 1);
            at = end + 1;
            if (!Take_Line(words)) no_answer = Said_No_Answer;
        }
        if (Words > Most_Words(text)) return check.Stop_For(Said_Too_Much);
        // Each picture, and each piece handed back, has its own time on the clock.
        check.Restart_Limit(Picture_Ms * Picture_Check_Clock_Factor);
    }
    // What is no answer stops the check at once: nothing after it is looked at.
    if (no_answer) return check.Stop_For(no_answer);
    // Its answer is whole: it is done, whether it exits or not.
    if (Last_Taken) return check.Finish();
    said.remove(0, std::min(at, said.size()));
}

// Why the picture cannot be shown, and what to do, as words that follow its name.
std::string Picture_Refusal_Words(Picture_Refusal refusal, std::uint64_t shown_bytes,
                                  Picture_Kind kind) {
    switch (refusal) {
        case Picture_Refusal::Unreadable:
            return "cannot be read: it is missing, no regular file, or larger than 80 MB. Please "
                   "check its name (a name that does not begin with / is looked for from the "
                   "working folder)";
        case Picture_Refusal::No_Picture:
            return "holds no picture KOLT can read. Please save it as PNG or JPEG";
        case Picture_Refusal::Broken:
            return "could not be decoded (the file may be damaged or cut short). Please save it "
                   "again as PNG or JPEG";
        case Picture_Refusal::Too_Large:
            return "takes more memory to decode than a picture may (128 MB: 5792 x 5792 pixels "
                   "at most, for a picture decoded whole). Please use a smaller picture";
        case Picture_Refusal::Too_Many_Pixels: {
            const Picture_Kind_Bound& bound = Bound_Of(kind);
            return "has more pixels than KOLT decodes of " + std::string(bound.Name) + " (" +
                   std::to_string(bound.Pixels() / 1'000'000) + " megapixels, " +
                   std::to_string(bound.Side) + " x " + std::to_string(bound.Side) + ": " +
                   bound.Why + "). Please save it smaller";
        }
        case Picture_Refusal::Over_Budget:
            return "would take " + std::to_string((shown_bytes + (1 << 20) - 1) >> 20) +
                   " MB as the box shows it, more than is left of the 128 MB the pictures of one "
                   "instruction file may take together. Please use smaller pictures, or show "
                   "them smaller";
        case Picture_Refusal::Too_Long_A_Side:
            return "would be wider or taller than 32,768 pixels as the box shows it, more than "
                   "KOLT shows. Please give it a smaller width or height in the HTML, or save it "
                   "smaller";
    }
    return {};
}

Layout_Check_Result Picture_Refused(const QString& picture, std::string why) {
    return {Layout_Check_Outcome::Picture_Refused, std::move(why), picture.toStdString()};
}

}  // namespace

// Arguments (after the program's own name and the flag): the memory limit in bytes, the time
// limit in ms, 1 for HTML, the box's width and height, its font, the device pixels of the
// screen's box for a pixel of a picture at 96 dots per inch, and the processor time of all the
// text's pictures in ms; the text comes on the standard input. The text is shown in a box of the
// check's own and laid out, as the screen's box will: what a box does beyond laying out (placing
// its cursor, its scroll bars) costs time too. Nothing is painted: painting shows only what fits in
// the box, and Qt paints large areas on threads of its own, which the memory limit could keep from
// starting. Then each picture the text names is decoded at the largest size the screen's box draws
// it (Note_Drawn_Sizes), each after a line "try" with its name; the first that cannot be shown ends
// the check ("refused", its reason; "slow", its own time out; "together", the time of all of them
// out). Only when every picture came through are they handed back (Hand_Back), so that the program
// never holds a refused text's pictures.
int Run_Layout_Check(int argc, char** argv) {
    if (argc < 11) return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const std::size_t bytes = arguments.at(2).toULongLong();
    const bool rich = arguments.at(4) == "1";
    QFont font;
    font.fromString(arguments.at(7));
    const qreal pixels_per_pixel = std::clamp(arguments.at(8).toDouble(), 0.25, 8.0);
    Rich_Text_Box box(nullptr, Document_Pictures_Mode::In_Check);
    box.setFont(font);
    box.resize(arguments.at(5).toInt(), arguments.at(6).toInt());
    // The fonts and the picture decoders are loaded before the clock starts: they are no cost
    // of the text.
    box.Show_Text("x", rich);
    box.document()->documentLayout()->documentSize();
    QImageReader::supportedImageFormats();
    const int text_ms = arguments.at(3).toInt();
    const int pictures_ms = arguments.at(9).toInt();
    const int picture_ms = arguments.at(10).toInt();
    Limit_Check(bytes, text_ms + pictures_ms);
    const std::string text = Read_Standard_Input();
    Say("ready\n");
    // The text's processor time: past it, the check says "slow". A crash in it is judged by what
    // it did itself (Limit_Check).
    errno = 0;
    Limit_Processor_Time(text_ms);
    box.Show_Text(text, rich);
    box.document()->documentLayout()->documentSize();
    Limit_Processor_Time(0);
    auto* document = static_cast<Bounded_Document*>(box.document());
    Instruction_Pictures& pictures = *document->Pictures_In_Check();
    document->Note_Drawn_Sizes(pixels_per_pixel);
    // A picture may take its own time, within what is left of the time of all of them: which of
    // the two runs out says whether the picture or the pictures together are to blame.
    const QByteArray together =
        "together " + QByteArray::number(static_cast<qulonglong>(pictures.Pictures().size())) +
        "\n";
    const int pictures_end_ms = Processor_Ms() + pictures_ms;
    std::vector<QImage> decoded;
    for (const Instruction_Pictures::Picture& picture : pictures.Pictures()) {
        Say("try " + picture.Names.front().toUtf8().toHex() + "\n");
        const int left_ms = pictures_end_ms - Processor_Ms();
        errno = 0;
        Limit_Processor_Time(std::max(1, std::min(picture_ms, left_ms)),
                             left_ms < picture_ms ? together.toStdString() : "slow\n");
        Picture_Decoding decoding = pictures.Decode(picture);
        Limit_Processor_Time(0);
        if (decoding.Refused) {
            Say("refused " + QByteArray::number(static_cast<int>(*decoding.Refused)) + " " +
                QByteArray::number(static_cast<qulonglong>(decoding.Shown_Bytes)) + " " +
                QByteArray::number(static_cast<int>(decoding.Kind)) + "\n");
            _exit(0);
        }
        decoded.push_back(std::move(decoding.Image));
    }
    for (std::size_t i = 0; i < decoded.size(); ++i)
        Hand_Back(std::move(decoded[i]), pictures.Pictures()[i].Natural,
                  pictures.Pictures()[i].Names);
    Say("done\n");
    _exit(0);  // what the box holds is not worth freeing
}

Layout_Check_Result Qt_Layout_Check::Try(const std::string& text, bool rich) {
    QSize size(Default_Width, Default_Height);
    QFont font = QGuiApplication::font();
    // The program's box draws a picture's pixel at this many device pixels (its dots per inch
    // over 96, times its device pixel ratio): what the check decodes pictures for.
    qreal pixels_per_pixel = 1.0;
    if (view_)
        if (auto* box = view_->findChild<Rich_Text_Box*>()) {
            size = box->size();
            font = box->font();
            pixels_per_pixel = box->viewport()->logicalDpiY() / 96.0 * box->devicePixelRatioF();
        }
    Check_Answer answer;
    answer.Picture_Ms = picture_ms_;
    const Check_Run run = Run_Check(
        Layout_Check_Flag,
        {QString::number(limit_bytes_ + Instruction_Pictures_Bytes + Layout_Check_Decoder_Bytes),
         QString::number(limit_ms_), rich ? "1" : "0", QString::number(size.width()),
         QString::number(size.height()), font.toString(), QString::number(pixels_per_pixel),
         QString::number(pictures_ms_), QString::number(picture_ms_)},
        QByteArray::fromStdString(text), limit_ms_ * Layout_Check_Clock_Factor, Most_Said(text),
        [&](Check_Process& check) { answer.Read(check, text); });
    if (!run.Failure.isEmpty()) return {Layout_Check_Outcome::Failed, run.Failure.toStdString()};
    // Each picture came through, but not all of them in time: none of them is to blame.
    if (answer.Together)
        return {Layout_Check_Outcome::Pictures_Too_Slow, {}, {}, *answer.Together, pictures_ms_};
    // The picture it was on is what to mend, whatever stopped the check.
    if (answer.Trying) {
        if (answer.Refused)
            return Picture_Refused(
                *answer.Trying,
                Picture_Refusal_Words(*answer.Refused, answer.Refused_Bytes, answer.Refused_Kind));
        if (run.Stopped || run.Out_Of_Time || answer.Slow)
            return Picture_Refused(*answer.Trying,
                                   "takes too long to decode. Please use a smaller picture");
        if (run.Out_Of_Memory)
            return Picture_Refused(*answer.Trying,
                                   "needs more memory to decode than KOLT allows. "
                                   "Please use a smaller picture");
        return Picture_Refused(*answer.Trying,
                               "could not be decoded: its checking process stopped on it. Please "
                               "use a smaller picture, or save it again as PNG or JPEG");
    }
    // Every picture came through, and the check ended on its way back with them: neither the
    // text nor a picture is to blame.
    if (answer.Handing_Back && !answer.Done)
        return {Layout_Check_Outcome::Failed,
                "its checking process stopped while handing back the text's pictures"};
    if (run.Stopped || run.Out_Of_Time || answer.Slow) return {Layout_Check_Outcome::Too_Slow, {}};
    if (run.Out_Of_Memory) return {Layout_Check_Outcome::Too_Much_Memory, {}};
    // A crash is no answer.
    if (!run.Answered || !answer.Done)
        return {Layout_Check_Outcome::Failed, "its checking process ended without an answer"};
    // The box shows only what the check handed back.
    return {Layout_Check_Outcome::Fits, {}, {}, 0, 0, std::move(answer.Pictures)};
}

}  // namespace kolt
