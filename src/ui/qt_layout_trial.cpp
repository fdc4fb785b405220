#include "ui/qt_layout_trial.h"

#include <malloc.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTimer>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include "ui/bounded_document.h"
#include "ui/pictures.h"
#include "ui/qt_picture_trial.h"
#include "ui/rich_text_box.h"

namespace kolt {
namespace {

constexpr const char* Trial_Argument = "--kolt-layout-trial";
// The trial's own start-up (loading Qt and the fonts) is not counted against the text, but
// may not take for ever either.
constexpr int Start_Up_Limit_Ms = 10'000;
// The address sanitizer (a test build) reserves far more address space than it uses: under it
// only the time limit holds. The time limit stays as it is: Qt's own reading and layout, where a
// costly file spends its time, are not slowed by it, and a longer limit would let such a file
// through.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool Under_Address_Sanitizer = true;
#else
constexpr bool Under_Address_Sanitizer = false;
#endif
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

}  // namespace

void Limit_Trial(std::size_t bytes, int limit_ms) {
    // One heap for every thread: a thread's heap of its own reserves 64 MB of address space.
    mallopt(M_ARENA_MAX, 1);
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
    return argc >= 3 &&
           (std::string(argv[1]) == Trial_Argument || std::string(argv[1]) == Picture_Trial_Flag);
}

// Arguments: the flag, the program's own name (argv[0] of the program that started the trial,
// which started /proc/self/exe), then the trial's own. A text's trial takes the memory limit in
// bytes, the time limit in ms, 1 for HTML, the box's width and height, its font; the text comes
// on the standard input. The text is shown in a box of the trial's own and laid out, as the
// screen's box will: what a box does beyond laying out (placing its cursor, its scroll bars)
// costs time too. Nothing is painted: painting shows only what fits in the box, and Qt paints
// large areas on threads of its own, which the memory limit could keep from starting; so every
// picture the text names is decoded, as painting would (Decode_Pictures). The digests of the
// pictures it decoded come before its last word.
int Run_Layout_Trial(int argc, char** argv) {
    const std::string flag = argv[1];
    argv[0] = argv[2];
    for (int i = 2; i + 1 < argc; ++i) argv[i] = argv[i + 1];
    --argc;
    if (flag == Picture_Trial_Flag) return Run_Picture_Trial(argc, argv);
    if (argc < 8) return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const std::size_t bytes = arguments.at(2).toULongLong();
    const bool rich = arguments.at(4) == "1";
    QFont font;
    font.fromString(arguments.at(7));
    Rich_Text_Box box(nullptr, Document_Pictures_Mode::On_Trial);
    box.setFont(font);
    box.resize(arguments.at(5).toInt(), arguments.at(6).toInt());
    // The fonts are loaded before the clock starts: they are no cost of the text.
    box.Show_Text("x", rich);
    box.document()->documentLayout()->documentSize();
    const int text_ms = arguments.at(3).toInt();
    Limit_Trial(bytes, text_ms + Layout_Trial_Picture_Ms);
    Say("ready\n");
    QElapsedTimer clock;
    clock.start();
    box.Show_Text(Read_Standard_Input(), rich);
    box.document()->documentLayout()->documentSize();
    // The time limit allows for decoding pictures; the text itself has its own share.
    auto* document = dynamic_cast<Bounded_Document*>(box.document());
    if (document) document->Decode_Pictures();
    const qint64 pictures_ms = document ? document->Pictures().Decoding_Ms() : 0;
    if (clock.elapsed() - pictures_ms > text_ms) {
        Say("slow\n");
        _exit(0);
    }
    if (document)
        for (const QByteArray& digest : document->Pictures().Decoded_Digests())
            Say("picture " + digest + "\n");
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
                    int limit_ms, bool per_answer) {
    Trial_Process trial(flag, arguments, limit_ms);
    if (!trial.Start()) return trial.Run();
    QEventLoop loop;
    qsizetype lines = -1;  // the lines said by its "ready"
    trial.On_Said = [&] {
        if (!trial.Run().Ready) return;
        const qsizetype now = trial.Run().Said.count('\n');
        if (per_answer && lines >= 0 && now > lines) trial.Restart_Limit();
        lines = now;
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
    const int limit_ms = limit_ms_ + Layout_Trial_Picture_Ms;
    const Trial_Run run =
        Run_Trial(Trial_Argument,
                  {QString::number(limit_bytes_ + Max_Document_Picture_Bytes + Trial_Decoder_Bytes),
                   QString::number(limit_ms_), rich ? "1" : "0", QString::number(size.width()),
                   QString::number(size.height()), font.toString()},
                  QByteArray::fromStdString(text), limit_ms, false);
    if (!run.Failure.isEmpty()) return {Layout_Trial_Outcome::Failed, run.Failure.toStdString()};
    if (run.Stopped || run.Out_Of_Time || run.Said.contains("slow\n"))
        return {Layout_Trial_Outcome::Too_Slow, {}};
    if (run.Out_Of_Memory) return {Layout_Trial_Outcome::Too_Much_Memory, {}};
    if (!run.Answered || !run.Said.contains("done\n"))
        return {Layout_Trial_Outcome::Failed, "its checking process ended without an answer"};
    // The box decodes only what the trial decoded.
    for (const QByteArray& line : run.Said.split('\n'))
        if (line.startsWith("picture ")) Accept_Picture(line.mid(8));
    return {Layout_Trial_Outcome::Fits, {}};
}

}  // namespace kolt
