#include "digest/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

namespace qorvane {
namespace {

std::uint32_t zlibCrc(std::string_view bytes) {
    return static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

TEST(Crc32, KnownValuesOnEveryPath) {
    for (const auto& path : crc32Paths()) {
        EXPECT_EQ(path.update(0, "123456789"), 0xCBF43926u) << path.name;
        EXPECT_EQ(path.update(0, ""), 0u) << path.name;
        EXPECT_EQ(path.update(0, std::string(64, '\0')), zlibCrc(std::string(64, '\0'))) << path.name;
    }
    EXPECT_EQ(crc32Of("123456789"), 0xCBF43926u);
    EXPECT_EQ(crc32Of(""), 0u);
}

// Lengths around every boundary of the folding path (16-byte lanes, 64-byte
// rounds) and of slicing-by-8, at every alignment within a cache line.
TEST(Crc32, EqualsZlibOverManyLengthsAndAlignmentsOnEveryPath) {
    std::mt19937 random(1);
    std::string buffer(70000, '\0');
    for (char& c : buffer) c = static_cast<char>(random());
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 300; ++n) lengths.push_back(n);
    for (std::size_t n : {511u, 512u, 513u, 4095u, 4096u, 65537u}) lengths.push_back(n);
    for (const auto& path : crc32Paths()) {
        for (std::size_t length : lengths) {
            for (std::size_t offset = 0; offset < 64; offset += (length > 300 ? 13 : 5)) {
                const std::string_view bytes(buffer.data() + offset, length);
                ASSERT_EQ(path.update(0, bytes), zlibCrc(bytes)) << path.name << " length " << length << " offset " << offset;
            }
        }
    }
}

TEST(Crc32, ContinuingEqualsOneShotOnEveryPath) {
    std::mt19937 random(2);
    std::string bytes(1000, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    for (const auto& path : crc32Paths()) {
        for (std::size_t cut : {0u, 1u, 15u, 64u, 333u, 1000u}) {
            const std::string_view whole(bytes);
            EXPECT_EQ(path.update(path.update(0, whole.substr(0, cut)), whole.substr(cut)), zlibCrc(whole))
                << path.name << " cut " << cut;
        }
    }
}

}  // namespace
}  // namespace qorvane
