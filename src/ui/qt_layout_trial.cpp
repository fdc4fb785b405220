#include "ui/qt_layout_trial.h"

#include <malloc.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCoreApplication>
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
#include "ui/rich_text_box.h"

namespace kolt {
namespace {

constexpr const char* Trial_Argument = "--kolt-layout-trial";
constexpr int Out_Of_Memory_Exit = 3;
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
        if (const std::size_t now = Address_Space_Bytes(); now > 0) {
            const rlimit space{now + bytes, now + bytes};
            setrlimit(RLIMIT_AS, &space);
        }
    }
    std::set_new_handler(Out_Of_Memory);
    std::set_terminate(Out_Of_Memory);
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

void Say(const char* line) {
    const std::size_t length = std::char_traits<char>::length(line);
    if (write(STDOUT_FILENO, line, length) != static_cast<ssize_t>(length)) _exit(1);
}

}  // namespace

bool Is_Layout_Trial(int argc, char** argv) {
    return argc >= 2 && std::string(argv[1]) == Trial_Argument;
}

// Arguments: the flag, the memory limit in bytes, the time limit in ms, 1 for HTML, the box's
// width and height, its font. The text comes on the standard input. The text is shown in a box
// of the trial's own and laid out, as the screen's box will: what a box does beyond laying out
// (placing its cursor, its scroll bars) costs time too. Nothing is painted: painting shows
// only what fits in the box, and Qt paints large areas on threads of its own, which the
// memory limit could keep from starting.
int Run_Layout_Trial(int argc, char** argv) {
    if (argc < 8) return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const std::size_t bytes = arguments.at(2).toULongLong();
    const bool rich = arguments.at(4) == "1";
    QFont font;
    font.fromString(arguments.at(7));
    Rich_Text_Box box(nullptr, Document_Pictures_Mode::Left_Out);
    box.setFont(font);
    box.resize(arguments.at(5).toInt(), arguments.at(6).toInt());
    // The fonts are loaded before the clock starts: they are no cost of the text.
    box.Show_Text("x", rich);
    box.document()->documentLayout()->documentSize();
    Limit_Trial(bytes, arguments.at(3).toInt());
    Say("ready\n");
    box.Show_Text(Read_Standard_Input(), rich);
    box.document()->documentLayout()->documentSize();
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
    QProcess trial;
    trial.setProgram(QCoreApplication::applicationFilePath());
    trial.setArguments({Trial_Argument, QString::number(limit_bytes_), QString::number(limit_ms_),
                        rich ? "1" : "0", QString::number(size.width()),
                        QString::number(size.height()), font.toString()});
    trial.setStandardErrorFile(QProcess::nullDevice());
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    bool ready = false;
    bool stopped = false;
    QByteArray said;
    QObject::connect(&trial, &QProcess::readyReadStandardOutput, &loop, [&] {
        said += trial.readAllStandardOutput();
        if (!ready && said.contains("ready\n")) {
            ready = true;
            limit.start(limit_ms_);
        }
    });
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
        stopped = true;
        trial.kill();
    });
    QObject::connect(&trial, &QProcess::finished, &loop, &QEventLoop::quit);
    limit.start(Start_Up_Limit_Ms);
    trial.start(QIODevice::ReadWrite);
    if (!trial.waitForStarted(Start_Up_Limit_Ms))
        return {Layout_Trial_Outcome::Failed, trial.errorString().toStdString()};
    trial.write(text.data(), static_cast<qint64>(text.size()));
    trial.closeWriteChannel();
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    if (trial.state() != QProcess::NotRunning) loop.exec(QEventLoop::ExcludeUserInputEvents);
    QGuiApplication::restoreOverrideCursor();
    said += trial.readAllStandardOutput();

    if (stopped && ready) return {Layout_Trial_Outcome::Too_Slow, {}};
    if (stopped) return {Layout_Trial_Outcome::Failed, "it did not start in time"};
    if (trial.exitStatus() == QProcess::NormalExit && trial.exitCode() == 0 &&
        said.contains("done\n"))
        return {Layout_Trial_Outcome::Fits, {}};
    if (trial.exitStatus() == QProcess::NormalExit && trial.exitCode() == Out_Of_Memory_Exit)
        return {Layout_Trial_Outcome::Too_Much_Memory, {}};
    if (trial.exitStatus() == QProcess::CrashExit && trial.exitCode() == SIGXCPU)
        return {Layout_Trial_Outcome::Too_Slow, {}};
    return {Layout_Trial_Outcome::Failed, "its layout ended without an answer"};
}

}  // namespace kolt
