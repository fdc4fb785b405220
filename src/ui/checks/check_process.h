// A check in a process of the program's own, as both checks run: an instruction text's layout
// (qt_layout_check.h) and START's stimulus pictures (qt_picture_check.h). The program is started
// again with a hidden argument; the process bounds its own memory and processor time
// (Limit_Check), the program watches it by the clock, and what it says is read back within a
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
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

namespace kolt {

// The processor time one picture may take to decode, in either check (a stimulus, or a picture
// an instruction file names): the most an ordinary photo takes here (a 24-megapixel progressive
// JPEG with full colour detail, about 1.4 s) with room for a computer three times slower, while
// a file made to take for ever is answered within about 5 s. The clock backs it up at three
// times as much, for a check that waits without using the processor: on a computer busy with
// other work a check's processor time grows little, its time on the clock a lot (seven checks
// of 2 s each took 7.6 to 9.2 s with a load of 24 on 8 cores).
inline constexpr int Picture_Check_Ms = 4500;
inline constexpr int Picture_Check_Clock_Factor = 3;

// What came of one run of a check process.
struct Check_Run {
    bool Ready = false;          // it said it was ready: its start-up is over
    bool Stopped = false;        // stopped by the clock, past its limit, or by its reader
    bool Out_Of_Memory = false;  // it ended as out of memory
    bool Out_Of_Time = false;    // its processor time ran out
    bool Answered = false;       // its last answer was taken, or it ended by itself
    QByteArray Said;             // what it said after "ready" that its reader has not taken
    QString Failure;             // why it gave no answer, for the researcher, else empty
};

// A check's words played without a process, for the fuzz target of the program's readers of
// what its checks say: each piece comes as one read of the check's pipe would give it, from the
// event loop (all in one turn of it), and then the check ends (exited with `Exit_Code`, or killed
// by that signal when `Crashed`). What the program writes to it is dropped; stopped, it ends as a
// killed process does, with nothing more said.
struct Played_Check {
    std::vector<QByteArray> Pieces;
    bool Crashed = false;
    int Exit_Code = 0;
};
// While set, every check that starts plays these words in place of running the program.
void Play_Checks(std::optional<Played_Check> played);

// One check process watched from the event loop, so that several can run at once. Its first
// line must be "ready"; what it says after that grows in `Run().Said`, where its reader takes
// it (`On_Said` runs after each piece). Its limit runs from its "ready" and anew from each
// `Restart_Limit()`, and `On_Ended` runs once it has ended, with the run's outcome set. What it
// may say in all is bounded: past `most_said` bytes it is stopped, as no answer. Once its reader
// has taken its last answer it is done (`Finish()`): a check that answered and does not exit
// holds up nothing.
class Check_Process {
  public:
    Check_Process(const QString& flag, const QStringList& arguments, int limit_ms,
                  std::uint64_t most_said);
    ~Check_Process();
    Check_Process(const Check_Process&) = delete;
    Check_Process& operator=(const Check_Process&) = delete;
    // Starts it; false, with the run's `Failure` said, when it could not start.
    bool Start();
    void Write(const QByteArray& bytes) {
        if (!played_) process_.write(bytes);
    }
    void Close_Input() {
        if (!played_) process_.closeWriteChannel();
    }
    // Starts its limit anew: `limit_ms` when given, else its own.
    void Restart_Limit(int limit_ms = 0) { limit_.start(limit_ms > 0 ? limit_ms : limit_ms_); }
    // Stops it at once, as its limit would.
    void Stop();
    // Stops it for something it said: nothing it said is taken, and `why` is the run's failure.
    void Stop_For(const QString& why);
    // Its last answer has been taken: it is ended now, as answered, whatever it does after, and
    // nothing more it says is read.
    void Finish();
    bool Ended() const { return ended_; }
    Check_Run& Run() { return run_; }
    std::function<void()> On_Said;
    std::function<void()> On_Ended;

  private:
    // Takes a piece of what it said, as one read of its pipe gives it.
    void Take_Piece(const QByteArray& piece);
    void Take_Output(const QByteArray& piece);
    void End(bool normal_exit, int exit_code);
    void Kill();
    void Play();
    QProcess process_;
    QTimer limit_;
    int limit_ms_;
    std::uint64_t most_said_;
    std::uint64_t said_ = 0;  // all it has said
    Check_Run run_;
    bool finished_ = false;
    bool ended_ = false;
    // Played words in place of a process (Play_Checks): the next piece, and whether it was killed.
    std::optional<Played_Check> played_;
    std::size_t played_next_ = 0;
    bool killed_ = false;
};

// Why a check that said what no answer says is stopped. What a check says is bounded by what it
// was given (a text's length, the pictures asked for), and its words and pictures are its own,
// whatever the file: no file makes it say more, or other words. The researcher is told that the
// fault is KOLT's.
inline constexpr char Said_Too_Much[] =
    "its checking process wrote more than its answers take, which is a fault in KOLT, not in the "
    "file";
inline constexpr char Said_Too_Long_A_Line[] =
    "its checking process wrote a line longer than any of its answers, which is a fault in KOLT, "
    "not in the file";
inline constexpr char Said_No_Answer[] =
    "its checking process gave an answer KOLT does not know, which is a fault in KOLT, not in the "
    "file";
inline constexpr char Said_No_Picture[] =
    "its checking process gave back no picture KOLT can show, which is a fault in KOLT, not in the "
    "file";

// The end of the line that begins at `from` in what a check said (where its '\n' is), or -1
// while it has not come whole. A line longer than `most` bytes is no answer: the check is
// stopped for it, and -1 given.
qsizetype Line_End(Check_Process& check, qsizetype from, qsizetype most);

// Runs the program again as a check: the hidden `flag`, then `arguments`, with `input` on its
// standard input, and a busy cursor meanwhile. The limit runs from the moment it says "ready";
// `read` takes what it says as it comes (it may restart the limit, or stop the check).
Check_Run Run_Check(const QString& flag, const QStringList& arguments, const QByteArray& input,
                    int limit_ms, std::uint64_t most_said,
                    const std::function<void(Check_Process&)>& read = {});

// The program a check starts: the running one, or, for tests, the one named here (a path that
// does not exist stands for a program that cannot start).
void Set_Check_Program(const QString& path);

// The address sanitizer (a test build) reserves far more address space than it uses: under it
// only the time limit holds. The time limit stays as it is: Qt's own reading and layout, where a
// costly file spends its time, are not slowed by it, and a longer limit would let such a file
// through.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool Under_Address_Sanitizer = true;
#else
inline constexpr bool Under_Address_Sanitizer = false;
#endif

// In a check process: bounds its memory (beyond what it holds now) and processor time, and
// ends it with the program. Out of memory it ends with Out_Of_Memory_Exit, even where Qt does
// not check what an allocation gave and would crash on it.
void Limit_Check(std::size_t bytes, int limit_ms);
constexpr int Out_Of_Memory_Exit = 3;
// In a check process: counts the processor time of one piece of work from now on (0 stops
// counting); past `limit_ms` the check says `say` (a line of at most 63 bytes) and ends.
void Limit_Processor_Time(int limit_ms, std::string_view say = "slow\n");
// Writes a line to the program that started the check.
void Say(const QByteArray& line);

// A check's own main(), reached when the program is started with its hidden flag.
struct Check_Main {
    const char* Flag;
    int (*Main)(int argc, char** argv);
};
// When the program was started as one of these checks, runs it and gives its exit code; else
// nothing. The check's main() gets the program's own name first, then its flag, then its own
// arguments.
std::optional<int> Run_Check_Main(int argc, char** argv, std::initializer_list<Check_Main> mains);

}  // namespace kolt
