// The shuffle 32 positions at a time, as a gather.
//
// Every partner lies in positions 3 .. 18 (the front), so once the walk is
// past position 18 each exchange hands the walking byte to the front and
// takes the front byte in its place, and the walking position is never
// touched again. The partners repeat every 32 steps. So each shuffled byte
// past the front is the byte of the nearest position, at most 32 away, that
// used the same partner: ahead of it when encrypting (the walk runs down
// the body), behind it when decrypting (the walk runs up). Which offset that
// is depends only on the position's place in the 32-step cycle, so the long
// part of a body is shuffled by one fixed gather, block after block, with
// nothing carried from one block to the next but the input itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "platform/cpu.h"

namespace qorvane::gather {

// For each place t = 0 .. 31 of a block, the offset in the block's 64-byte
// window of the byte that lands there.
using Sources = std::array<std::uint8_t, 32>;

// Sources worked out once per key, ready for every kernel.
struct Plan {
    Sources sources;
    // For the SSSE3 and WebAssembly SIMD kernels: for each half of the block (places 0 .. 15 and
    // 16 .. 31) and each of the three 16-byte pieces of the window it draws
    // from (pieces h .. h + 2), a byte-shuffle mask, 0x80 where the byte
    // comes from another piece. (The NEON kernel looks up all 64 bytes at
    // once and takes the sources as they are.)
    alignas(16) std::array<std::array<std::array<std::uint8_t, 16>, 3>, 2> masks;
};

Plan makePlan(const Sources& sources);

// Block k reads window[32k .. 32k + 64) and writes its 32 bytes, each XORed
// with `mask`: as bytes at out[32k ..], or as upper-case hexadecimal at
// hex[64k ..].
using GatherFn = void (*)(const Plan& plan, const std::uint8_t* window, std::size_t blocks, std::uint8_t mask,
                          std::uint8_t* out);
using GatherHexFn = void (*)(const Plan& plan, const std::uint8_t* window, std::size_t blocks, std::uint8_t mask,
                             char* hex);

struct Kernel {
    const char* name;
    cpu::Need needs;
    GatherFn gather;  // both null where the kernel is not built
    GatherHexFn gatherHex;
};

// Every kernel, portable first, also those this machine cannot run (tests
// report those as skipped).
std::span<const Kernel> allKernels();

// The kernels this machine runs (for benchmarks).
std::vector<Kernel> kernels();

// The kernel the cipher uses: the fastest this machine runs (see cpu.h for
// QORVANE_CPU, which can turn kernels off).
const Kernel& chosen();

// Cuts a stream of bytes into the overlapping windows of the blocks: 64
// bytes each, 32 apart. Bytes whose window is not complete yet wait (fewer
// than 64 of them), and are joined with the next piece.
class Windows {
public:
    // Calls run(window, count) for every run of complete windows, in order.
    template <typename Run>
    void feed(const std::uint8_t* data, std::size_t size, Run&& run);

    // The waiting bytes: the start of the next window.
    std::span<const std::uint8_t> waiting() const { return {carry_.data(), carried_}; }

private:
    std::array<std::uint8_t, 64> carry_{};
    std::size_t carried_ = 0;
};

template <typename Run>
void Windows::feed(const std::uint8_t* data, std::size_t size, Run&& run) {
    if (carried_ > 0) {
        // The windows that start in the waiting bytes, completed from the
        // first bytes of this piece.
        std::array<std::uint8_t, 128> joined;
        const std::size_t taken = size < 64 ? size : 64;
        std::memcpy(joined.data(), carry_.data(), carried_);
        std::memcpy(joined.data() + carried_, data, taken);
        const std::size_t available = carried_ + taken;
        std::size_t start = 0, count = 0;
        for (; start < carried_ && start + 64 <= available; start += 32) ++count;
        if (count > 0) run(joined.data(), count);
        if (start < carried_) {  // the piece was too short to complete one: all of it waits
            carried_ = available - start;
            std::memmove(carry_.data(), joined.data() + start, carried_);
            return;
        }
        data += start - carried_;
        size -= start - carried_;
        carried_ = 0;
    }
    const std::size_t count = size >= 64 ? (size - 64) / 32 + 1 : 0;
    if (count > 0) run(data, count);
    carried_ = size - 32 * count;
    std::memcpy(carry_.data(), data + 32 * count, carried_);
}

}  // namespace qorvane::gather
