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

struct Offered {
    bool ssse3 = false;
    bool pclmul = false;
    bool neon = false;
    bool pmull = false;
};

Offered askProcessor() {
    Offered offered;
#if defined(QORVANE_X86)
    __builtin_cpu_init();
    offered.ssse3 = __builtin_cpu_supports("ssse3");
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

bool builtHere(Need need) {
    switch (need) {
        case Need::Nothing:
            return true;
        case Need::Ssse3:
        case Need::Pclmul:
#if defined(QORVANE_X86)
            return true;
#else
            return false;
#endif
        case Need::Neon:
        case Need::Pmull:
#if defined(QORVANE_ARM64)
            return true;
#else
            return false;
#endif
    }
    return false;
}

bool offered(Need need) {
    const Offered& o = state().offered;
    switch (need) {
        case Need::Nothing:
            return true;
        case Need::Ssse3:
            return o.ssse3;
        case Need::Pclmul:
            return o.pclmul;
        case Need::Neon:
            return o.neon;
        case Need::Pmull:
            return o.pmull;
    }
    return false;
}

const char* nameOf(Need need) {
    switch (need) {
        case Need::Nothing:
            return "nothing";
        case Need::Ssse3:
            return "SSSE3";
        case Need::Pclmul:
            return "PCLMULQDQ";
        case Need::Neon:
            return "NEON";
        case Need::Pmull:
            return "PMULL";
    }
    return "?";
}

}  // namespace

bool portableForced() { return state().portable; }

bool runs(Need need) {
    if (need == Need::Nothing) return true;
    return builtHere(need) && offered(need) && !portableForced();
}

std::string whyNot(Need need) {
    if (runs(need)) return {};
    if (!builtHere(need)) return std::string("built only for ") + (need == Need::Neon || need == Need::Pmull ? "aarch64" : "x86");
    if (!offered(need)) return std::string("this processor has no ") + nameOf(need);
    return "QORVANE_CPU=portable";
}

}  // namespace qorvane::cpu
