#include "ui/program.h"

#include <QApplication>
#include <QTimer>

#include "ui/checks/check_process.h"

namespace kolt {
namespace {

// The start screen's pictures are built into the folder "pictures" beside the executable.
Program_Config With_Picture_Folder(Program_Config config) {
    if (config.Picture_Folder.empty())
        config.Picture_Folder =
            (QCoreApplication::applicationDirPath() + "/pictures").toStdString();
    return config;
}

}  // namespace

std::optional<int> Run_As_Check(int argc, char** argv) {
    return Run_Check_Main(
        argc, argv,
        {{Layout_Check_Flag, Run_Layout_Check}, {Picture_Check_Flag, Run_Picture_Check}});
}

Program::Program(std::filesystem::path working_folder, Program_Config config,
                 std::unique_ptr<Marker_Port> port, Scheduling_Priority* priority)
    : port_(display_.Log_Markers(std::move(port))),
      files_(std::move(working_folder)),
      platform_{ticks_, day_,     random_,        timers_,       *port_, alerts_,
                files_, display_, picture_check_, layout_check_, log_},
      app_(std::make_unique<App>(platform_, With_Picture_Folder(std::move(config)))),
      priority_(priority) {
    // What a timer changed is mirrored into the widgets for Qt to paint, unless the display holds
    // the painting for a frame: the frame's report mirrors it. Mirroring it before (showing the
    // too-slow message's label, which takes milliseconds on a large screen) would keep a key
    // that comes meanwhile waiting, and for nothing when the key takes the frame's place.
    timers_.After_Fire([this] {
        if (view_ && !display_.Holds_Painting()) view_->Sync();
    });
    app_->On_Screen_Changed([this](Screen& screen) { Show(screen); });
    // exit, not quit: a quit request asks every window to close first, and the lock screen
    // refuses, so the unlock code would leave the program running.
    app_->On_Quit([] { QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); }); });
}

Program::~Program() = default;

void Program::Start(Screen_Id first) {
    app_->Open(first);
}

void Program::Show(Screen& screen) {
    // A participant's screen runs raised from its opening: a large screen's first painting, and
    // every key and frame after it, wait for no other program.
    if (priority_) priority_->Raise(screen.Holds_Participant());
    // The old view may be inside one of its own handlers: let it go once the event is done.
    if (view_) {
        view_->hide();
        view_.release()->deleteLater();
    }
    view_ = std::make_unique<Screen_View>(screen, &stimulus_pictures_, &keys_);
    alerts_.Set_View(view_.get());
    layout_check_.Set_View(view_.get());
    picture_check_.Set_View(view_.get());
    if (show_windows_) view_->Show_Full_Screen();
    display_.Set_View(view_.get());
    // The instruction screen, once prepared for the participant, is followed from then on: its
    // window's pixmaps are made then, which the blocks' windows take over, and it runs raised.
    view_->On_Holding_Participant([this, view = view_.get()] {
        if (view != view_.get()) return;
        if (priority_) priority_->Raise(true);
        display_.Set_View(view);
    });
}

}  // namespace kolt
