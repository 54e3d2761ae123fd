// What the processor offers to the fast paths. Each fast path keeps a plain
// one beside it for processors without these instructions.
#pragma once

namespace qorvane::cpu {

#if defined(__x86_64__) || defined(__i386__)
inline bool hasSsse3() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3");
}
inline bool hasPclmul() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
}
#else
inline bool hasSsse3() { return false; }
inline bool hasPclmul() { return false; }
#endif

}  // namespace qorvane::cpu
