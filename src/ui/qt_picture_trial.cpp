#include "ui/qt_picture_trial.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>
#include <cerrno>
#include <cmath>

#include "block/block_screen_parameters.h"
#include "model/screen.h"
#include "ui/pictures.h"
#include "ui/qt_layout_trial.h"

namespace kolt {
namespace {

// Reads exactly `size` bytes from the standard input; false at its end.
bool Read_Exactly(char* into, std::size_t size) {
    while (size > 0) {
        const ssize_t n = read(STDIN_FILENO, into, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        into += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A picture's bytes on the trial's input: their length on a line, then the bytes.
QByteArray Framed(const QByteArray& bytes) {
    return QByteArray::number(bytes.size()) + "\n" + bytes;
}

bool Read_Line(QByteArray& line) {
    line.clear();
    char c = 0;
    while (Read_Exactly(&c, 1)) {
        if (c == '\n') return true;
        line += c;
        if (line.size() > 32) return false;
    }
    return false;
}

Picture_Result Result_Of(const QByteArray& line) {
    const QList<QByteArray> words = line.split(' ');
    Picture_Result r;
    r.Outcome = words.value(0) == "shown"   ? Picture_Outcome::Shown
                : words.value(0) == "large" ? Picture_Outcome::Too_Large
                                            : Picture_Outcome::No_Picture;
    r.Width = words.value(1).toLongLong();
    r.Height = words.value(2).toLongLong();
    r.Decoded_Bytes = words.value(3).toULongLong();
    return r;
}

}  // namespace

// Arguments: the flag, the memory limit in bytes, the time limit for one picture in ms. Each
// picture comes framed on the standard input; each gets a line: "shown", "large" or "none",
// with its width, height and decoded bytes.
int Run_Picture_Trial(int argc, char** argv) {
    if (argc < 4) return 2;
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    // The decoders are loaded before the clock starts: they are no cost of a picture.
    QImageReader::supportedImageFormats();
    Limit_Trial(arguments.at(2).toULongLong(), arguments.at(3).toInt());
    Say("ready\n");
    QByteArray line;
    while (Read_Line(line)) {
        const qsizetype size = line.toLongLong();
        if (size < 0 || static_cast<std::size_t>(size) > Max_Picture_Bytes) break;
        QByteArray bytes(size, Qt::Uninitialized);
        if (!Read_Exactly(bytes.data(), static_cast<std::size_t>(size))) break;
        Decoding decoding;
        const QImage image = Decode_Within(bytes, Max_Decoded_Picture_Bytes, {}, &decoding);
        const char* outcome = !image.isNull() ? "shown" : decoding.Too_Large ? "large" : "none";
        Say(QByteArray(outcome) + " " + QByteArray::number(decoding.Size.width()) + " " +
            QByteArray::number(decoding.Size.height()) + " " +
            QByteArray::number(static_cast<qulonglong>(decoding.Decoded_Bytes)) + "\n");
    }
    _exit(0);
}

QSize Qt_Picture_Trial::Box_Size() const {
    if (!view_) return {};
    const double scale = std::min(static_cast<double>(view_->width()) / Screen_Width_Twips,
                                  static_cast<double>(view_->height()) / Screen_Height_Twips);
    return {std::max(1, static_cast<int>(std::lround(Block_Controls::Picture_Box_Width * scale))),
            std::max(1, static_cast<int>(std::lround(Block_Controls::Picture_Box_Height * scale)))};
}

std::vector<Picture_Result> Qt_Picture_Trial::Try(const std::vector<std::string>& paths) {
    std::vector<Picture_Result> results;
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    std::size_t next = 0;
    while (next < paths.size()) {
        // One batch: the pictures' bytes up to a bound, read once; what the trial accepted is
        // decoded from these same bytes.
        std::vector<std::pair<std::size_t, QByteArray>> batch;
        std::size_t batch_bytes = 0;
        QByteArray input;
        for (; next < paths.size(); ++next) {
            const QString path = QString::fromStdString(paths[next]);
            QByteArray bytes = Bounded_File_Bytes(path, Max_Picture_Bytes);
            if (!batch.empty() &&
                batch_bytes + static_cast<std::size_t>(bytes.size()) > Picture_Trial_Batch_Bytes)
                break;
            batch_bytes += static_cast<std::size_t>(bytes.size());
            if (!bytes.isEmpty()) input += Framed(bytes);
            batch.emplace_back(next, std::move(bytes));
        }
        const Trial_Run run =
            Run_Trial(Picture_Trial_Flag,
                      {QString::number(Max_Decoded_Picture_Bytes + Trial_Decoder_Bytes),
                       QString::number(limit_ms_)},
                      input, limit_ms_, true);
        QList<QByteArray> said = run.Said.split('\n');
        said.removeAll("ready");
        qsizetype answer = 0;
        for (const auto& [index, bytes] : batch) {
            if (bytes.isEmpty()) {
                results.push_back({Picture_Outcome::No_Picture, 0, 0, 0, {}});
                continue;
            }
            Picture_Result r;
            if (!run.Failure.isEmpty())
                r = {Picture_Outcome::Not_Checked, 0, 0, 0, run.Failure.toStdString()};
            else if (answer < said.size() && !said[answer].isEmpty())
                r = Result_Of(said[answer++]);
            else if (run.Out_Of_Memory)
                r.Outcome = Picture_Outcome::Too_Large;
            else if (run.Stopped || run.Out_Of_Time)
                r.Outcome = Picture_Outcome::Too_Slow;
            else
                r = {Picture_Outcome::Not_Checked, 0, 0, 0,
                     "its checking process ended without an answer"};
            results.push_back(r);
            if (r.Outcome == Picture_Outcome::Shown) {
                Accept_Picture(Picture_Digest(bytes));
                held_.Hold(QString::fromStdString(paths[index]), bytes, Box_Size());
            } else if (r.Outcome != Picture_Outcome::No_Picture) {
                QGuiApplication::restoreOverrideCursor();
                return results;
            }
        }
    }
    QGuiApplication::restoreOverrideCursor();
    return results;
}

}  // namespace kolt
