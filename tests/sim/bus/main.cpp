#include <gtest/gtest.h>

#include "VirtualBus.h"

int main(int argc, char** argv) {
    vrs::sim::ensurePreloaded(argc, argv);  // libusb must run under the umockdev preload
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
