// CRC-32 as in ISO-HDLC, IEEE 802.3 and zlib: reflected polynomial
// 0xEDB88320, register preset to all ones and complemented at the end.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/cpu.h"

namespace qorvane {

// The checksum of the bytes; the empty byte string gives 0.
std::uint32_t crc32Of(std::string_view bytes);

// Continues a checksum: crc32Update(crc32Of(a), b) == crc32Of(a + b).
std::uint32_t crc32Update(std::uint32_t crc, std::string_view bytes);

// The checksum of a + b from those of a and b and the length of b:
// crc32Combine(crc32Of(a), crc32Of(b), b.size()) == crc32Of(a + b), so that
// the halves of a long input can be summed apart.
std::uint32_t crc32Combine(std::uint32_t crcA, std::uint32_t crcB, std::uint64_t lengthB);

// The kernels of crc32Of and crc32Update.
namespace crc32 {

// One way of computing the checksum.
struct Kernel {
    const char* name;
    cpu::Need needs;
    std::uint32_t (*update)(std::uint32_t crc, std::string_view bytes);  // null where not built
};

// Every kernel, the portable table-driven one first, also those this machine
// cannot run (tests report those as skipped).
std::span<const Kernel> allKernels();

// The kernels this machine runs.
std::vector<Kernel> kernels();

// The kernel crc32Of uses: the fastest this machine runs (see cpu.h for
// QORVANE_CPU, which can turn kernels off).
const Kernel& chosen();

}  // namespace crc32

}  // namespace qorvane
