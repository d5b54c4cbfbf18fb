// Tests that meet cameras run under the umockdev preload, each test in a process
// of its own (CTest starts one per test).
#include <gtest/gtest.h>

#include "VirtualBus.h"

int main(int argc, char** argv) {
    vrs::sim::ensurePreloaded(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
