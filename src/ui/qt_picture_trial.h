// The stimulus pictures tried in a process of the program's own, as a text's layout is
// (ui/qt_layout_trial.h): the process decodes the bytes the program read, one picture after the
// other, under a memory limit and a time limit for each, and says what each took. Only bytes
// that came through are decoded in the program, at once, for the session's holder.
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstddef>

#include "platform/picture_trial.h"
#include "ui/stimulus_pictures.h"

namespace kolt {

// The processor time one picture may take to decode on trial: the trial is slowed by whatever
// else the machine runs, so the clock only backs it up, at a few times as much. A session holds
// at most 48 pictures (four lists of twelve).
inline constexpr int Picture_Trial_Ms = 1000;
inline constexpr int Picture_Trial_Clock_Factor = 3;
inline constexpr int Most_Stimulus_Pictures = 48;
// The most picture files' bytes one trial is given at once.
inline constexpr std::size_t Picture_Trial_Batch_Bytes = 32 * 1024 * 1024;

class Qt_Picture_Trial final : public Picture_Trial {
  public:
    explicit Qt_Picture_Trial(Stimulus_Pictures& held, int limit_ms = Picture_Trial_Ms)
        : held_(held), limit_ms_(limit_ms) {}
    std::vector<Picture_Result> Try(const std::vector<std::string>& paths) override;
    // The window on which the blocks' picture boxes will show: pictures are held at their size
    // on it. Without one, pictures are held as they are.
    void Set_View(QWidget* view) { view_ = view; }

  private:
    QSize Box_Size() const;
    Stimulus_Pictures& held_;
    int limit_ms_;
    QPointer<QWidget> view_;
};

// The picture trial's own main(), reached through Run_Layout_Trial.
inline constexpr const char* Picture_Trial_Flag = "--kolt-picture-trial";
int Run_Picture_Trial(int argc, char** argv);

}  // namespace kolt
