// The Qt tests run the real widgets on Qt's offscreen platform. An instruction text's trial
// layout starts the running program again: here, this one.
#include <gtest/gtest.h>

#include <QApplication>

#include "ui/checks/qt_layout_trial.h"

int main(int argc, char** argv) {
    if (kolt::Is_Layout_Trial(argc, argv)) return kolt::Run_Layout_Trial(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
