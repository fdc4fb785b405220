// The trial layout of an instruction text, in a process of the program's own: the program is
// started again with a hidden argument, lays the text out as the instruction box would, at the
// box's width and in its font, decoding the pictures it names, and is stopped when it takes
// longer than a time limit or more memory than a limit. The screen keeps answering meanwhile
// (it repaints, and answers the window manager; input waits until the trial is over). The
// program started again is the one that runs (/proc/self/exe), even when its file has been
// replaced or deleted since it started.
#pragma once

#include <QByteArray>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <cstddef>
#include <functional>

#include "platform/layout_trial.h"

namespace kolt {

// What a text may cost to lay out: the processor time of its layout (reading its pictures'
// sizes included), and the memory it may take beyond what the process held at start-up. The box
// lays out a text that came through once more, in the program, at no more than the cost the
// trial measured (one layout at the same width, ui/rich_text_box.h): with the trial's start-up,
// a text that came through is shown within about a second of "Load File" on a quiet computer
// (bench/load_file).
inline constexpr int Layout_Trial_Ms = 500;
inline constexpr std::size_t Layout_Trial_Bytes = 96 * 1024 * 1024;
// The clock stops a text's layout only at this many times its processor time: a busy computer
// gives the trial less of each second, and does not make a text that fits too slow.
inline constexpr int Layout_Trial_Clock_Factor = 4;
// What decoding a text's pictures at the size they are drawn may take: the processor time of
// one picture, and of all of them. A 24-megapixel progressive JPEG takes 0.6 to 0.8 s at a
// box's size here (up to 1.1 s at twice the size, on a screen of two device pixels a pixel), so
// one picture has room for a computer three times slower; a text whose pictures take longer is
// still answered within about 5 s.
inline constexpr int Trial_Picture_Ms = 3'500;
inline constexpr int Trial_Pictures_Ms = 4'500;
// The clock stops a picture's decoding only well past its processor time, so that a busy
// computer does not refuse an ordinary picture.
inline constexpr int Trial_Picture_Clock_Ms = 6'000;
// What decoders hold while they decode one picture of a text, beside the pictures' budget at
// the size they are drawn: a progressive JPEG of 24 megapixels keeps 72 MB of coefficients
// (144 MB without chroma subsampling); a decoder that cannot scale holds the picture at its own
// size, one picture's most.
inline constexpr std::size_t Layout_Trial_Decoder_Bytes = 160 * 1024 * 1024;
// A stimulus picture's decoders.
inline constexpr std::size_t Trial_Decoder_Bytes = 32 * 1024 * 1024;

class Qt_Layout_Trial final : public Layout_Trial {
  public:
    explicit Qt_Layout_Trial(int limit_ms = Layout_Trial_Ms,
                             std::size_t limit_bytes = Layout_Trial_Bytes)
        : limit_ms_(limit_ms), limit_bytes_(limit_bytes) {}
    Layout_Trial_Result Try(const std::string& text, bool rich) override;
    // The window whose rich-text box the text is laid out for; without one, the box's width on
    // a window of 1024 by 768.
    void Set_View(QWidget* view) { view_ = view; }

  private:
    int limit_ms_;
    std::size_t limit_bytes_;
    QPointer<QWidget> view_;
};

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

// The hidden argument that starts the program as a text's trial (Run_Layout_Trial says what
// follows it).
inline constexpr const char* Layout_Trial_Flag = "--kolt-layout-trial";

// Whether the program was started as a trial (a text's layout, or pictures), and the trial's
// own main().
bool Is_Layout_Trial(int argc, char** argv);
int Run_Layout_Trial(int argc, char** argv);

}  // namespace kolt
