// Random bytes from the processor's cycle counter. Cheap and stateless; good
// enough to make two tokens of the same text differ, not a secret source.
#pragma once

#include <cstdint>

namespace qorvane {

// A value in lo .. hi (lo <= hi), read afresh from the cycle counter.
std::int32_t randomInRange(std::int32_t lo, std::int32_t hi);

// A byte in 1 .. 255, never 0.
std::uint8_t randomByte();

}  // namespace qorvane
