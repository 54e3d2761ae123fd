#include "cipher/gather.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>

#include "cipher/gather_kernels.h"
#include "platform/prefetch.h"
#include "values/hex.h"

namespace qorvane::gather {

Plan makePlan(const Sources& sources) {
    Plan plan{};
    plan.sources = sources;
    for (std::size_t t = 0; t < 32; ++t) {
        const std::size_t half = t / 16;
        // Every source of a half lies in its three pieces of the window.
        if (sources[t] < 16 * half || sources[t] >= 16 * half + 48) {
            std::fprintf(stderr, "gather: source %u of place %zu outside its window\n", sources[t], t);
            std::abort();
        }
        for (std::size_t piece = 0; piece < 3; ++piece) {
            const std::size_t first = 16 * (half + piece);
            const bool here = sources[t] >= first && sources[t] < first + 16;
            plan.masks[half][piece][t % 16] = here ? static_cast<std::uint8_t>(sources[t] - first) : 0x80;
        }
    }
    return plan;
}

namespace {

// The portable kernel gathers eight places into one 64-bit word and stores
// the word: a byte load per place, and a store per eight.
constexpr int shiftOfByte(int i) { return std::endian::native == std::endian::little ? 8 * i : 56 - 8 * i; }

std::uint64_t gatherWord(const std::uint8_t* window, const std::uint8_t* sources) {
    std::uint64_t word = 0;
    for (int i = 0; i < 8; ++i) word |= std::uint64_t{window[sources[i]]} << shiftOfByte(i);
    return word;
}

void gatherPortable(const Plan& plan, const std::uint8_t* window, std::size_t blocks, std::uint8_t mask,
                    std::uint8_t* out) {
    // A copy of the sources: the stores through `out` could otherwise change
    // them, as far as the compiler knows, and it would load them again.
    const Sources sources = plan.sources;
    const std::uint64_t masks = 0x0101010101010101ull * mask;
    for (std::size_t b = 0; b < blocks; ++b, window += 32, out += 32) {
        prefetchForReading(window + kPrefetchAhead);
        for (std::size_t q = 0; q < 32; q += 8) {
            const std::uint64_t word = gatherWord(window, sources.data() + q) ^ masks;
            std::memcpy(out + q, &word, 8);
        }
    }
}

// Gathers a few blocks at a time, then writes them out as hexadecimal in
// one pass that the compiler turns into vector code where it can.
void gatherHexPortable(const Plan& plan, const std::uint8_t* window, std::size_t blocks, std::uint8_t mask, char* hex) {
    constexpr std::size_t kRun = 32;
    std::array<std::uint8_t, 32 * kRun> gathered;
    while (blocks > 0) {
        const std::size_t run = std::min(blocks, kRun);
        gatherPortable(plan, window, run, mask, gathered.data());
        hexEncodeInto(std::string_view(reinterpret_cast<const char*>(gathered.data()), 32 * run), hex);
        window += 32 * run;
        hex += 64 * run;
        blocks -= run;
    }
}

constexpr Kernel kKernels[] = {
    {"portable", cpu::Need::Nothing, gatherPortable, gatherHexPortable},
    {"ssse3", cpu::Need::Ssse3, QORVANE_IF_X86(gatherSsse3), QORVANE_IF_X86(gatherHexSsse3)},
    {"neon", cpu::Need::Neon, QORVANE_IF_ARM64(gatherNeon), QORVANE_IF_ARM64(gatherHexNeon)},
    {"wasm_simd128", cpu::Need::Simd128, QORVANE_IF_WASM_SIMD(gatherWasmSimd), QORVANE_IF_WASM_SIMD(gatherHexWasmSimd)},
};

}  // namespace

std::span<const Kernel> allKernels() { return kKernels; }
std::vector<Kernel> kernels() { return cpu::runnable(allKernels()); }
const Kernel& chosen() { return cpu::choose(allKernels()); }

}  // namespace qorvane::gather
