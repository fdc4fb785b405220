// The trial layout of an instruction text, in a process of the program's own: the program is
// started again with a hidden argument, lays the text out as the instruction box would, at the
// box's width and in its font, and is stopped when it takes longer than a time limit or more
// memory than a limit. The screen keeps answering meanwhile (it repaints, and answers the
// window manager; input waits until the trial is over).
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstddef>

#include "platform/layout_trial.h"

namespace kolt {

// What a text may cost to lay out: the time from the trial's start-up on, and the memory it
// may take beyond what the process held at start-up. The box lays out a text that came through
// once more, in the program, at no more than the cost the trial measured (one layout at the
// same width, ui/rich_text_box.h): with the trial's start-up, a text that came through is shown
// within about a second of "Load File" on a quiet computer (bench/load_file).
inline constexpr int Layout_Trial_Ms = 500;
inline constexpr std::size_t Layout_Trial_Bytes = 96 * 1024 * 1024;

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

// Whether the program was started as a trial layout, and the trial's own main().
bool Is_Layout_Trial(int argc, char** argv);
int Run_Layout_Trial(int argc, char** argv);

}  // namespace kolt
