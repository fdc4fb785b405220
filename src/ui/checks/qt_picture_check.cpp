#include "ui/checks/qt_picture_check.h"

#include <malloc.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>

#include "block/block_screen_parameters.h"
#include "model/screen.h"
#include "ui/checks/check_process.h"
#include "ui/pictures/picture_transfer.h"
#include "ui/pictures/pictures.h"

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

// A picture's path on the check's input: its length on a line, then its bytes.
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

// A check's answer for one picture: "shown" (its pixels follow), "missing", "unreadable", "big"
// (a file larger than a picture file may be), "none" (no picture), "large", "pixels" (more than
// its kind's bound), "slow" or "broken" (a picture its decoder could not decode), then its
// width, height and decoded bytes, the decodings it made, the file's size, 1 or 0 for its
// transparency and for a kind decoded to its size, and the way it is decoded (a Picture_Kind's
// number; any other is taken as Other). Any other word is no answer. One table for the check that
// writes the word and the program that reads it.
struct Answer_Word {
    const char* Word;
    Picture_Outcome Outcome;
};
constexpr Answer_Word Answer_Words[] = {
    {"shown", Picture_Outcome::Shown},
    {"missing", Picture_Outcome::Missing},
    {"unreadable", Picture_Outcome::Unreadable},
    {"big", Picture_Outcome::File_Too_Large},
    {"large", Picture_Outcome::Too_Large},
    {"slow", Picture_Outcome::Too_Slow},
    {"broken", Picture_Outcome::Not_Decoded},
    {"none", Picture_Outcome::No_Picture},
    {"pixels", Picture_Outcome::Too_Many_Pixels},
};

QByteArray Word_For(Picture_Outcome outcome) {
    for (const Answer_Word& a : Answer_Words)
        if (a.Outcome == outcome) return a.Word;
    return {};
}

std::optional<Picture_Result> Result_Of(const QByteArray& line) {
    const QList<QByteArray> words = line.split(' ');
    Picture_Result r;
    const QByteArray word = words.value(0);
    const auto known = std::find_if(std::begin(Answer_Words), std::end(Answer_Words),
                                    [&word](const Answer_Word& a) { return word == a.Word; });
    if (known == std::end(Answer_Words)) return std::nullopt;
    r.Outcome = known->Outcome;
    r.Width = words.value(1).toLongLong();
    r.Height = words.value(2).toLongLong();
    r.Decoded_Bytes = words.value(3).toULongLong();
    r.File_Bytes = words.value(5).toULongLong();
    r.Transparent = words.value(6) == "1";
    r.Decoded_To_Size = words.value(7) == "1";
    bool numbered = false;
    const int kind = words.value(8).toInt(&numbered);
    if (numbered && kind >= 0 && kind < static_cast<int>(std::size(Picture_Kind_Bounds)))
        r.Kind = static_cast<Picture_Kind>(kind);
    return r;
}

bool Refused(const Picture_Result& r) {
    return r.Outcome != Picture_Outcome::Shown;
}

// What a picture in a check that ended before it answered came to. Ended while it handed the
// picture back, the picture had come through: the process, not the picture, stopped on the way.
Picture_Result Unanswered(const Check_Run& run, bool handing_back) {
    if (!run.Failure.isEmpty())
        return {Picture_Outcome::Not_Checked, 0, 0, 0, run.Failure.toStdString()};
    if (handing_back)
        return {Picture_Outcome::Not_Checked, 0, 0, 0,
                "its checking process stopped while handing back the picture"};
    if (run.Out_Of_Memory) return {Picture_Outcome::Too_Large, 0, 0, 0, {}};
    if (run.Stopped || run.Out_Of_Time) return {Picture_Outcome::Too_Slow, 0, 0, 0, {}};
    return {Picture_Outcome::Not_Checked, 0, 0, 0, "its checking process ended without an answer"};
}

// The checks may take seconds: past a moment, a short text over the window says what the
// program is doing, besides the busy cursor, until the work is over.
class Busy_Note {
  public:
    Busy_Note(QWidget* view, std::size_t pictures) : view_(view), pictures_(pictures) {
        clock_.start();
        QTimer::singleShot(Busy_Note_After_Ms, &timer_owner_, [this] { Show(); });
    }
    ~Busy_Note() { delete note_; }
    Busy_Note(const Busy_Note&) = delete;
    Busy_Note& operator=(const Busy_Note&) = delete;
    // `done` pictures have been checked and held; shown at once when the note is due.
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
        note_->update();
    }
    QPointer<QWidget> view_;
    QPointer<QLabel> note_;
    QObject timer_owner_;
    QElapsedTimer clock_;
    std::size_t pictures_;
    std::size_t done_ = 0;
};

// The longest path a check takes: far longer than any file system's.
constexpr qsizetype Longest_Path_Bytes = 65536;
// The longest answer line a check says (Result_Of): a word and eight numbers.
constexpr qsizetype Longest_Answer_Bytes = 128;

// The memory a picture's decoding freed stays with the check for its next picture. Taken from
// the system anew, every page of it is handed over again (a 24-megapixel progressive JPEG's
// arrays are some 40,000 pages), which here took as long as the decoding itself.
void Keep_Freed_Memory() {
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

// The process's address space now, in bytes, or 0 when it cannot be read.
std::uint64_t Address_Space_Bytes() {
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    return statm.readLine().split(' ').value(0).toULongLong() *
           static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// Each picture's share of the check's memory: what its decoding may take beyond its file's
// bytes and what the check holds, whatever an earlier picture left free to be taken again. The
// check's own limit bounds the file and the decoding together.
class Picture_Memory {
  public:
    Picture_Memory() { getrlimit(RLIMIT_AS, &whole_); }
    void Bound(std::uint64_t bytes) {
        if (Under_Address_Sanitizer || whole_.rlim_cur == RLIM_INFINITY) return;
        const std::uint64_t space = Address_Space_Bytes();
        const std::uint64_t free = mallinfo2().fordblks;
        if (space == 0 || free > space) return;
        rlimit share = whole_;
        share.rlim_cur = std::min<rlim_t>(whole_.rlim_cur, space - free + bytes);
        setrlimit(RLIMIT_AS, &share);
    }
    void Release() {
        if (!Under_Address_Sanitizer) setrlimit(RLIMIT_AS, &whole_);
    }

  private:
    rlimit whole_{RLIM_INFINITY, RLIM_INFINITY};
};

// A picture's processor time ran out: the check says so and ends (only what a signal may call).
void Out_Of_Picture_Time(int) {
    static constexpr char slow[] = "slow 0 0 0 0\n";
    if (write(STDOUT_FILENO, slow, sizeof slow - 1) < 0) _exit(1);
    _exit(0);
}

}  // namespace

// Arguments: the flag, the memory limit in bytes, the processor time limit for one picture in
// ms, the box's width and height (0 0: pictures as they are). Each picture's path comes framed
// on the standard input; each gets a line (Result_Of), and a picture shown its pixels after it.
int Run_Picture_Check(int argc, char** argv) {
    if (argc < 6) return 2;
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    // The decoders are loaded before the clock starts: they are no cost of a picture.
    QImageReader::supportedImageFormats();
    // Qt scales large pictures on threads of its own: one is enough beside the other checks,
    // and every thread's stack counts against the memory limit.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    const int limit_ms = arguments.at(3).toInt();
    const QSize box(arguments.at(4).toInt(), arguments.at(5).toInt());
    // Each picture's processor time is counted on its own; the limit on the whole check's
    // only backs it up.
    Limit_Check(arguments.at(2).toULongLong(), limit_ms * Most_Stimulus_Pictures);
    Keep_Freed_Memory();
    Picture_Memory memory;
    std::signal(SIGPROF, Out_Of_Picture_Time);
    Say("ready\n");
    QByteArray line;
    while (Read_Line(line)) {
        const qsizetype size = line.toLongLong();
        if (size < 0 || size > Longest_Path_Bytes) break;
        QByteArray path(size, Qt::Uninitialized);
        if (!Read_Exactly(path.data(), static_cast<std::size_t>(size))) break;
        Decoding decoding;
        const int before = Decodings();
        errno = 0;  // a crash is judged by this picture's decoding alone (Limit_Check)
        Limit_Processor_Time(limit_ms);
        Picture_File file = Read_Picture_File(QString::fromUtf8(path), Max_Picture_File_Bytes);
        memory.Bound(Max_Decoded_Picture_Bytes + Picture_Decoder_Bytes);
        QImage image = Decode_Within(std::exchange(file.Bytes, {}), Max_Decoded_Picture_Bytes,
                                     box.isEmpty() ? QSize() : box, &decoding, Fit::Shrink);
        const bool decoded = !image.isNull();
        // Its transparency kept, its transparent pixels show the block screen behind its box.
        const QByteArray pixels = Picture_Message(std::move(image));
        memory.Release();
        Limit_Processor_Time(0);
        using File = Picture_File::State;
        // A picture decoded with no room left to hand it over takes more than it may.
        using O = Picture_Outcome;
        const O outcome = file.Outcome == File::Missing      ? O::Missing
                          : file.Outcome == File::Unreadable ? O::Unreadable
                          : file.Outcome == File::Too_Large  ? O::File_Too_Large
                          : !pixels.isEmpty()                ? O::Shown
                          : decoding.Too_Many_Pixels         ? O::Too_Many_Pixels
                          : decoding.Too_Large || decoded    ? O::Too_Large
                          : decoding.Recognised              ? O::Not_Decoded
                                                             : O::No_Picture;
        Say(Word_For(outcome) + " " + QByteArray::number(decoding.Size.width()) + " " +
            QByteArray::number(decoding.Size.height()) + " " +
            QByteArray::number(static_cast<qulonglong>(decoding.Decoded_Bytes)) + " " +
            QByteArray::number(Decodings() - before) + " " +
            QByteArray::number(static_cast<qulonglong>(file.Size)) +
            (decoding.Transparent ? " 1" : " 0") + (decoding.Decoded_To_Size ? " 1" : " 0") + " " +
            QByteArray::number(static_cast<int>(decoding.Kind)) + "\n");
        if (!pixels.isEmpty() && !Send_Picture(STDOUT_FILENO, pixels)) _exit(1);
    }
    _exit(0);
}

int Picture_Checks_At_Once(std::size_t pictures) {
    const int processors = std::clamp(QThread::idealThreadCount(), 1, Most_Picture_Checks);
    return static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(processors), pictures));
}

QSize Qt_Picture_Check::Box_Size() const {
    if (!view_) return {};
    const double scale = std::min(static_cast<double>(view_->width()) / Screen_Width_Twips,
                                  static_cast<double>(view_->height()) / Screen_Height_Twips);
    return {std::max(1, static_cast<int>(std::lround(Block_Controls::Picture_Box_Width * scale))),
            std::max(1, static_cast<int>(std::lround(Block_Controls::Picture_Box_Height * scale)))};
}

std::vector<Picture_Result> Qt_Picture_Check::Try(const std::vector<std::string>& paths) {
    decodings_ = 0;
    if (paths.empty()) return {};
    const QSize box = Box_Size();
    // A picture comes back at most at the box's size; without a box, as it is.
    const std::uint64_t most_pixel_bytes =
        box.isValid() ? static_cast<std::uint64_t>(box.width()) * box.height() * 4
                      : Max_Decoded_Picture_Bytes;
    std::vector<std::optional<Picture_Result>> answers(paths.size());
    std::size_t next = 0;
    std::size_t answered = 0;
    // Pictures after the first one refused are not checked: START stops there.
    std::size_t first_refused = paths.size();
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    struct Check {
        std::unique_ptr<Check_Process> process;
        std::size_t picture = none;  // the picture it is checking
        // Its answer "shown" for the picture, while the picture's pixels are coming.
        std::optional<Picture_Result> shown;
        std::optional<Picture_Receiver> pixels;
    };
    std::vector<Check> checks(static_cast<std::size_t>(Picture_Checks_At_Once(paths.size())));

    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    Busy_Note note(view_, paths.size());
    QEventLoop loop;
    const auto give_next = [&](Check& check) {
        check.picture = none;
        if (next < paths.size() && next < first_refused) {
            check.picture = next++;
            check.process->Write(Framed(QByteArray::fromStdString(paths[check.picture])));
        } else {
            // It has answered for every picture it will be given: done, whether it exits or not.
            check.process->Finish();
        }
    };
    const auto settle = [&](Check& check, const Picture_Result& r) {
        answers[check.picture] = r;
        note.Done(++answered);
        if (Refused(r) && check.picture < first_refused) {
            first_refused = check.picture;
            for (Check& other : checks)
                if (other.picture != none && other.picture > first_refused) other.process->Stop();
        }
    };
    // A check that says what it was not asked, or what KOLT cannot take, is stopped; its
    // picture is not checked.
    const auto stop_unchecked = [&](Check& check, const char* reason) {
        if (check.picture != none) settle(check, {Picture_Outcome::Not_Checked, 0, 0, 0, reason});
        check.picture = none;
        check.process->Run().Said.clear();
        check.process->Stop();
    };
    // Takes what the check has said, each byte once: every whole answer, and a picture's pixels
    // as they come.
    const auto take_answers = [&](Check& check) {
        QByteArray& said = check.process->Run().Said;
        qsizetype at = 0;
        while (at < said.size()) {
            if (!check.pixels) {
                const qsizetype end = Line_End(*check.process, at, Longest_Answer_Bytes);
                if (end < 0) break;
                const QByteArray line = said.mid(at, end - at);
                std::optional<Picture_Result> r = Result_Of(line);
                if (check.picture == none || !r) return stop_unchecked(check, Said_No_Answer);
                at = end + 1;
                decodings_ += line.split(' ').value(4).toInt();
                if (r->Outcome == Picture_Outcome::Shown) {
                    check.shown = r;
                    check.pixels.emplace(box, most_pixel_bytes);
                } else {
                    settle(check, *r);
                }
            }
            if (check.pixels) {
                at = check.pixels->Take(said, at);
                if (check.pixels->Outcome() == Picture_Receiver::State::Invalid)
                    return stop_unchecked(check, Said_No_Picture);
                if (check.pixels->Outcome() == Picture_Receiver::State::Incomplete) break;
                held_.Hold(QString::fromStdString(paths[check.picture]), check.pixels->Picture());
                check.pixels.reset();
                settle(check, *std::exchange(check.shown, std::nullopt));
            }
            check.process->Restart_Limit();
            give_next(check);
        }
        said.remove(0, std::min(at, said.size()));
    };
    // A check says an answer, and a picture's pixels, for each picture it is given.
    const std::uint64_t most_said =
        paths.size() * (Longest_Answer_Bytes + 1 + Max_Picture_Head_Bytes + most_pixel_bytes);
    std::size_t running = 0;
    for (Check& check : checks) {
        check.process = std::make_unique<Check_Process>(
            Picture_Check_Flag,
            QStringList{QString::number(Max_Picture_File_Bytes + Max_Decoded_Picture_Bytes +
                                        Picture_Decoder_Bytes),
                        QString::number(limit_ms_), QString::number(box.width()),
                        QString::number(box.height())},
            limit_ms_ * Picture_Check_Clock_Factor, most_said);
        if (!check.process->Start()) {
            if (next < paths.size() && next < first_refused) {
                check.picture = next++;
                settle(check, Unanswered(check.process->Run(), false));
                check.picture = none;
            }
            continue;
        }
        ++running;
        check.process->On_Said = [&take_answers, &check] { take_answers(check); };
        check.process->On_Ended = [&, &check = check] {
            take_answers(check);
            if (check.picture != none)
                settle(check, Unanswered(check.process->Run(), check.pixels.has_value()));
            check.picture = none;
            if (--running == 0) loop.quit();
        };
        give_next(check);
    }
    if (running > 0) loop.exec(QEventLoop::ExcludeUserInputEvents);
    QGuiApplication::restoreOverrideCursor();

    std::vector<Picture_Result> results;
    for (const auto& answer : answers) {
        if (!answer) break;
        results.push_back(*answer);
        if (Refused(*answer)) break;
    }
    return results;
}

}  // namespace kolt
