// The program: the real platform, the core's App, and the one window that shows the current
// screen.
#pragma once

#include <QObject>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/app.h"
#include "platform/clocks.h"
#include "platform/files.h"
#include "platform/marker_port.h"
#include "platform/random_source.h"
#include "platform/scheduling.h"
#include "ui/checks/qt_layout_check.h"
#include "ui/checks/qt_picture_check.h"
#include "ui/frames/qt_display.h"
#include "ui/frames/qt_timers.h"
#include "ui/pictures/pictures.h"
#include "ui/pictures/stimulus_pictures.h"
#include "ui/qt_alerts.h"
#include "ui/widgets/screen_view.h"

namespace kolt {

// When the program was started again as one of its checks (an instruction text's layout, or
// stimulus pictures), runs that check and gives its exit code; else nothing.
std::optional<int> Run_As_Check(int argc, char** argv);

class Program final : public QObject {
    Q_OBJECT
  public:
    // Files are read and written in the given working folder. With `priority`, the program runs
    // raised while a participant's screen is shown (from its opening), at the normal priority
    // on the other screens.
    Program(std::filesystem::path working_folder, Program_Config config,
            std::unique_ptr<Marker_Port> port, Scheduling_Priority* priority = nullptr);
    ~Program() override;

    void Start(Screen_Id first);
    App& Core() { return *app_; }
    Screen_View* View() { return view_.get(); }
    // Which timing of frames applies, and why: one line for the researcher.
    const std::string& Describe_Timing() const { return display_.Describe(); }
    // Shows views as full-screen windows (the program) or leaves them hidden (tests).
    void Set_Show_Windows(bool show) { show_windows_ = show; }

  private:
    void Show(Screen& screen);

    Steady_Tick_Clock ticks_;
    System_Day_Clock day_;
    Standard_Random_Source random_;
    Frame_Pacer pacer_{ticks_};
    Qt_Timer_Factory timers_{ticks_, pacer_};
    Qt_Display display_{pacer_};
    std::unique_ptr<Marker_Port> port_;
    Qt_Alerts alerts_;
    Folder_File_Store files_;
    // Decoded once for the session, at START: every block's view shows them from here.
    Stimulus_Pictures stimulus_pictures_;
    Qt_Picture_Check picture_check_{stimulus_pictures_};
    Qt_Layout_Check layout_check_;
    Standard_Error_Log log_;
    Platform platform_;
    std::unique_ptr<App> app_;
    Key_Rule keys_;
    std::unique_ptr<Screen_View> view_;
    bool show_windows_ = true;
    Scheduling_Priority* priority_;
};

}  // namespace kolt
