// The one place that asks the processor what it offers, and chooses among
// the kernels of each fast routine (the shuffle's gather, hexadecimal
// decoding, CRC-32).
//
// Each such routine lists its kernels from the plainest to the fastest: the
// first is plain C++ and runs everywhere, each later one names the
// instructions it needs. The routine uses the last one that runs here.
//
// QORVANE_CPU in the environment turns kernels off, as on a processor without
// their instructions: to run every tier of kernels on a machine that has the
// fastest, or to rule the fast ones out when looking for a fault. It holds
// "portable", which leaves every routine its plain kernel, or a
// comma-separated list of features to turn off: no-ssse3, no-avx2, no-pclmul,
// no-neon, no-pmull, no-simd128 (QORVANE_CPU=no-avx2 runs the SSSE3 kernels on
// a machine with AVX2). A feature turned off takes those that build on it
// along, as no processor has them without it: no-ssse3 also turns off AVX2,
// no-neon also PMULL. The setting is read once, when first asked for;
// changing it later in the run has no effect. Each program's main asks
// settingUnderstood() before it does anything, and a setting not understood
// stops the program with a message that names it (exit status 2), rather
// than let a run test other kernels than the ones asked for. Until then, or
// in a program that does not ask, such a setting turns nothing off.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The architectures that have kernels of their own.
#if defined(__x86_64__) || defined(__i386__)
#define QORVANE_X86 1
#elif defined(__aarch64__) && defined(__ARM_NEON) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define QORVANE_ARM64 1
#endif
// WebAssembly built with -msimd128: an engine that loads the module runs its
// SIMD instructions, since a module that holds them does not load elsewhere.
#if defined(__wasm_simd128__)
#define QORVANE_WASM_SIMD 1
#endif

// In the lists of kernels: a kernel's function where this build has it,
// null on other architectures.
#if defined(QORVANE_X86)
#define QORVANE_IF_X86(function) function
#else
#define QORVANE_IF_X86(function) nullptr
#endif
#if defined(QORVANE_ARM64)
#define QORVANE_IF_ARM64(function) function
#else
#define QORVANE_IF_ARM64(function) nullptr
#endif
#if defined(QORVANE_WASM_SIMD)
#define QORVANE_IF_WASM_SIMD(function) function
#else
#define QORVANE_IF_WASM_SIMD(function) nullptr
#endif

namespace qorvane::cpu {

// What a kernel needs beyond plain C++.
enum class Need {
    Nothing,
    Ssse3,    // x86: byte shuffles (pshufb)
    Avx2,     // x86: the same operations on 32 bytes at a time
    Pclmul,   // x86: carry-less multiplication
    Neon,     // aarch64: Advanced SIMD, table lookups over 64 bytes (tbl)
    Pmull,    // aarch64: 64-bit polynomial multiplication
    Simd128,  // WebAssembly: 128-bit SIMD, byte swizzles (i8x16.swizzle)
};

// Whether a kernel with this need runs here: it is built for this
// architecture, the processor has the instructions, and QORVANE_CPU does not
// turn them off.
bool runs(Need need);

// Why a kernel with this need does not run here, in a few words (for the
// message of a skipped test); empty when it runs.
std::string whyNot(Need need);

// A value of QORVANE_CPU, read.
struct Setting {
    bool portable = false;  // every feature off
    std::vector<Need> off;  // the features turned off, with those that build on them, in the order of Need
    std::string error;      // why the value is not understood; empty when it is
};

Setting readSetting(std::string_view value);

// For a program's main, first: whether QORVANE_CPU is understood (or not
// set). When it is not, the message that names it has gone to standard
// error, and the program is to stop with exit status 2.
bool settingUnderstood();

// Whether QORVANE_CPU=portable was set.
bool portableForced();

// Whether QORVANE_CPU turns this need off (never Need::Nothing).
bool turnedOff(Need need);

// The kernels of a list that run here, in their order. A kernel is any
// struct with a member `needs`.
template <typename Kernel>
std::vector<Kernel> runnable(std::span<const Kernel> all) {
    std::vector<Kernel> out;
    for (const Kernel& kernel : all) {
        if (runs(kernel.needs)) out.push_back(kernel);
    }
    return out;
}

// The last kernel of the list that runs here. The first must need nothing.
template <typename Kernel>
const Kernel& choose(std::span<const Kernel> all) {
    for (std::size_t i = all.size(); i-- > 1;) {
        if (runs(all[i].needs)) return all[i];
    }
    return all.front();
}

}  // namespace qorvane::cpu
