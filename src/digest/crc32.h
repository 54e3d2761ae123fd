// CRC-32 as in ISO-HDLC, IEEE 802.3 and zlib: reflected polynomial
// 0xEDB88320, register preset to all ones and complemented at the end.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace qorvane {

// The checksum of the bytes; the empty byte string gives 0.
std::uint32_t crc32Of(std::string_view bytes);

// Continues a checksum: crc32Update(crc32Of(a), b) == crc32Of(a + b).
std::uint32_t crc32Update(std::uint32_t crc, std::string_view bytes);

// One way of computing the checksum. crc32Of takes the fastest one that this
// processor runs; tests and benchmarks run each of them.
struct Crc32Path {
    const char* name;
    std::uint32_t (*update)(std::uint32_t crc, std::string_view bytes);
};

// The paths this processor can run, the portable table-driven one first.
std::vector<Crc32Path> crc32Paths();

}  // namespace qorvane
