// The driver's tests meet cameras on the virtual bus under the umockdev preload, and
// dialogs under Qt's offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "VirtualBus.h"

int main(int argc, char** argv) {
    vrs::sim::ensurePreloaded(argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
