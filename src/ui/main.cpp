// KOLT: runs the reaction-time procedure in full-screen blocks and writes its data files into
// the working folder.
#include <QApplication>
#include <filesystem>

#include "app/program_config_file.h"
#include "platform/marker_port.h"
#include "ui/program.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    application.setApplicationName("KOLT");
    application.setFont(QFont("Arial"));
    kolt::Program program(std::filesystem::current_path(),
                          kolt::Load_Program_Config(kolt::Program_Config_Path()),
                          kolt::Open_Parallel_Marker_Port());
    program.Start(kolt::Screen_Id::Start);
    return application.exec();
}
