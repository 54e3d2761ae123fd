// Tests that run once for every kernel of a routine, this machine's or not:
// a kernel that cannot run here is reported as skipped, with its name and
// the reason, rather than left out.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/cpu.h"

namespace qorvane {

// A kernel prints as its name in the messages of failed tests.
template <typename Kernel>
requires requires(const Kernel& kernel) { kernel.name, kernel.needs; }
void PrintTo(const Kernel& kernel, std::ostream* out) { *out << kernel.name; }

namespace gather {
using qorvane::PrintTo;
}
namespace hex {
using qorvane::PrintTo;
}
namespace crc32 {
using qorvane::PrintTo;
}

}  // namespace qorvane

namespace qorvane::testing {

template <typename Kernel>
class KernelTest : public ::testing::TestWithParam<Kernel> {
protected:
    void SetUp() override {
        const Kernel& kernel = this->GetParam();
        if (!cpu::runs(kernel.needs))
            GTEST_SKIP() << kernel.name << " does not run here: " << cpu::whyNot(kernel.needs);
    }
};

// Every kernel of the list, each test named after its kernel.
#define QORVANE_KERNEL_TESTS(Suite, allKernels)                                 \
    INSTANTIATE_TEST_SUITE_P(Kernels, Suite, ::testing::ValuesIn(allKernels()), \
                             [](const auto& info) { return std::string(info.param.name); })

}  // namespace qorvane::testing
