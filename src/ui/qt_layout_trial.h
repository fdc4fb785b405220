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

// What a text may cost to lay out: the time from the trial's start-up on, and the memory it
// may take beyond what the process held at start-up. The box lays out a text that came through
// once more, in the program, at no more than the cost the trial measured (one layout at the
// same width, ui/rich_text_box.h): with the trial's start-up, a text that came through is shown
// within about a second of "Load File" on a quiet computer (bench/load_file).
inline constexpr int Layout_Trial_Ms = 500;
inline constexpr std::size_t Layout_Trial_Bytes = 96 * 1024 * 1024;
// What the pictures a text names may add: the time to decode them, and their budget of decoded
// bytes with room for what their decoders hold meanwhile.
inline constexpr int Layout_Trial_Picture_Ms = 750;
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
    void Restart_Limit() { limit_.start(limit_ms_); }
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
// from each line it says after that. A busy cursor shows meanwhile.
Trial_Run Run_Trial(const QString& flag, const QStringList& arguments, const QByteArray& input,
                    int limit_ms, bool per_answer);

// The program a trial starts: the running one, or, for tests, the one named here (a path that
// does not exist stands for a program that cannot start).
void Set_Trial_Program(const QString& path);

// In a trial process: bounds its memory (beyond what it holds now) and processor time, and
// ends it with the program.
void Limit_Trial(std::size_t bytes, int limit_ms);
constexpr int Out_Of_Memory_Exit = 3;
// Writes a line to the program that started the trial.
void Say(const QByteArray& line);

// Whether the program was started as a trial (a text's layout, or pictures), and the trial's
// own main().
bool Is_Layout_Trial(int argc, char** argv);
int Run_Layout_Trial(int argc, char** argv);

}  // namespace kolt
