#include "random/random.h"

#if defined(__EMSCRIPTEN__)
#include <cstddef>  // before <sys/random.h>, which uses size_t without declaring it
#include <cstdlib>

#include <sys/random.h>
#else
#include <chrono>
#endif

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace qorvane {

namespace {

#if defined(__EMSCRIPTEN__)
// Bytes from the browser's cryptographic source, to which emscripten maps
// getentropy. Without one there is nothing sound to fall back on: a clock in
// a browser is coarse and guessable.
void drawEntropy(void* bytes, std::size_t size) {
    if (getentropy(bytes, size) != 0) std::abort();
}

std::uint32_t draw32() {
    std::uint32_t value;
    drawEntropy(&value, sizeof value);
    return value;
}
#else
// The low 32 bits of the time-stamp counter, or of a steady high-resolution
// clock's tick count where there is no such counter.
std::uint32_t tickCount() {
#if defined(__x86_64__) || defined(__i386__)
    return static_cast<std::uint32_t>(__rdtsc());
#else
    return static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
}

std::uint32_t draw32() { return tickCount() * 23u + 7u; }
#endif

}  // namespace

std::int32_t randomInRange(std::int32_t lo, std::int32_t hi) {
    const std::uint32_t u = draw32();
    // The span is taken in 64 bits so that the full 32-bit range does not wrap to 0.
    const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo + 1);
    return static_cast<std::int32_t>(lo + static_cast<std::int64_t>(u % span));
}

std::uint8_t randomByte() {
#if defined(__EMSCRIPTEN__)
    // Every byte but zero alike: a zero is drawn again.
    for (;;) {
        std::uint8_t byte;
        drawEntropy(&byte, 1);
        if (byte != 0) return byte;
    }
#else
    return static_cast<std::uint8_t>(randomInRange(1, 255));
#endif
}

}  // namespace qorvane
