/*
 * MD5 over a stream: md5Update copies bytes into the context's 64-byte block and compresses each
 * block as it fills, and md5Finish pads the last block with 0x80, zeros and the bit count, then
 * reads the state out as the digest. A context takes any number of updates followed by one finish.
 * md5HexOf does both in a single call and renders the digest with hexEncode.
 */
#include "digest/md5.h"

#include <algorithm>
#include <bit>

#include "values/hex.h"

namespace qorvane {

namespace {

// Per-step shift amounts and the sine-derived constants of RFC 1321.
constexpr std::array<int, 64> kShift = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                        5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                        4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                        6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

constexpr std::array<std::uint32_t, 64> kSine = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// The MD5 block function: four rounds of sixteen steps, added into the state.
void compress(std::array<std::uint32_t, 4>& state, const std::array<std::uint8_t, 64>& block) {
    // Message words are read little-endian byte by byte, so the result does not depend on the
    // host's byte order.
    std::array<std::uint32_t, 16> m{};
    for (std::size_t i = 0; i < 16; ++i) {
        m[i] = static_cast<std::uint32_t>(block[4 * i]) | static_cast<std::uint32_t>(block[4 * i + 1]) << 8 |
               static_cast<std::uint32_t>(block[4 * i + 2]) << 16 | static_cast<std::uint32_t>(block[4 * i + 3]) << 24;
    }
    // The steps work on copies, and the state is only added to once all 64 steps are done.
    auto [a, b, c, d] = state;
    for (std::size_t i = 0; i < 64; ++i) {
        std::uint32_t f;
        std::size_t g;
        // Each round of sixteen steps has its own mixing function and order of message words: step
        // 17, for example, reads m[(5*17+1) % 16] = m[6].
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        // After the rotation the four registers move round one place, so the next step's a is this
        // step's d.
        const std::uint32_t rotated = std::rotl(a + f + kSine[i] + m[g], kShift[i]);
        a = d;
        d = c;
        c = b;
        b = b + rotated;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

// Clearing the block matters: md5Finish writes only the 0x80 byte and the length, and relies on
// every other byte already being zero.
void compressAndClear(Md5Context& context) {
    compress(context.state, context.block);
    context.fill = 0;
    context.block.fill(0);
}

}  // namespace

// byteCount counts every byte at once. The loop fills the block, compresses it whenever it is
// full, and keeps a partial block for later. From fill 60 with 10 bytes, 4 complete the block, it
// is compressed, and 6 remain (fill 6). An empty input changes nothing.
void md5Update(Md5Context& context, std::string_view bytes) {
    context.byteCount += bytes.size();
    while (!bytes.empty()) {
        const std::size_t free = 64 - context.fill;
        const std::size_t take = std::min(free, bytes.size());
        std::copy_n(bytes.begin(), take, context.block.begin() + context.fill);
        bytes.remove_prefix(take);
        if (take < free) {
            context.fill += static_cast<std::uint32_t>(take);
            return;
        }
        compressAndClear(context);
    }
}

Md5Digest md5Finish(Md5Context& context) {
    // fill is at most 63, so the 0x80 always fits. From fill 56 up, the 8-byte length no longer
    // fits after it, so this block is compressed and the length goes into a fresh zeroed block.
    context.block[context.fill] = 0x80;
    if (context.fill >= 56) compressAndClear(context);
    // The bit count is taken modulo 2^64 and stored little-endian in the last eight bytes.
    const std::uint64_t bits = context.byteCount * 8;
    for (std::size_t i = 0; i < 8; ++i) context.block[56 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
    compress(context.state, context.block);

    Md5Digest digest{};
    // Each state word gives four digest bytes, low byte first.
    for (std::size_t i = 0; i < 16; ++i) digest[i] = static_cast<std::uint8_t>(context.state[i / 4] >> (8 * (i % 4)));
    return digest;
}

Text md5HexOf(std::string_view bytes) {
    Md5Context context;
    md5Update(context, bytes);
    const Md5Digest digest = md5Finish(context);
    return hexEncode(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

}  // namespace qorvane
