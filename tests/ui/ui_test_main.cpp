// The Qt tests run the real widgets on Qt's offscreen platform. The checks (an instruction
// text's trial layout, stimulus pictures) start the running program again: here, this one.
#include <gtest/gtest.h>

#include <QApplication>

#include "ui/program.h"

int main(int argc, char** argv) {
    if (const auto check = kolt::Run_As_Check(argc, argv)) return *check;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
