#include "platform/cpu.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

#include "cipher/gather.h"
#include "digest/crc32.h"
#include "values/hex.h"

namespace qorvane {
namespace {

bool portableAsked() {
    const char* setting = std::getenv("QORVANE_CPU");
    return setting != nullptr && std::string_view(setting) == "portable";
}

// The test suite runs once as it is and once under QORVANE_CPU=portable:
// in that run, nothing but the portable kernels may be used.
TEST(KernelChoice, QorvaneCpuPortableLeavesOnlyThePortableKernels) {
    EXPECT_EQ(cpu::portableForced(), portableAsked());
    if (!portableAsked()) GTEST_SKIP() << "QORVANE_CPU is not portable in this run";
    EXPECT_STREQ(gather::chosen().name, "portable");
    EXPECT_EQ(gather::kernels().size(), 1u);
    EXPECT_EQ(hex::kernels().size(), 1u);
    EXPECT_EQ(crc32::kernels().size(), 1u);
    for (const cpu::Need need : {cpu::Need::Ssse3, cpu::Need::Avx2, cpu::Need::Pclmul, cpu::Need::Neon,
                                 cpu::Need::Pmull, cpu::Need::Simd128}) {
        EXPECT_FALSE(cpu::runs(need));
        EXPECT_FALSE(cpu::whyNot(need).empty());
    }
}

}  // namespace
}  // namespace qorvane
