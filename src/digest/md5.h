// MD5 (RFC 1321) with a running context, and its upper-case rendering.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "values/bytes.h"

namespace qorvane {

struct Md5Context {
    std::array<std::uint32_t, 4> state{0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};
    std::uint64_t byteCount = 0;  // bytes fed so far
    std::uint32_t fill = 0;       // bytes waiting in block, 0 .. 63
    std::array<std::uint8_t, 64> block{};
};

using Md5Digest = std::array<std::uint8_t, 16>;

void md5Update(Md5Context& context, std::string_view bytes);
Md5Digest md5Finish(Md5Context& context);

// The digest as 32 upper-case hexadecimal characters.
Text md5HexOf(std::string_view bytes);

}  // namespace qorvane
