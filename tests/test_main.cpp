// The main of the core's and the command line's tests: GoogleTest's own,
// after the kernels' setting is checked, so that a run with a QORVANE_CPU it
// does not understand stops rather than test other kernels than the ones
// asked for.
#include <gtest/gtest.h>

#include "platform/cpu.h"

int main(int argc, char** argv) {
    if (!qorvane::cpu::settingUnderstood()) return 2;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
