#include "digest/random.h"

#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace qorvane {

namespace {

// The low 32 bits of the time-stamp counter, or of a steady high-resolution
// clock's tick count where there is no such counter.
std::uint32_t cycleCounter() {
#if defined(__x86_64__) || defined(__i386__)
    return static_cast<std::uint32_t>(__rdtsc());
#else
    return static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
}

}  // namespace

std::int32_t randomInRange(std::int32_t lo, std::int32_t hi) {
    const std::uint32_t u = cycleCounter() * 23u + 7u;
    // The span is taken in 64 bits so that the full 32-bit range does not wrap to 0.
    const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo + 1);
    return static_cast<std::int32_t>(lo + static_cast<std::int64_t>(u % span));
}

std::uint8_t randomByte() { return static_cast<std::uint8_t>(randomInRange(1, 255)); }

}  // namespace qorvane
