#include "ui/checks/qt_layout_trial.h"

#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "ui/checks/qt_picture_trial.h"
#include "ui/pictures/document_pictures.h"
#include "ui/pictures/picture_transfer.h"
#include "ui/pictures/pictures.h"
#include "ui/widgets/bounded_document.h"
#include "ui/widgets/rich_text_box.h"

namespace kolt {
namespace {

// The trial's own start-up (loading Qt and the fonts) is not counted against the text, but
// may not take for ever either.
constexpr int Start_Up_Limit_Ms = 10'000;
// A trial's threads do little: scaling a picture's rows.
constexpr std::size_t Trial_Thread_Stack_Bytes = 1024 * 1024;
// Where /proc cannot be read, the trial's address space at its start-up is taken to be this:
// several times what a trial's start-up takes (a picture's check about 80 MB with Qt's
// libraries and decoders mapped), so the bound is looser there but holds.
constexpr std::size_t Start_Up_Bytes_Without_Proc = std::size_t{512} << 20;
// The instruction box's size on a window of 1024 by 768.
constexpr int Default_Width = 657;
constexpr int Default_Height = 729;

// The process's address space now, in bytes, or 0 when it cannot be read.
std::size_t Address_Space_Bytes() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmSize:"))
            return line.mid(7).trimmed().split(' ').value(0).toULongLong() * 1024;
    return 0;
}

// Out of memory the trial ends with its own exit code: nothing of it is worth unwinding.
[[noreturn]] void Out_Of_Memory() {
    _exit(Out_Of_Memory_Exit);
}

// Parts of Qt use what an allocation gave without checking it (the text layout's fragments
// among them): past the memory limit they crash on it instead of failing. A crash that comes
// right after an allocation failed, which leaves ENOMEM behind, is the end of the memory; any
// other crash stays a crash.
void Crashed(int signal) {
    if (errno == ENOMEM) _exit(Out_Of_Memory_Exit);
    std::signal(signal, SIG_DFL);
    raise(signal);
}

void Out_Of_Processor_Time(int) {
    static constexpr char slow[] = "slow\n";
    if (write(STDOUT_FILENO, slow, sizeof slow - 1) < 0) _exit(1);
    _exit(0);
}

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

QString& Trial_Program() {
    static QString program;
    return program;
}

// The program that runs, even when its file has been replaced or deleted since it started.
QString Running_Program() {
    if (!Trial_Program().isEmpty()) return Trial_Program();
    if (QFile::exists("/proc/self/exe")) return "/proc/self/exe";
    return QCoreApplication::applicationFilePath();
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

void Limit_Trial(std::size_t bytes, int limit_ms) {
    // One heap for every thread: a thread's heap of its own reserves 64 MB of address space.
    mallopt(M_ARENA_MAX, 1);
    // Qt's threads (its image scaling takes one for each core) with the stack size of the
    // main thread would reserve 8 MB of address space each.
    pthread_attr_t threads;
    if (pthread_attr_init(&threads) == 0) {
        pthread_attr_setstacksize(&threads, Trial_Thread_Stack_Bytes);
        pthread_setattr_default_np(&threads);
        pthread_attr_destroy(&threads);
    }
    // The trial ends with the program, whatever ends the program.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The processor time is a backstop: the program stops the trial by the clock before.
    rusage used{};
    getrusage(RUSAGE_SELF, &used);
    const rlim_t seconds = static_cast<rlim_t>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
                           static_cast<rlim_t>(limit_ms / 1000) + 2;
    const rlimit cpu{seconds, seconds + 1};
    setrlimit(RLIMIT_CPU, &cpu);
    if constexpr (!Under_Address_Sanitizer) {
        std::size_t now = Address_Space_Bytes();
        if (now == 0) now = Start_Up_Bytes_Without_Proc;
        const rlimit space{now + bytes, now + bytes};
        setrlimit(RLIMIT_AS, &space);
    }
    std::set_new_handler(Out_Of_Memory);
    std::set_terminate(Out_Of_Memory);
    // Its own stack, since a stack that cannot grow is one way out of memory.
    static char crash_stack[64 * 1024];
    const stack_t alternate{crash_stack, 0, sizeof crash_stack};
    sigaltstack(&alternate, nullptr);
    struct sigaction crash {};
    crash.sa_handler = Crashed;
    crash.sa_flags = SA_ONSTACK;
    for (const int signal : {SIGSEGV, SIGBUS}) sigaction(signal, &crash, nullptr);
    std::signal(SIGPROF, Out_Of_Processor_Time);
}

void Limit_Processor_Time(int limit_ms) {
    itimerval timer{};
    timer.it_value.tv_sec = limit_ms / 1000;
    timer.it_value.tv_usec = static_cast<suseconds_t>(limit_ms % 1000) * 1000;
    setitimer(ITIMER_PROF, &timer, nullptr);
}

void Say(const QByteArray& line) {
    if (write(STDOUT_FILENO, line.constData(), static_cast<std::size_t>(line.size())) !=
        static_cast<ssize_t>(line.size()))
        _exit(1);
}

void Set_Trial_Program(const QString& path) {
    Trial_Program() = path;
}

bool Is_Layout_Trial(int argc, char** argv) {
    return argc >= 3 && (std::string(argv[1]) == Layout_Trial_Flag ||
                         std::string(argv[1]) == Picture_Trial_Flag);
}

// Arguments: the flag, the program's own name (argv[0] of the program that started the trial,
// which started /proc/self/exe), then the trial's own. A text's trial takes the memory limit in
// bytes, the time limit in ms, 1 for HTML, the box's width and height, its font, and the device
// pixels of the screen's box for a pixel of a picture at 96 dots per inch; the text comes on
// the standard input. The text is shown in a box of the trial's own and laid out, as the
// screen's box will: what a box does beyond laying out (placing its cursor, its scroll bars)
// costs time too. Nothing is painted: painting shows only what fits in the box, and Qt paints
// large areas on threads of its own, which the memory limit could keep from starting. Then each
// picture the text names is decoded at the largest size the screen's box draws it
// (Note_Drawn_Sizes), each after a line "try" with its name, and handed back (Hand_Back); the
// first that cannot be shown ends the trial ("refused", its reason).
int Run_Layout_Trial(int argc, char** argv) {
    const std::string flag = argv[1];
    argv[0] = argv[2];
    for (int i = 2; i + 1 < argc; ++i) argv[i] = argv[i + 1];
    --argc;
    if (flag == Picture_Trial_Flag) return Run_Picture_Trial(argc, argv);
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

Trial_Process::Trial_Process(const QString& flag, const QStringList& arguments, int limit_ms)
    : limit_ms_(limit_ms) {
    process_.setProgram(Running_Program());
    process_.setArguments(QStringList{flag, QCoreApplication::arguments().value(0, "kolt")} +
                          arguments);
    process_.setStandardErrorFile(QProcess::nullDevice());
    limit_.setSingleShot(true);
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, &process_, [this] {
        run_.Said += process_.readAllStandardOutput();
        if (!run_.Ready && run_.Said.contains("ready\n")) {
            run_.Ready = true;
            limit_.start(limit_ms_);
        }
        if (On_Said) On_Said();
    });
    QObject::connect(&limit_, &QTimer::timeout, &process_, [this] { Stop(); });
    QObject::connect(&process_, &QProcess::finished, &process_, [this] { End(); });
}

Trial_Process::~Trial_Process() {
    // Ended here, without a word to anyone.
    QObject::disconnect(&process_, nullptr, nullptr, nullptr);
    limit_.stop();
}

bool Trial_Process::Start() {
    limit_.start(Start_Up_Limit_Ms);
    process_.start(QIODevice::ReadWrite);
    if (!process_.waitForStarted(Start_Up_Limit_Ms)) {
        run_.Failure = "its checking process could not start (" + process_.errorString() + ")";
        ended_ = true;
        limit_.stop();
        return false;
    }
    return true;
}

void Trial_Process::Stop() {
    if (ended_) return;
    run_.Stopped = true;
    process_.kill();
}

void Trial_Process::End() {
    limit_.stop();
    run_.Said += process_.readAllStandardOutput();
    const bool normal = process_.exitStatus() == QProcess::NormalExit;
    run_.Answered = !run_.Stopped && normal && process_.exitCode() == 0;
    run_.Out_Of_Memory = !run_.Stopped && normal && process_.exitCode() == Out_Of_Memory_Exit;
    run_.Out_Of_Time = !run_.Stopped && !normal && process_.exitCode() == SIGXCPU;
    if (!run_.Ready && !run_.Out_Of_Memory && !run_.Out_Of_Time)
        run_.Failure = run_.Stopped ? "its checking process did not start in time"
                                    : "its checking process ended before it started";
    ended_ = true;
    if (On_Ended) On_Ended();
}

Trial_Run Run_Trial(const QString& flag, const QStringList& arguments, const QByteArray& input,
                    int limit_ms, bool per_answer, int answer_ms) {
    Trial_Process trial(flag, arguments, limit_ms);
    if (!trial.Start()) return trial.Run();
    QEventLoop loop;
    // Only what came since is looked at: a trial may hand back megabytes.
    qsizetype seen = -1;  // what it had said by its "ready"
    trial.On_Said = [&] {
        const QByteArray& said = trial.Run().Said;
        if (!trial.Run().Ready) return;
        if (per_answer && seen >= 0 && said.indexOf('\n', seen) >= 0)
            trial.Restart_Limit(answer_ms);
        seen = said.size();
    };
    trial.On_Ended = [&] { loop.quit(); };
    trial.Write(input);
    trial.Close_Input();
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    if (!trial.Ended()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    QGuiApplication::restoreOverrideCursor();
    return trial.Run();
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
    Keep_Shown_Pictures(text, rich, said.Pictures);
    return {Layout_Trial_Outcome::Fits, {}};
}

}  // namespace kolt
