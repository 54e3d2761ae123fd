#include "platform/cpu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cipher/gather.h"
#include "digest/crc32.h"
#include "values/hex.h"

namespace qorvane {
namespace {

using cpu::Need;

constexpr Need kEveryFeature[] = {Need::Ssse3, Need::Avx2, Need::Pclmul, Need::Neon, Need::Pmull, Need::Simd128};

std::string settingOfThisRun() {
    const char* value = std::getenv("QORVANE_CPU");
    return value == nullptr ? "" : value;
}

struct SettingCase {
    const char* value;
    std::vector<Need> off;
    const char* error;  // a part of the message, or null where the value is understood
};

void PrintTo(const SettingCase& c, std::ostream* out) { *out << '"' << c.value << '"'; }

class QorvaneCpuSetting : public ::testing::TestWithParam<SettingCase> {};

TEST_P(QorvaneCpuSetting, TurnsOffTheNamedFeaturesAndThoseBuiltOnThem) {
    const SettingCase& c = GetParam();
    const cpu::Setting setting = cpu::readSetting(c.value);
    if (c.error != nullptr) {
        EXPECT_NE(setting.error.find(c.error), std::string::npos) << setting.error;
        EXPECT_NE(setting.error.find("no-avx2"), std::string::npos) << "lists the known names: " << setting.error;
        return;
    }
    EXPECT_EQ(setting.error, "");
    EXPECT_EQ(setting.off, c.off);
    EXPECT_EQ(setting.portable, std::string_view(c.value).find("portable") != std::string_view::npos);
}

const std::vector<Need> kAll(std::begin(kEveryFeature), std::end(kEveryFeature));

INSTANTIATE_TEST_SUITE_P(
    Values, QorvaneCpuSetting,
    ::testing::Values(SettingCase{"", {}, nullptr}, SettingCase{"portable", kAll, nullptr},
                      SettingCase{"no-avx2", {Need::Avx2}, nullptr},
                      SettingCase{"no-ssse3", {Need::Ssse3, Need::Avx2}, nullptr},
                      SettingCase{"no-ssse3,no-pclmul", {Need::Ssse3, Need::Avx2, Need::Pclmul}, nullptr},
                      SettingCase{" no-PCLMUL , no-neon,", {Need::Pclmul, Need::Neon, Need::Pmull}, nullptr},
                      SettingCase{"no-pmull,no-simd128", {Need::Pmull, Need::Simd128}, nullptr},
                      SettingCase{"no-avx2,portable", kAll, nullptr}, SettingCase{"no-avx", {}, "\"no-avx\""},
                      SettingCase{"avx2", {}, "\"avx2\" is not understood"},
                      SettingCase{"no-ssse3,no-sse9", {}, "\"no-sse9\""}, SettingCase{"no-", {}, "\"no-\""},
                      SettingCase{"fast", {}, "QORVANE_CPU=fast"}));

// The kernel suites run once for every tier of kernels this machine has
// (QORVANE_CPU unset, no-avx2, portable; see scripts/test-all): in each of
// these runs, the features turned off are the ones written out here.
struct Tier {
    const char* value;
    bool portable;
    std::vector<Need> off;
};

TEST(KernelChoice, QorvaneCpuOfThisRunTurnsOffWhatItNames) {
    const Tier tiers[] = {{"", false, {}}, {"no-avx2", false, {Need::Avx2}}, {"portable", true, kAll}};
    const std::string value = settingOfThisRun();
    const Tier* tier =
        std::find_if(std::begin(tiers), std::end(tiers), [&](const Tier& t) { return value == t.value; });
    if (tier == std::end(tiers)) GTEST_SKIP() << "QORVANE_CPU=" << value << " is not one of the tiers of the tests";
    EXPECT_EQ(cpu::portableForced(), tier->portable);
    for (const Need need : kEveryFeature) {
        const bool off = std::find(tier->off.begin(), tier->off.end(), need) != tier->off.end();
        EXPECT_EQ(cpu::turnedOff(need), off) << static_cast<int>(need);
    }
}

// In any run, the kernels of the features turned off do not run, and every
// routine uses the fastest kernel left.
TEST(KernelChoice, KernelsTurnedOffDoNotRunAndTheFastestLeftIsChosen) {
    for (const Need need : kEveryFeature) {
        if (cpu::turnedOff(need)) {
            EXPECT_FALSE(cpu::runs(need));
            EXPECT_FALSE(cpu::whyNot(need).empty());
        }
    }
    EXPECT_STREQ(gather::chosen().name, gather::kernels().back().name);
    EXPECT_STREQ(hex::chosen().name, hex::kernels().back().name);
    EXPECT_STREQ(crc32::chosen().name, crc32::kernels().back().name);
}

TEST(KernelChoice, QorvaneCpuPortableLeavesOnlyThePortableKernels) {
    if (!cpu::readSetting(settingOfThisRun()).portable) GTEST_SKIP() << "QORVANE_CPU is not portable in this run";
    EXPECT_STREQ(gather::chosen().name, "portable");
    EXPECT_EQ(gather::kernels().size(), 1u);
    EXPECT_EQ(hex::kernels().size(), 1u);
    EXPECT_EQ(crc32::kernels().size(), 1u);
}

#if GTEST_HAS_DEATH_TEST && !defined(QORVANE_CROSS_COMPILED)
// A program started with a setting it does not understand stops before it
// runs anything, with the message (the test binary here, started afresh).
TEST(KernelChoiceDeathTest, AnUnknownFeatureStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string before = settingOfThisRun();
    setenv("QORVANE_CPU", "no-avx2,no-turbo", 1);
    EXPECT_EXIT(std::abort(), ::testing::ExitedWithCode(2),
                "QORVANE_CPU=no-avx2,no-turbo: \"no-turbo\" is not understood");
    if (before.empty()) {
        unsetenv("QORVANE_CPU");
    } else {
        setenv("QORVANE_CPU", before.c_str(), 1);
    }
}
#endif

}  // namespace
}  // namespace qorvane
