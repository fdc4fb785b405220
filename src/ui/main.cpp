// KOLT: runs the reaction-time procedure in full-screen blocks and writes its data files into
// the working folder.
#include <QApplication>
#include <filesystem>
#include <iostream>

#include "app/program_config_file.h"
#include "platform/marker_port.h"
#include "platform/scheduling.h"
#include "ui/frames/x11_platform.h"
#include "ui/program.h"

int main(int argc, char** argv) {
    if (const auto check = kolt::Run_As_Check(argc, argv)) return *check;
    kolt::Prefer_X11_Platform(argc, argv);
    QApplication application(argc, argv);
    application.setApplicationName("KOLT");
    application.setFont(QFont("Arial"));
    // The researcher learns where marker codes go, or why they are dropped, before a session
    // is recorded without them; the participant's screens never say it.
    auto port = kolt::Open_Parallel_Marker_Port();
    std::cout << port->Describe() << std::endl;
    auto config = kolt::Load_Program_Config(kolt::Program_Config_Path());
    std::cout << config.Report << std::endl;
    // What the system grants is tried once, before any participant's screen. Raised are the
    // event loop's thread (the one that raises) and Qt's reader of the X connection, which hands
    // each key to it; Qt's D-Bus thread and its thread pool stay at the normal priority.
    kolt::Scheduling_Priority priority({"QXcbEventQueue"});
    kolt::Program program(std::filesystem::current_path(), std::move(config.Config),
                          std::move(port), &priority);
    std::cout << program.Describe_Timing() << std::endl;
    std::cout << priority.Describe() << std::endl;
    program.Start(kolt::Screen_Id::Start);
    return application.exec();
}
