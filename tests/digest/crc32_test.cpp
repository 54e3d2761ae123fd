#include "digest/crc32.h"

#include <gtest/gtest.h>
#if QORVANE_ZLIB_ORACLE
#include <zlib.h>
#endif

#include <random>
#include <string>

#include "platform/kernel_test.h"
#include "test_fixtures.h"

namespace qorvane {
namespace {

// zlib's checksum, the oracle, where the build has zlib (a WebAssembly build
// has none: the tests that need it are skipped there by name).
#if QORVANE_ZLIB_ORACLE
std::uint32_t zlibCrc(std::string_view bytes) {
    return static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}
#define QORVANE_NEEDS_ZLIB()
constexpr bool kZlibOracle = true;
#else
constexpr bool kZlibOracle = false;
std::uint32_t zlibCrc(std::string_view) { return 0; }
#define QORVANE_NEEDS_ZLIB() GTEST_SKIP() << "no zlib in this build to compare with"
#endif

TEST(Crc32, KnownValues) {
    EXPECT_EQ(crc32Of("123456789"), 0xCBF43926u);
    EXPECT_EQ(crc32Of(""), 0u);
}

class Crc32Kernel : public testing::KernelTest<crc32::Kernel> {};

TEST_P(Crc32Kernel, KnownValues) {
    const auto update = GetParam().update;
    EXPECT_EQ(update(0, "123456789"), 0xCBF43926u);
    EXPECT_EQ(update(0, ""), 0u);
    EXPECT_EQ(update(0, std::string(64, '\0')), 0x758D6336u);
}

// Lengths around every boundary of the folding kernels (16-byte lanes,
// 64-byte rounds), of slicing-by-8 and of the table's four stretches of 1 KiB,
// at every alignment within a cache line.
TEST_P(Crc32Kernel, EqualsZlibOverManyLengthsAndAlignments) {
    QORVANE_NEEDS_ZLIB();
    std::mt19937 random(1);
    const std::string buffer = testing::randomBytes(random, 70000);
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 300; ++n) lengths.push_back(n);
    for (std::size_t n : {511u, 512u, 513u, 4095u, 4096u, 4097u, 8191u, 8200u, 65537u}) lengths.push_back(n);
    for (std::size_t length : lengths) {
        for (std::size_t offset = 0; offset < 64; offset += (length > 300 ? 13 : 5)) {
            const std::string_view bytes(buffer.data() + offset, length);
            ASSERT_EQ(GetParam().update(0, bytes), zlibCrc(bytes)) << "length " << length << " offset " << offset;
        }
    }
}

TEST_P(Crc32Kernel, ContinuingEqualsOneShot) {
    std::mt19937 random(2);
    const std::string bytes = testing::randomBytes(random, 10000);
    const auto update = GetParam().update;
    for (std::size_t cut : {0u, 1u, 15u, 64u, 333u, 1000u, 4096u, 10000u}) {
        const std::string_view whole(bytes);
        const std::uint32_t oneShot = kZlibOracle ? zlibCrc(whole) : update(0, whole);
        EXPECT_EQ(update(update(0, whole.substr(0, cut)), whole.substr(cut)), oneShot) << "cut " << cut;
    }
}

QORVANE_KERNEL_TESTS(Crc32Kernel, crc32::allKernels);

// The checksum of two stretches joined, from theirs: every split of texts
// of many lengths, empty halves among them, and halves longer than 4 GiB
// in length (as zlib combines them).
TEST(Crc32, CombinedHalvesGiveTheWholesChecksum) {
    std::mt19937 random(7);
    for (const std::size_t size : {0, 1, 2, 7, 64, 1000, 5000}) {
        const std::string text = testing::randomBytes(random, size);
        const std::string_view whole(text);
        for (std::size_t split = 0; split <= size; split += 1 + split / 7) {
            EXPECT_EQ(crc32Combine(crc32Of(whole.substr(0, split)), crc32Of(whole.substr(split)), size - split),
                      crc32Of(whole))
                << size << " bytes split at " << split;
        }
    }
#if QORVANE_ZLIB_ORACLE
    for (const std::uint64_t length : {std::uint64_t{1} << 32, (std::uint64_t{5} << 32) + 12345}) {
        EXPECT_EQ(crc32Combine(0x12345678u, 0x9ABCDEF0u, length),
                  static_cast<std::uint32_t>(crc32_combine64(0x12345678u, 0x9ABCDEF0u, static_cast<z_off64_t>(length))))
            << length;
    }
#endif
}

}  // namespace
}  // namespace qorvane
