// A check in a process of the program's own, as both checks run: an instruction text's layout
// (qt_layout_trial.h) and START's stimulus pictures (qt_picture_trial.h). The program is started
// again with a hidden argument; the process bounds its own memory and processor time
// (Limit_Trial), the program watches it by the clock, and what it says is read back within a
// bound. The screen keeps answering meanwhile (it repaints, and answers the window manager;
// input waits until the check is over). The program started again is the one that runs
// (/proc/self/exe), even when its file has been replaced or deleted since it started.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>

namespace kolt {

// What came of one run of a trial process.
struct Trial_Run {
    bool Ready = false;          // it said it was ready: its start-up is over
    bool Stopped = false;        // stopped by the clock, past its limit
    bool Out_Of_Memory = false;  // it ended as out of memory
    bool Out_Of_Time = false;    // its processor time ran out
    bool Answered = false;       // it ended by itself, with its work done
    QByteArray Said;             // what it wrote
    QString Failure;             // why it gave no answer, for the researcher, else empty
};

// One trial process watched from the event loop, so that several can run at once: what it says
// grows in `Run().Said` (`On_Said` runs after each piece), its limit runs from its "ready" and
// anew from each `Restart_Limit()`, and `On_Ended` runs once it has ended, with the run's
// outcome set.
class Trial_Process {
  public:
    Trial_Process(const QString& flag, const QStringList& arguments, int limit_ms);
    ~Trial_Process();
    Trial_Process(const Trial_Process&) = delete;
    Trial_Process& operator=(const Trial_Process&) = delete;
    // Starts it; false, with the run's `Failure` said, when it could not start.
    bool Start();
    void Write(const QByteArray& bytes) { process_.write(bytes); }
    void Close_Input() { process_.closeWriteChannel(); }
    // Starts its limit anew: `limit_ms` when given, else its own.
    void Restart_Limit(int limit_ms = 0) { limit_.start(limit_ms > 0 ? limit_ms : limit_ms_); }
    // Stops it at once, as its limit would.
    void Stop();
    bool Ended() const { return ended_; }
    Trial_Run& Run() { return run_; }
    std::function<void()> On_Said;
    std::function<void()> On_Ended;

  private:
    void End();
    QProcess process_;
    QTimer limit_;
    int limit_ms_;
    Trial_Run run_;
    bool ended_ = false;
};

// Runs the program again as a trial: the hidden `flag`, then `arguments`, with `input` on its
// standard input. The limit runs from the moment it says "ready" and, with `per_answer`, anew
// from each line it says after that (`answer_ms` from then on, when it is given). A busy cursor
// shows meanwhile.
Trial_Run Run_Trial(const QString& flag, const QStringList& arguments, const QByteArray& input,
                    int limit_ms, bool per_answer, int answer_ms = 0);

// The program a trial starts: the running one, or, for tests, the one named here (a path that
// does not exist stands for a program that cannot start).
void Set_Trial_Program(const QString& path);

// The address sanitizer (a test build) reserves far more address space than it uses: under it
// only the time limit holds. The time limit stays as it is: Qt's own reading and layout, where a
// costly file spends its time, are not slowed by it, and a longer limit would let such a file
// through.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool Under_Address_Sanitizer = true;
#else
inline constexpr bool Under_Address_Sanitizer = false;
#endif

// In a trial process: bounds its memory (beyond what it holds now) and processor time, and
// ends it with the program. Out of memory it ends with Out_Of_Memory_Exit, even where Qt does
// not check what an allocation gave and would crash on it.
void Limit_Trial(std::size_t bytes, int limit_ms);
constexpr int Out_Of_Memory_Exit = 3;
// In a trial process: counts the processor time of one piece of work from now on (0 stops
// counting); past `limit_ms` the trial says "slow" and ends.
void Limit_Processor_Time(int limit_ms);
// Writes a line to the program that started the trial.
void Say(const QByteArray& line);

// A check's own main(), reached when the program is started with its hidden flag.
struct Trial_Main {
    const char* Flag;
    int (*Main)(int argc, char** argv);
};
// When the program was started as one of these trials, runs it and gives its exit code; else
// nothing. The trial's main() gets the program's own name first, then its flag, then its own
// arguments.
std::optional<int> Run_Trial_Main(int argc, char** argv, std::initializer_list<Trial_Main> mains);

}  // namespace kolt
