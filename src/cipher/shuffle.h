// The byte exchanges of the cipher, step by step. These walks are the plain
// reference; the block-wise fast path is tested against them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "cipher/key.h"
#include "values/bytes.h"

namespace qorvane {

// Exchanges the bytes at the 1-based positions a and m. A position outside
// the byte string is a programming error: it ends the program with a message.
void swapBytes(ByteString& b, std::int64_t a, std::int64_t m);

// Shuffles the body in place for encryption and returns the walk index.
std::int32_t shuffleWalk(ByteString& body, const KeyPartners& key);

// Replays the shuffle backwards from the walk index. Returns false, and
// leaves the body as it is, when the walk index exceeds the body's length.
bool unshuffleWalk(ByteString& body, const KeyPartners& key, std::int32_t walkIndex);

// The partners of decryption steps 1 .. 32 for this walk index. From there on
// the partners repeat every 32 steps, whatever the walk index.
std::array<std::uint8_t, 32> unshufflePartners(const KeyPartners& key, std::int32_t walkIndex);

}  // namespace qorvane
