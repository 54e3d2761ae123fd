// Random bytes that make two tokens of the same text differ. Natively they
// come from the processor's time-stamp counter on x86 and from the steady
// clock's tick count elsewhere (aarch64 among them): cheap and stateless, not
// a secret source. In a browser (built with emscripten) they come from the browser's
// cryptographic source, crypto.getRandomValues, and never from a clock.
#pragma once

#include <cstdint>

namespace qorvane {

// A value in lo .. hi (lo <= hi), drawn afresh.
std::int32_t randomInRange(std::int32_t lo, std::int32_t hi);

// A byte in 1 .. 255, never 0.
std::uint8_t randomByte();

}  // namespace qorvane
