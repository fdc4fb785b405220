#include "ui/checks/check_process.h"

#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <new>
#include <utility>

namespace kolt {
namespace {

// The check's own start-up (loading Qt and the fonts) is not counted against its work, but may
// not take for ever either.
constexpr int Start_Up_Limit_Ms = 10'000;
// A check's threads do little: scaling a picture's rows.
constexpr std::size_t Check_Thread_Stack_Bytes = std::size_t{1024} * 1024;
// Where /proc cannot be read, the check's address space at its start-up is taken to be this:
// several times what a check's start-up takes (a picture's check about 80 MB with Qt's
// libraries and decoders mapped), so the bound is looser there but holds.
constexpr std::size_t Start_Up_Bytes_Without_Proc = std::size_t{512} << 20;
// A check's first words.
constexpr char Ready_Line[] = "ready\n";
constexpr qsizetype Ready_Bytes = sizeof Ready_Line - 1;

// The process's address space now, in bytes, or 0 when it cannot be read.
std::size_t Address_Space_Bytes() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmSize:"))
            return line.mid(7).trimmed().split(' ').value(0).toULongLong() * 1024;
    return 0;
}

// Out of memory the check ends with its own exit code: nothing of it is worth unwinding.
[[noreturn]] void Out_Of_Memory() {
    _exit(Out_Of_Memory_Exit);
}

// Parts of Qt use what an allocation gave without checking it (the text layout's fragments
// among them): past the memory limit they crash on it instead of failing. A crash that comes
// after an allocation failed in the same piece of work (the check clears errno as each begins),
// which leaves ENOMEM behind, is the end of the memory; any other crash stays a crash.
void Crashed(int signal) {
    if (errno == ENOMEM) _exit(Out_Of_Memory_Exit);
    std::signal(signal, SIG_DFL);
    raise(signal);
}

// What the check says when its processor time runs out, set before the time is counted.
char Out_Of_Time_Words[64] = "slow\n";
std::size_t Out_Of_Time_Length = 5;

void Out_Of_Processor_Time(int) {
    if (write(STDOUT_FILENO, Out_Of_Time_Words, Out_Of_Time_Length) < 0) _exit(1);
    _exit(0);
}

QString& Check_Program() {
    static QString program;
    return program;
}

std::optional<Played_Check>& Played() {
    static std::optional<Played_Check> played;
    return played;
}

// The program that runs, even when its file has been replaced or deleted since it started.
QString Running_Program() {
    if (!Check_Program().isEmpty()) return Check_Program();
    if (QFile::exists("/proc/self/exe")) return "/proc/self/exe";
    return QCoreApplication::applicationFilePath();
}

}  // namespace

void Limit_Check(std::size_t bytes, int limit_ms) {
    // One heap for every thread: a thread's heap of its own reserves 64 MB of address space.
    mallopt(M_ARENA_MAX, 1);
    // Qt's threads (its image scaling takes one for each core) with the stack size of the
    // main thread would reserve 8 MB of address space each.
    pthread_attr_t threads;
    if (pthread_attr_init(&threads) == 0) {
        pthread_attr_setstacksize(&threads, Check_Thread_Stack_Bytes);
        pthread_setattr_default_np(&threads);
        pthread_attr_destroy(&threads);
    }
    // The check ends with the program, whatever ends the program.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The processor time is a backstop: the program stops the check by the clock before.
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

void Limit_Processor_Time(int limit_ms, std::string_view say) {
    if (limit_ms > 0) {
        // Set while no time is counted: the handler cannot run meanwhile.
        Out_Of_Time_Length = std::min(say.size(), sizeof Out_Of_Time_Words);
        std::memcpy(Out_Of_Time_Words, say.data(), Out_Of_Time_Length);
    }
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

void Set_Check_Program(const QString& path) {
    Check_Program() = path;
}

void Play_Checks(std::optional<Played_Check> played) {
    Played() = std::move(played);
}

// Arguments: the flag, the program's own name (argv[0] of the program that started the check,
// which started /proc/self/exe), then the check's own.
std::optional<int> Run_Check_Main(int argc, char** argv, std::initializer_list<Check_Main> mains) {
    if (argc < 3) return std::nullopt;
    for (const Check_Main& check : mains) {
        if (std::string_view(argv[1]) != check.Flag) continue;
        argv[0] = argv[2];
        for (int i = 2; i + 1 < argc; ++i) argv[i] = argv[i + 1];
        return check.Main(argc - 1, argv);
    }
    return std::nullopt;
}

Check_Process::Check_Process(const QString& flag, const QStringList& arguments, int limit_ms,
                             std::uint64_t most_said)
    : limit_ms_(limit_ms), most_said_(most_said) {
    process_.setProgram(Running_Program());
    process_.setArguments(QStringList{flag, QCoreApplication::arguments().value(0, "kolt")} +
                          arguments);
    process_.setStandardErrorFile(QProcess::nullDevice());
    limit_.setSingleShot(true);
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, &process_,
                     [this] { Take_Piece(process_.readAllStandardOutput()); });
    QObject::connect(&limit_, &QTimer::timeout, &process_, [this] { Stop(); });
    QObject::connect(&process_, &QProcess::finished, &process_, [this] {
        End(process_.exitStatus() == QProcess::NormalExit, process_.exitCode());
    });
}

Check_Process::~Check_Process() {
    // Ended here, without a word to anyone.
    QObject::disconnect(&process_, nullptr, nullptr, nullptr);
    limit_.stop();
}

bool Check_Process::Start() {
    limit_.start(Start_Up_Limit_Ms);
    if (Played()) {
        played_ = Played();
        QTimer::singleShot(0, &process_, [this] { Play(); });
        return true;
    }
    process_.start(QIODevice::ReadWrite);
    if (!process_.waitForStarted(Start_Up_Limit_Ms)) {
        run_.Failure = "its checking process could not start (" + process_.errorString() + ")";
        ended_ = true;
        limit_.stop();
        return false;
    }
    return true;
}

// Every piece in one turn of the event loop, then the end: nothing else the loop would run
// between them (the limit's timer) comes due in so short a time.
void Check_Process::Play() {
    while (!ended_ && !killed_ && played_next_ < played_->Pieces.size())
        Take_Piece(played_->Pieces[played_next_++]);
    if (ended_) return;
    if (killed_) return End(false, SIGKILL);
    End(!played_->Crashed, played_->Exit_Code);
}

void Check_Process::Take_Piece(const QByteArray& piece) {
    Take_Output(piece);
    if (run_.Ready && !finished_ && !ended_ && run_.Failure.isEmpty() && On_Said) On_Said();
}

// What it says is taken in the pieces the pipe holds, never more than its bound in all, and
// before its "ready" nothing but that.
void Check_Process::Take_Output(const QByteArray& piece) {
    if (finished_ || !run_.Failure.isEmpty()) return;
    said_ += static_cast<std::uint64_t>(piece.size());
    if (said_ > most_said_) return Stop_For(Said_Too_Much);
    run_.Said += piece;
    if (run_.Ready) return;
    const qsizetype compared = std::min(run_.Said.size(), Ready_Bytes);
    if (std::memcmp(run_.Said.constData(), Ready_Line, static_cast<std::size_t>(compared)) != 0)
        return Stop_For("its checking process did not start as KOLT's checks do");
    if (compared < Ready_Bytes) return;
    run_.Said.remove(0, Ready_Bytes);
    run_.Ready = true;
    limit_.start(limit_ms_);
}

void Check_Process::Stop() {
    if (ended_ || finished_) return;
    run_.Stopped = true;
    Kill();
}

void Check_Process::Stop_For(const QString& why) {
    if (finished_) return;
    if (run_.Failure.isEmpty()) run_.Failure = why;
    run_.Said.clear();
    Stop();
}

void Check_Process::Finish() {
    if (ended_ || finished_) return;
    finished_ = true;
    run_.Said.clear();
    Kill();
}

void Check_Process::Kill() {
    if (played_)
        killed_ = true;
    else
        process_.kill();
}

void Check_Process::End(bool normal, int exit_code) {
    limit_.stop();
    if (!played_) Take_Output(process_.readAllStandardOutput());
    // Ended once it had answered, it answered, whatever ended it.
    const bool by_itself = !run_.Stopped && !finished_;
    run_.Answered = finished_ || (by_itself && normal && exit_code == 0);
    run_.Out_Of_Memory = by_itself && normal && exit_code == Out_Of_Memory_Exit;
    run_.Out_Of_Time = by_itself && !normal && exit_code == SIGXCPU;
    if (run_.Failure.isEmpty() && !run_.Ready && !run_.Out_Of_Memory && !run_.Out_Of_Time)
        run_.Failure = run_.Stopped ? "its checking process did not start in time"
                                    : "its checking process ended before it started";
    ended_ = true;
    if (On_Ended) On_Ended();
}

qsizetype Line_End(Check_Process& check, qsizetype from, qsizetype most) {
    const QByteArray& said = check.Run().Said;
    const qsizetype end = said.indexOf('\n', from);
    if ((end < 0 ? said.size() : end) - from <= most) return end;
    check.Stop_For(Said_Too_Long_A_Line);
    return -1;
}

Check_Run Run_Check(const QString& flag, const QStringList& arguments, const QByteArray& input,
                    int limit_ms, std::uint64_t most_said,
                    const std::function<void(Check_Process&)>& read) {
    Check_Process check(flag, arguments, limit_ms, most_said);
    if (!check.Start()) return check.Run();
    QEventLoop loop;
    if (read) check.On_Said = [&] { read(check); };
    check.On_Ended = [&] {
        if (read && check.Run().Failure.isEmpty()) read(check);
        loop.quit();
    };
    check.Write(input);
    check.Close_Input();
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    if (!check.Ended()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    QGuiApplication::restoreOverrideCursor();
    return check.Run();
}

}  // namespace kolt
