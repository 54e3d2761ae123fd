#include "platform/cpu.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(QORVANE_ARM64) && defined(__linux__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace qorvane::cpu {

namespace {

// What the processor has, asked once.
struct Offered {
    bool ssse3 = false;
    bool avx2 = false;
    bool pclmul = false;
    bool neon = false;
    bool pmull = false;
};

Offered askProcessor() {
    Offered offered;
#if defined(QORVANE_X86)
    __builtin_cpu_init();
    offered.ssse3 = __builtin_cpu_supports("ssse3");
    offered.avx2 = __builtin_cpu_supports("avx2");  // false too where the system does not keep 32-byte registers
    offered.pclmul = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
#elif defined(QORVANE_ARM64) && defined(__linux__)
    const unsigned long hwcap = getauxval(AT_HWCAP);
    offered.neon = (hwcap & HWCAP_ASIMD) != 0;
    offered.pmull = (hwcap & HWCAP_PMULL) != 0;
#elif defined(QORVANE_ARM64)
    offered.neon = true;  // part of every aarch64 processor; PMULL is not
#endif
    return offered;
}

bool readPortableSetting() {
    const char* value = std::getenv("QORVANE_CPU");
    if (value == nullptr || *value == '\0') return false;
    if (std::strcmp(value, "portable") == 0) return true;
    std::fprintf(stderr, "QORVANE_CPU=%s is not understood (the one setting is \"portable\"); using the fast kernels\n",
                 value);
    return false;
}

struct State {
    Offered offered;
    bool portable;
};

const State& state() {
    static const State s{askProcessor(), readPortableSetting()};
    return s;
}

#if defined(QORVANE_X86)
constexpr bool kX86 = true;
#else
constexpr bool kX86 = false;
#endif
#if defined(QORVANE_ARM64)
constexpr bool kArm64 = true;
#else
constexpr bool kArm64 = false;
#endif
#if defined(QORVANE_WASM_SIMD)
constexpr bool kWasmSimd = true;
#else
constexpr bool kWasmSimd = false;
#endif

// A need as the processor and this build see it.
struct Feature {
    const char* name;
    const char* architecture;  // the one whose kernels use it
    bool built;                // this build has those kernels
    bool offered;              // this processor has the instructions
};

Feature featureOf(Need need) {
    const Offered& o = state().offered;
    switch (need) {
        case Need::Nothing:
            break;
        case Need::Ssse3:
            return {"SSSE3", "x86", kX86, o.ssse3};
        case Need::Avx2:
            return {"AVX2", "x86", kX86, o.avx2};
        case Need::Pclmul:
            return {"PCLMULQDQ", "x86", kX86, o.pclmul};
        case Need::Neon:
            return {"NEON", "aarch64", kArm64, o.neon};
        case Need::Pmull:
            return {"PMULL", "aarch64", kArm64, o.pmull};
        case Need::Simd128:
            // Part of every engine that loads a module built with it.
            return {"SIMD128", "WebAssembly with -msimd128", kWasmSimd, kWasmSimd};
    }
    return {"nothing", "any", true, true};
}

}  // namespace

bool portableForced() { return state().portable; }

bool runs(Need need) {
    if (need == Need::Nothing) return true;
    const Feature feature = featureOf(need);
    return feature.built && feature.offered && !portableForced();
}

std::string whyNot(Need need) {
    if (runs(need)) return {};
    const Feature feature = featureOf(need);
    if (!feature.built) return std::string(feature.name) + " kernels are built only for " + feature.architecture;
    if (!feature.offered) return std::string("this processor has no ") + feature.name;
    return "QORVANE_CPU=portable";
}

}  // namespace qorvane::cpu
