#include "ui/qt_picture_trial.h"

#include <sys/time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <cerrno>
#include <cmath>
#include <csignal>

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
                : words.value(0) == "slow"  ? Picture_Outcome::Too_Slow
                                            : Picture_Outcome::No_Picture;
    r.Width = words.value(1).toLongLong();
    r.Height = words.value(2).toLongLong();
    r.Decoded_Bytes = words.value(3).toULongLong();
    return r;
}

// The trial and the decoding after it may take seconds: past a moment, a short text over the
// window says what the program is doing, besides the busy cursor, until the work is over.
class Busy_Note {
  public:
    Busy_Note(QWidget* view, std::size_t pictures) : view_(view), pictures_(pictures) {
        clock_.start();
        QTimer::singleShot(Busy_Note_After_Ms, &timer_owner_, [this] { Show(); });
    }
    ~Busy_Note() { delete note_; }
    Busy_Note(const Busy_Note&) = delete;
    Busy_Note& operator=(const Busy_Note&) = delete;
    // `done` pictures have been tried and held; shown at once when the note is due.
    void Done(std::size_t done) {
        done_ = done;
        if (note_ || clock_.elapsed() >= Busy_Note_After_Ms) Show();
    }

  private:
    static constexpr int Busy_Note_After_Ms = 300;
    void Show() {
        if (!view_) return;
        if (!note_) {
            note_ = new QLabel(view_);
            note_->setObjectName("Busy_Note");
            note_->setAutoFillBackground(true);
            note_->setFrameStyle(QFrame::Box);
            note_->setMargin(12);
        }
        note_->setText(
            QString("Checking the stimulus pictures: %1 of %2 ready...").arg(done_).arg(pictures_));
        note_->adjustSize();
        note_->move((view_->width() - note_->width()) / 2, (view_->height() - note_->height()) / 2);
        note_->show();
        note_->raise();
        note_->repaint();  // painted now: the decoding that follows holds the event loop
    }
    QPointer<QWidget> view_;
    QPointer<QLabel> note_;
    QObject timer_owner_;
    QElapsedTimer clock_;
    std::size_t pictures_;
    std::size_t done_ = 0;
};

// A picture's processor time ran out: the trial says so and ends (only what a signal may call).
void Out_Of_Picture_Time(int) {
    static constexpr char slow[] = "slow 0 0 0\n";
    if (write(STDOUT_FILENO, slow, sizeof slow - 1) < 0) _exit(1);
    _exit(0);
}

// Counts a picture's processor time from now on (0: stops counting).
void Picture_Time(int limit_ms) {
    itimerval timer{};
    timer.it_value.tv_sec = limit_ms / 1000;
    timer.it_value.tv_usec = static_cast<suseconds_t>(limit_ms % 1000) * 1000;
    setitimer(ITIMER_PROF, &timer, nullptr);
}

}  // namespace

// Arguments: the flag, the memory limit in bytes, the processor time limit for one picture in
// ms. Each picture comes framed on the standard input; each gets a line: "shown", "large",
// "slow" (its last) or "none",
// with its width, height and decoded bytes.
int Run_Picture_Trial(int argc, char** argv) {
    if (argc < 4) return 2;
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    // The decoders are loaded before the clock starts: they are no cost of a picture.
    QImageReader::supportedImageFormats();
    const int limit_ms = arguments.at(3).toInt();
    // Each picture's processor time is counted on its own; the limit on the whole trial's
    // only backs it up.
    Limit_Trial(arguments.at(2).toULongLong(), limit_ms * Most_Stimulus_Pictures);
    std::signal(SIGPROF, Out_Of_Picture_Time);
    Say("ready\n");
    QByteArray line;
    while (Read_Line(line)) {
        const qsizetype size = line.toLongLong();
        if (size < 0 || static_cast<std::size_t>(size) > Max_Picture_Bytes) break;
        QByteArray bytes(size, Qt::Uninitialized);
        if (!Read_Exactly(bytes.data(), static_cast<std::size_t>(size))) break;
        Decoding decoding;
        Picture_Time(limit_ms);
        const QImage image = Decode_Within(bytes, Max_Decoded_Picture_Bytes, {}, &decoding);
        Picture_Time(0);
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
    Busy_Note note(view_, paths.size());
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
                      input, limit_ms_ * Picture_Trial_Clock_Factor, true);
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
                note.Done(results.size());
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
