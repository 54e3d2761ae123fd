/*
 * Asks the processor once for its features and reads QORVANE_CPU once, then says whether a
 * kernel's Need may run and, if not, why. state() builds both on first use and keeps them in a
 * function-local static. runs() asks three things: does this build have the kernels, does the
 * processor offer the instructions, and has the setting left them on. whyNot() reports the first
 * of these that fails. settingUnderstood() writes a setting's parse error to stderr.
 */
#include "platform/cpu.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>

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

// On x86, PCLMULQDQ counts only together with SSE2, since the folding kernels target both. aarch64
// Linux reads the HWCAP bits; other aarch64 systems assume NEON and never PMULL. Any other
// architecture offers nothing.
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

// The features QORVANE_CPU can turn off, each with those that build on it.
struct Switch {
    std::string_view name;
    Need need;
    Need buildsOnIt;  // Need::Nothing for none
};

// Turning a feature off also turns off the one that builds on it, one level deep: no-ssse3 also
// drops AVX2, and no-neon also drops PMULL.
constexpr Switch kSwitches[] = {
    {"ssse3", Need::Ssse3, Need::Avx2},      {"avx2", Need::Avx2, Need::Nothing},
    {"pclmul", Need::Pclmul, Need::Nothing}, {"neon", Need::Neon, Need::Pmull},
    {"pmull", Need::Pmull, Need::Nothing},   {"simd128", Need::Simd128, Need::Nothing},
};

std::string_view trimmed(std::string_view word) {
    while (!word.empty() && (word.front() == ' ' || word.front() == '\t')) word.remove_prefix(1);
    while (!word.empty() && (word.back() == ' ' || word.back() == '\t')) word.remove_suffix(1);
    return word;
}

std::string lowered(std::string_view word) {
    std::string out(word);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// The feature a word such as "no-avx2" turns off, or null.
const Switch* switchNamed(std::string_view word) {
    // Matching ignores case, so "NO-AVX2" turns off AVX2 as well.
    const std::string name = lowered(word);
    if (!std::string_view(name).starts_with("no-")) return nullptr;
    for (const Switch& s : kSwitches) {
        if (std::string_view(name).substr(3) == s.name) return &s;
    }
    return nullptr;
}

struct State {
    Offered offered;
    std::string value;  // of QORVANE_CPU
    Setting setting;
};

State readState() {
    const char* value = std::getenv("QORVANE_CPU");
    // An unset variable reads as the empty string, which readSetting takes as nothing turned off.
    State s{askProcessor(), value == nullptr ? "" : value, {}};
    s.setting = readSetting(s.value);
    return s;
}

// Built only on the first call; later changes to the environment are not seen.
const State& state() {
    static const State s = readState();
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

// Need::Nothing leaves the switch and falls through to the final return: built and offered
// everywhere.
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

// Words are split at commas and trimmed. Because the loop runs while start <= size, a trailing
// empty word comes up too; it is skipped like ",,". For "no-neon, pmull", parsing stops at "pmull"
// with an error and returns at once, before anything is copied into off.
Setting readSetting(std::string_view value) {
    Setting setting;
    bool off[std::size(kSwitches)] = {};  // by the switches' order
    for (std::size_t start = 0; start <= value.size();) {
        const std::size_t comma = std::min(value.find(',', start), value.size());
        const std::string_view word = trimmed(value.substr(start, comma - start));
        start = comma + 1;
        if (word.empty()) continue;
        if (lowered(word) == "portable") {
            setting.portable = true;
            for (bool& o : off) o = true;
        } else if (const Switch* s = switchNamed(word)) {
            for (std::size_t i = 0; i < std::size(kSwitches); ++i) {
                if (kSwitches[i].need == s->need || kSwitches[i].need == s->buildsOnIt) off[i] = true;
            }
        } else {
            setting.error = "QORVANE_CPU=" + std::string(value) + ": \"" + std::string(word) +
                            "\" is not understood; it takes \"portable\" or a comma-separated list of features "
                            "to turn off: no-ssse3, no-avx2, no-pclmul, no-neon, no-pmull, no-simd128";
            return setting;
        }
    }
    // off lists each need at most once, in kSwitches order, however often the word appears.
    for (std::size_t i = 0; i < std::size(kSwitches); ++i) {
        if (off[i]) setting.off.push_back(kSwitches[i].need);
    }
    return setting;
}

bool settingUnderstood() {
    const std::string& error = state().setting.error;
    if (error.empty()) return true;
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
}

bool portableForced() { return state().setting.portable; }

bool turnedOff(Need need) {
    const std::vector<Need>& off = state().setting.off;
    return std::find(off.begin(), off.end(), need) != off.end();
}

// Need::Nothing runs even under portable, which is how the table kernel always stays available.
bool runs(Need need) {
    if (need == Need::Nothing) return true;
    const Feature feature = featureOf(need);
    return feature.built && feature.offered && !turnedOff(need);
}

// The reasons are checked in order: build, then processor, then setting. A need that runs gets the
// empty string.
std::string whyNot(Need need) {
    if (runs(need)) return {};
    const Feature feature = featureOf(need);
    if (!feature.built) return std::string(feature.name) + " kernels are built only for " + feature.architecture;
    if (!feature.offered) return std::string("this processor has no ") + feature.name;
    // portable turns every switch off, so it is named in place of the variable's full value.
    if (portableForced()) return "QORVANE_CPU=portable";
    return "turned off by QORVANE_CPU=" + state().value;
}

}  // namespace qorvane::cpu
